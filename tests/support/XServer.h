#pragma once
// An X server for programs that open real windows (the hosted editors, the stand-alone): Xvfb when no
// display is set, and the window-manager atoms a bare Xvfb lacks. JUCE 7 reads window properties
// through atoms that only a window manager creates; without them the first window fails with BadAtom.

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <sys/types.h>

namespace nztest
{
// JUCE loads libX11 when a window or a mouse cursor first needs it and unloads it at shutdown; Xlib's
// own allocations would then read as leaks to LeakSanitizer. Keeping the library loaded keeps them
// reachable.
inline void keepXlibLoaded()
{
    dlopen("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);
}

// Held here so that LeakSanitizer sees the connection as still in use.
inline void* keptOpenDisplay = nullptr;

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
    keptOpenDisplay = display;
    return true;
}

// Moves the X pointer to a point of the screen (on the connection kept open above).
inline void warpPointer(int x, int y)
{
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr || keptOpenDisplay == nullptr)
        return;
    using Root = unsigned long (*)(void*);
    using Warp = int (*)(void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int);
    using Flush = int (*)(void*);
    const auto root = reinterpret_cast<Root>(dlsym(x11, "XDefaultRootWindow"));
    const auto warp = reinterpret_cast<Warp>(dlsym(x11, "XWarpPointer"));
    const auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    if (root != nullptr && warp != nullptr && flush != nullptr)
    {
        warp(keptOpenDisplay, 0, root(keptOpenDisplay), 0, 0, 0, 0, x, y);
        flush(keptOpenDisplay);
    }
    dlclose(x11);
}

// A private Xvfb that picks a free display itself (-displayfd) and is stopped politely, so it leaves
// no socket behind. With -displayfd it writes no lock file, so the shell that starts it reports the
// server's process id first.
class Xvfb
{
public:
    Xvfb() = default;
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb() { stop(); }

    // True once the server runs; `display` is then ":N".
    bool start()
    {
        process = std::make_unique<juce::ChildProcess>();
        if (!process->start(juce::StringArray{"/bin/sh", "-c",
                                              "echo $$; exec Xvfb -displayfd 1 -screen 0 2400x1600x24 "
                                              "-nolisten tcp -noreset"},
                            juce::ChildProcess::wantStdOut))
            return false;
        juce::String out;
        char buffer[64];
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        const auto lines = [&out] { return juce::StringArray::fromLines(out.trimEnd()).size(); };
        while ((!out.endsWithChar('\n') || lines() < 2) && juce::Time::getMillisecondCounter() < end &&
               process->isRunning())
        {
            const int n = process->readProcessOutput(buffer, sizeof(buffer));
            if (n > 0)
                out += juce::String::fromUTF8(buffer, n);
            else
                juce::Thread::sleep(10);
        }
        const auto reported = juce::StringArray::fromLines(out.trimEnd());
        pid = reported.size() == 2 ? reported[0].trim().getIntValue() : 0;
        const int number = reported.size() == 2 ? reported[1].trim().getIntValue() : -1;
        if (pid <= 0 || number < 0)
        {
            stop();
            return false;
        }
        display = ":" + juce::String(number);
        return true;
    }

    void stop()
    {
        if (process == nullptr)
            return;
        // SIGTERM lets the server remove its socket.
        if (pid > 0)
            ::kill(pid, SIGTERM);
        if (!process->waitForProcessToFinish(3000))
            process->kill();
        process.reset();
        pid = 0;
    }

    juce::String display;

private:
    std::unique_ptr<juce::ChildProcess> process;
    pid_t pid = 0;
};

// A display name no server can have. With DISPLAY unset JUCE falls back on ":0.0", which on a
// shared machine is often another test program's private server (the first free number), gone when
// that program ends, or the user's own desktop.
inline constexpr const char* kNoDisplay = ":none";

// For a test program that opens no window: with no DISPLAY of the user's, it runs without any.
inline void stayOffOtherDisplays()
{
    const char* set = std::getenv("DISPLAY");
    if (set == nullptr || *set == 0)
        setenv("DISPLAY", kNoDisplay, 1);
}

// Starts Xvfb for this process when DISPLAY is unset (it lives until the process ends), then makes
// sure the atoms exist. False when no server could be reached.
inline bool ensureXServer()
{
    const char* set = std::getenv("DISPLAY");
    if (set == nullptr || *set == 0 || std::strcmp(set, kNoDisplay) == 0)
    {
        static Xvfb server;
        if (!server.start())
            return false;
        setenv("DISPLAY", server.display.toRawUTF8(), 1);
    }
    return internWindowManagerAtoms();
}
} // namespace nztest
