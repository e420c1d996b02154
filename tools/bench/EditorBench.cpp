// The editor's costs: one 33 ms tick with the repaints it causes, one paint of the whole window, both at
// 1x and 2x, and the idle CPU of the stand-alone with its window open (Xvfb, 20 s, the pointer outside
// the window and over it), beside that of a bare JUCE window of the same size (JUCE's own share).

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/XServer.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace
{
juce::Component* findById(juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById(*child, id))
            return found;
    return nullptr;
}

struct OpenWindow
{
    explicit OpenWindow(float scale)
    {
        processor.uiScale = scale;
        editor = std::make_unique<HalvexEditor>(processor);
        image = juce::Image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    }
    HalvexAudioProcessor processor;
    std::unique_ptr<HalvexEditor> editor;
    juce::Image image;
};

// What the window repaints after one tick: the regions of the pad and the wave display, each painted
// through the whole component tree as the window's peer would.
void timerTick(benchmark::State& state)
{
    const float scale = static_cast<float>(state.range(0));
    OpenWindow w(scale);
    auto& view = w.editor->getView();
    const juce::Rectangle<int> dirty[] = {findById(view, "blendPad")->getBounds(),
                                          findById(view, "waveDisplay")->getBounds()};
    const auto tick = [&]
    {
        view.timerCallback();
        juce::Graphics g(w.image);
        for (const auto& r : dirty)
        {
            const juce::Graphics::ScopedSaveState save(g);
            g.reduceClipRegion((r.toFloat() * scale).getSmallestIntegerContainer());
            w.editor->paintEntireComponent(g, false);
        }
    };
    tick(); // the first paint scans the font folders once
    for (auto _ : state)
        tick();
}
BENCHMARK(timerTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void fullPaint(benchmark::State& state)
{
    OpenWindow w(static_cast<float>(state.range(0)));
    w.editor->getView().timerCallback();
    {
        juce::Graphics g(w.image);
        w.editor->paintEntireComponent(g, false); // the first paint scans the font folders once
    }
    for (auto _ : state)
    {
        juce::Graphics g(w.image);
        w.editor->paintEntireComponent(g, false);
    }
}
BENCHMARK(fullPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// CPU seconds (user + system) and context switches (each one a wake-up or a preemption) that one
// thread has used so far, from /proc.
struct ThreadUse
{
    std::string name;
    double cpuSeconds = 0.0;
    long long switches = 0;
};

ThreadUse threadUse(const std::string& task)
{
    ThreadUse use;
    std::ifstream stat(task + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return use;
    use.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
    {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    use.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status(task + "/status");
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            use.switches += std::stoll(line.substr(line.find(':') + 1));
    return use;
}

// Every thread of a process by its id.
std::map<std::string, ThreadUse> processUse(int pid)
{
    std::map<std::string, ThreadUse> threads;
    const juce::File tasks("/proc/" + juce::String(pid) + "/task");
    for (const auto& entry : juce::RangedDirectoryIterator(tasks, false, "*", juce::File::findDirectories))
        threads[entry.getFile().getFileName().toStdString()] =
            threadUse(entry.getFile().getFullPathName().toStdString());
    return threads;
}

// The process started from `exe` whose parent is this one (ChildProcess does not say its id).
int childRunning(const juce::File& exe)
{
    for (const auto& entry :
         juce::RangedDirectoryIterator(juce::File("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();
        if (pid <= 0 || juce::File(entry.getFile().getChildFile("exe").getLinkedTarget()) != exe)
            continue;
        // The parent's id is the field after the name (which may hold spaces) in /proc/<pid>/stat.
        const auto stat = entry.getFile().getChildFile("stat").loadFileAsString();
        const auto afterName = stat.fromLastOccurrenceOf(")", false, false).trim();
        if (afterName.fromFirstOccurrenceOf(" ", false, false).getIntValue() == static_cast<int>(getpid()))
            return pid;
    }
    return -1;
}

// Where the pointer rests: outside the window (the user works elsewhere in the host), or over it,
// come in from outside as a user's pointer does (a window appearing under a pointer that never moves
// hears nothing of it, so no tooltip would ever wait there).
enum class Pointer
{
    outside,
    over
};

void movePointerOver()
{
    nztest::warpPointer(1, 1);
    juce::Thread::sleep(200);
    // The stand-alone opens centred on the 2400 x 1600 screen: its middle is the blend pad's.
    for (int step = 1; step <= 10; ++step)
    {
        nztest::warpPointer(1 + 1199 * step / 10, 1 + 799 * step / 10);
        juce::Thread::sleep(20);
    }
}

// Runs `command` under its own Xvfb and reports its idle CPU over 20 s after 5 s of start-up.
void measureIdle(benchmark::State& state, const juce::StringArray& command, Pointer pointer)
{
    const juce::File exe(command[0]);
    for (auto _ : state)
    {
        nztest::Xvfb xvfb;
        juce::ChildProcess app;
        if (!xvfb.start())
        {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        setenv("DISPLAY", xvfb.display.toRawUTF8(), 1);
        nztest::internWindowManagerAtoms();
        app.start(command, 0);
        juce::Thread::sleep(4000); // start-up and the first paints are not idle
        if (pointer == Pointer::outside)
            nztest::warpPointer(1, 1);
        else
            movePointerOver(); // the second left is enough for a tip to show (after 500 ms)
        juce::Thread::sleep(1000);
        const int pid = childRunning(exe);
        if (pid < 0)
        {
            state.SkipWithError("stand-alone did not start");
            return;
        }
        const auto before = processUse(pid);
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        juce::Thread::sleep(20000);
        const auto after = processUse(pid);
        const double wall = (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
        app.kill();
        // The whole process, its message thread (named after the program), JUCE's timer thread, and
        // the wake-ups of all of them: an idle window's cost is mostly waking up.
        double used = 0.0, message = 0.0, timer = 0.0;
        long long switches = 0;
        for (const auto& [task, now] : after)
        {
            const auto was = before.find(task);
            const double cpu = now.cpuSeconds - (was != before.end() ? was->second.cpuSeconds : 0.0);
            switches += now.switches - (was != before.end() ? was->second.switches : 0);
            used += cpu;
            if (task == std::to_string(pid))
                message += cpu;
            else if (now.name == "JUCE Timer")
                timer += cpu;
        }
        state.counters["cpu_percent_of_core"] = 100.0 * used / wall;
        state.counters["message_thread_percent"] = 100.0 * message / wall;
        state.counters["timer_thread_percent"] = 100.0 * timer / wall;
        state.counters["wakeups_per_s"] = static_cast<double>(switches) / wall;
        state.counters["load_average"] = []
        {
            double load[1] = {0.0};
            return getloadavg(load, 1) == 1 ? load[0] : -1.0;
        }();
    }
}

// Argument 0: the pointer rests outside the window (the user works elsewhere in the host); 1: it rests
// over the window (on the blend pad, whose tip shows after 500 ms and stays; tooltips poll the mouse).
void standaloneIdle(benchmark::State& state)
{
    const juce::File exe(NZ_STANDALONE_PATH);
    if (!exe.existsAsFile())
    {
        state.SkipWithError("stand-alone not built");
        return;
    }
    measureIdle(state, {exe.getFullPathName()}, state.range(0) == 0 ? Pointer::outside : Pointer::over);
}
BENCHMARK(standaloneIdle)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The same for a window of the stand-alone's size with nothing of ours in it (this program, started
// with --bare-window): what JUCE alone costs at idle on this display, the floor under the figure above.
// Argument 1: the window also holds a JUCE tooltip window as the view does, and the pointer rests
// over it with a tip showing: the floor under standaloneIdle/1.
void standaloneIdleBareJuceWindow(benchmark::State& state)
{
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    const bool tip = state.range(0) == 1;
    measureIdle(state, {self.getFullPathName(), tip ? "--bare-window-tooltip" : "--bare-window"},
                tip ? Pointer::over : Pointer::outside);
}
BENCHMARK(standaloneIdleBareJuceWindow)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

struct BareContent : juce::Component, juce::SettableTooltipClient
{
};
} // namespace

// The bare window of standaloneIdleBareJuceWindow: JUCE's document window with an empty component of the
// stand-alone's size, open until the benchmark stops it; `withTooltip` adds JUCE's tooltip window as
// the view makes it (parent the content, 500 ms) and a tip on the content.
int runBareWindow(bool withTooltip)
{
    juce::DocumentWindow window("Nimbel Zentrel", juce::Colours::black,
                                juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton);
    BareContent content;
    content.setSize(HalvexView::kWidth, HalvexView::kHeight);
    std::optional<juce::TooltipWindow> tips;
    if (withTooltip)
    {
        content.setTooltip("A tip that shows while the pointer rests here.");
        tips.emplace(&content, 500);
    }
    window.setContentNonOwned(&content, true);
    window.centreWithSize(window.getWidth(), window.getHeight());
    window.setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
