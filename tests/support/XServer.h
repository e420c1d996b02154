#pragma once
// An X server for programs that open real windows (the hosted editors, the stand-alone): Xvfb when no
// display is set, and the window-manager atoms a bare Xvfb lacks. JUCE 7 reads window properties
// through atoms that only a window manager creates; without them the first window fails with BadAtom.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>

namespace nztest
{
// Creates the atoms JUCE looks up without creating them, and keeps them alive for the process's life.
// Needs DISPLAY set; harmless when they exist.
inline bool internWindowManagerAtoms()
{
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using OpenDisplay = void* (*)(const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    const auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    const auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
    void* display = open != nullptr && intern != nullptr ? open(nullptr) : nullptr;
    if (display == nullptr)
    {
        dlclose(x11);
        return false;
    }
    for (const char* name :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
          "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL",
          "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_NET_FRAME_EXTENTS", "_NET_WM_ICON",
          "_MOTIF_WM_HINTS", "_NET_WM_NAME"})
        intern(display, name, 0);
    // The connection stays open: a server whose last client leaves resets and forgets its atoms.
    return true;
}

// Starts Xvfb for this process when DISPLAY is unset (it lives until the process ends), then makes
// sure the atoms exist. False when no server could be reached.
inline bool ensureXServer()
{
    const char* set = std::getenv("DISPLAY");
    if (set == nullptr || *set == 0)
    {
        struct Server
        {
            ~Server()
            {
                if (process != nullptr)
                    process->kill();
            }
            std::unique_ptr<juce::ChildProcess> process;
        };
        static Server server;
        bool started = false;
        for (int n = 140 + static_cast<int>(juce::Time::getMillisecondCounter() % 60); n < 500 && !started;
             n += 7)
        {
            const juce::File socket("/tmp/.X11-unix/X" + juce::String(n));
            if (socket.exists() || juce::File("/tmp/.X" + juce::String(n) + "-lock").exists())
                continue;
            server.process = std::make_unique<juce::ChildProcess>();
            if (!server.process->start(juce::StringArray{"Xvfb", ":" + juce::String(n), "-screen", "0",
                                                         "2400x1600x24", "-nolisten", "tcp", "-noreset"},
                                       0))
                return false;
            for (int wait = 0; wait < 100 && !socket.exists(); ++wait)
                juce::Thread::sleep(50);
            if (socket.exists())
            {
                setenv("DISPLAY", (":" + juce::String(n)).toRawUTF8(), 1);
                started = true;
            }
        }
        if (!started)
            return false;
    }
    return internWindowManagerAtoms();
}
} // namespace nztest
