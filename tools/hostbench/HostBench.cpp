// Loads the built plug-in and other instruments into one host process and measures what each costs
// playing the same notes: one at a time, four- and twelve-note chords, and the silence after them. Ours
// plays a saved session with the four demo samples loaded (its first patch, and a busy variant), and once
// without samples. The instruments take turns block by block, so the machine's noise falls on all of them
// alike; the ratios against each other instrument come from that one run.
//
// nimbel_hostbench [--seconds S] [--rate R] [--block N] [--only NAME[,NAME...]] [--scenario NAME]
//                  [--before VST3] [--cold MIB] [--floor]
//
// --before loads an earlier build of our VST3 (a copied bundle) with the demo session beside the current
// one, so a change is measured against the code before it in the same run; the "output" column (a hash
// of every sample) shows whether both played exactly the same, and where they differ, the largest
// difference of any sample between the two (a rounding-level change stays far below hearing).
//
// The mean per frame counts every block; the median shows the steady block alone. The two differ most
// at rest: the block after the host's message loop has run (every 16th here; in a real host, whose audio
// thread sleeps between callbacks while other work runs, often every block) meets cold caches and costs
// several steady blocks.
// --cold 32 makes every measured block such a block (32 MiB written before each, outside the timing).
//
// --floor adds a silent JUCE instrument (tools/hostbench/floor) built like ours: with our own parameter
// count, with none, and with 1,000 more, as VST3 (JUCE's wrapper adds its MIDI-controller parameters to
// each), once more as VST3 built without those, and as LV2. What it costs is what JUCE's hosting and
// wrapper cost whatever the instrument does; the parameter count of every instrument is printed as it
// loads.

#include "DemoSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
enum class Setup
{
    plain,   // the instrument as it loads
    samples, // ours: the demo session
    heavy    // ours: the demo session with unison 7, texture, gate, crush, echo and space
};

struct Candidate
{
    juce::String name;
    bool lv2 = false;
    juce::String location; // VST3 bundle path or LV2 URI
    Setup setup = Setup::plain;
    bool ours = false;
    int floorParameters = -1; // the silent floor instrument: its own parameter count
};

struct Figures
{
    double cpuSeconds = 0.0, worstBlock = 0.0, energy = 0.0;
    std::int64_t blocks = 0;
    // Every block's time: the median tells a steady cost from a few slow blocks that lift the mean.
    std::vector<double> blockSeconds;
    // FNV-1a over the output's bytes: two builds of ours that play the same give the same number.
    std::uint32_t outputHash = 2166136261u;
    // Against the instance it is compared with (a build of ours against the one before it): the largest
    // difference of any output sample, block by block in the same run.
    float largestDifference = 0.0f;
};

struct Loaded
{
    Candidate candidate;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    std::vector<Figures> figures; // one per scenario
    int comparedWith = -1;        // index of the instance whose output this one's is held against
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::unique_ptr<juce::AudioPluginInstance> load(juce::AudioPluginFormat& format, const juce::String& location,
                                                double rate, int block, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, location);
    if (found.isEmpty())
    {
        error = "not found";
        return nullptr;
    }
    return format.createInstanceFromDescription(*found[0], rate, block, error);
}

// `notes` at a time: one note every half second (held 0.45 s), or chords of four or twelve notes over
// three octaves held for 1.5 s with 0.5 s between them, moving through four roots. Adds the events
// falling into [start, start + length) of the scenario's own time.
void scenarioEvents(juce::MidiBuffer& midi, int notes, std::int64_t start, int length, double rate)
{
    static constexpr int kShape[12] = {0, 3, 7, 10, 12, 15, 19, 22, 24, 27, 31, 34};
    static constexpr int kRoots[4] = {45, 41, 48, 43};
    const auto period = static_cast<std::int64_t>((notes == 1 ? 0.5 : 2.0) * rate);
    const auto held = static_cast<std::int64_t>((notes == 1 ? 0.45 : 1.5) * rate);
    for (std::int64_t n = start / period; n * period < start + length; ++n)
    {
        const int root = kRoots[n % 4] + (notes == 1 ? 12 : 0);
        const std::int64_t on = n * period, off = on + held;
        for (int k = 0; k < notes; ++k)
        {
            if (on >= start && on < start + length)
                midi.addEvent(juce::MidiMessage::noteOn(1, root + kShape[k], static_cast<juce::uint8>(96)),
                              static_cast<int>(on - start));
            if (off >= start && off < start + length)
                midi.addEvent(juce::MidiMessage::noteOff(1, root + kShape[k], static_cast<juce::uint8>(0)),
                              static_cast<int>(off - start));
        }
    }
}

struct Scenario
{
    const char* name;
    int notes;            // 0: silence
    double leadInSeconds; // played but not measured
};

// With --cold, every measured block starts with the caches and address translations emptied, as after a
// busy host's other work between two callbacks: writing one byte per cache line across more memory than
// the machine's caches hold.
std::vector<unsigned char>* coldSweep = nullptr;

void emptyCaches()
{
    if (coldSweep == nullptr)
        return;
    for (size_t i = 0; i < coldSweep->size(); i += 64)
        (*coldSweep)[i] = static_cast<unsigned char>((*coldSweep)[i] + 1);
}

// Every instrument processes the same block in turn (who goes first rotates, so no instrument always
// meets a warm or a cold cache).
void playLockstep(std::vector<Loaded>& plugins, const Scenario& scenario, std::int64_t blocks, int block,
                  double rate, int figureIndex)
{
    juce::MidiBuffer events, midi;
    for (std::int64_t b = 0; b < blocks; ++b)
    {
        // Let instruments that finish work on the message thread do so, outside the measurement.
        if (b % 16 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        events.clear();
        if (scenario.notes > 0)
            scenarioEvents(events, scenario.notes, b * block, block, rate);
        for (size_t k = 0; k < plugins.size(); ++k)
        {
            auto& p = plugins[(static_cast<size_t>(b) + k) % plugins.size()];
            midi = events;
            p.buffer.clear();
            if (figureIndex >= 0)
                emptyCaches();
            const double cpu0 = threadCpuSeconds();
            p.instance->processBlock(p.buffer, midi);
            const double spent = threadCpuSeconds() - cpu0;
            if (figureIndex < 0)
                continue;
            auto& f = p.figures[static_cast<size_t>(figureIndex)];
            f.cpuSeconds += spent;
            f.worstBlock = std::max(f.worstBlock, spent);
            f.blockSeconds.push_back(spent);
            ++f.blocks;
            for (int ch = 0; ch < std::min(2, p.buffer.getNumChannels()); ++ch)
            {
                const double r = p.buffer.getRMSLevel(ch, 0, block);
                f.energy += r * r;
                const auto* bytes = reinterpret_cast<const unsigned char*>(p.buffer.getReadPointer(ch));
                for (size_t i = 0; i < sizeof(float) * static_cast<size_t>(block); ++i)
                    f.outputHash = (f.outputHash ^ bytes[i]) * 16777619u;
            }
        }
        if (figureIndex < 0)
            continue;
        // Every instance now holds this block's output.
        for (auto& p : plugins)
        {
            if (p.comparedWith < 0)
                continue;
            const auto& other = plugins[static_cast<size_t>(p.comparedWith)].buffer;
            auto& f = p.figures[static_cast<size_t>(figureIndex)];
            for (int ch = 0; ch < std::min({2, p.buffer.getNumChannels(), other.getNumChannels()}); ++ch)
                for (int i = 0; i < block; ++i)
                    f.largestDifference = std::max(
                        f.largestDifference, std::abs(p.buffer.getSample(ch, i) - other.getSample(ch, i)));
        }
    }
}

void allNotesOff(std::vector<Loaded>& plugins)
{
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    for (auto& p : plugins)
    {
        auto midi = off;
        p.buffer.clear();
        p.instance->processBlock(p.buffer, midi);
    }
}

void printScenario(const std::vector<Loaded>& plugins, const Scenario& scenario, int index, double seconds,
                   double rate, int block)
{
    std::printf("\n%s, %.1f s measured\n", scenario.name, seconds);
    std::printf("%-26s %8s %9s %9s %10s %9s %8s", "instrument", "% core", "ns/frame", "median", "worst/mean",
                "rms dBFS", "output");
    for (const auto& peer : plugins)
        if (!peer.candidate.ours)
            std::printf("  vs %-10.10s", peer.candidate.name.toRawUTF8());
    std::printf("\n");
    for (const auto& p : plugins)
    {
        const auto& f = p.figures[static_cast<size_t>(index)];
        const double frames = seconds * rate;
        const double mean = f.blocks > 0 ? f.cpuSeconds / static_cast<double>(f.blocks) : 0.0;
        const double rms = f.blocks > 0 ? std::sqrt(f.energy / (2.0 * static_cast<double>(f.blocks))) : 0.0;
        auto sorted = f.blockSeconds;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
        std::printf("%-26s %8.3f %9.1f %9.1f %10.2f %9.1f %08x", p.candidate.name.toRawUTF8(),
                    100.0 * f.cpuSeconds / seconds, 1e9 * f.cpuSeconds / frames, 1e9 * median / block,
                    mean > 0.0 ? f.worstBlock / mean : 0.0, rms > 0.0 ? 20.0 * std::log10(rms) : -999.0,
                    static_cast<unsigned>(f.outputHash));
        for (const auto& peer : plugins)
        {
            if (peer.candidate.ours)
                continue;
            const double theirs = peer.figures[static_cast<size_t>(index)].cpuSeconds;
            if (p.candidate.ours && theirs > 0.0)
                std::printf("  %14.2f", f.cpuSeconds / theirs);
            else
                std::printf("  %14s", "");
        }
        std::printf("\n");
    }
    for (const auto& p : plugins)
        if (p.comparedWith >= 0)
        {
            const float d = p.figures[static_cast<size_t>(index)].largestDifference;
            std::printf("%s against %s: largest sample difference %.3g (%.1f dBFS)\n",
                        p.candidate.name.toRawUTF8(),
                        plugins[static_cast<size_t>(p.comparedWith)].candidate.name.toRawUTF8(), d,
                        d > 0.0f ? 20.0 * std::log10(d) : -999.0);
        }
}
} // namespace

int main(int argc, char** argv)
{
    // Some of the instruments bring Qt along, which aborts without a display unless told otherwise.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    double seconds = 10.0, rate = 48000.0;
    int block = 256;
    juce::String only, before, scenarioOnly;
    size_t coldBytes = 0;
    bool floor = false;
    for (int i = 1; i < argc; ++i)
        floor = floor || juce::String(argv[i]) == "--floor";
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String flag(argv[i]), value(argv[i + 1]);
        if (flag == "--floor")
        {
            --i; // takes no value
            continue;
        }
        if (flag == "--seconds")
            seconds = std::max(1.0, value.getDoubleValue());
        else if (flag == "--rate")
            rate = value.getDoubleValue();
        else if (flag == "--block")
            block = value.getIntValue();
        else if (flag == "--only")
            only = value;
        else if (flag == "--scenario")
            scenarioOnly = value; // for a profiler: only the scenarios whose name contains this
        else if (flag == "--before")
            before = value;
        else if (flag == "--cold")
            coldBytes = static_cast<size_t>(std::max(0, value.getIntValue())) << 20; // MiB, before each block
    }

    // The instance link and history of our plug-in write under the user's folders: give them a scratch home.
    const auto scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                             .getChildFile("nimbel-hostbench-" + juce::Uuid().toString());
    scratch.createDirectory();
    setenv("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_CONFIG_HOME");
    const auto demoFiles =
        hostbench::writeDemoSources(juce::File(NZ_NIMBEL_PATH), scratch.getChildFile("demo"));
    if (demoFiles.isEmpty())
        std::printf("demo samples: couldn't run %s demo; the sessions with samples are skipped\n",
                    NZ_NIMBEL_PATH);

    const juce::String ourLv2 = "https://nimbeltechno.com/plugins/zentrel";
    std::vector<Candidate> candidates = {
        {"Zentrel 4 samples (VST3)", false, NZ_VST3_PATH, Setup::samples, true},
        {"Zentrel 4 samples (LV2)", true, ourLv2, Setup::samples, true},
        {"Zentrel heavy, samples", false, NZ_VST3_PATH, Setup::heavy, true},
        {"Zentrel no samples", false, NZ_VST3_PATH, Setup::plain, true},
        {"synthv1", true, "http://synthv1.sourceforge.net/lv2"},
        {"padthv1", true, "http://padthv1.sourceforge.net/lv2"},
        {"Calf Wavetable", true, "http://calf.sourceforge.net/plugins/Wavetable"},
    };
    if (before.isNotEmpty())
    {
        candidates.insert(candidates.begin() + 1, {"before: 4 samples", false, before, Setup::samples, true});
        candidates.insert(candidates.begin() + 4,
                          {"before: heavy, samples", false, before, Setup::heavy, true});
    }
    if (floor)
    {
        const auto at = candidates.begin() + (before.isNotEmpty() ? 6 : 4);
        candidates.insert(
            at, {{"Floor (VST3)", false, NZ_FLOOR_VST3_PATH, Setup::plain, false, 38},
                 {"Floor no params (VST3)", false, NZ_FLOOR_VST3_PATH, Setup::plain, false, 0},
                 {"Floor +1000 params (VST3)", false, NZ_FLOOR_VST3_PATH, Setup::plain, false, 1038},
                 {"Floor no MIDI CC (VST3)", false, NZ_FLOOR_BARE_VST3_PATH, Setup::plain, false, 38},
                 {"Floor (LV2)", true, "https://nimbeltechno.com/plugins/floor", Setup::plain, false, 38}});
    }
    const std::map<juce::String, double> heavySettings = {{"unison", 7.0}, {"texture", 0.6}, {"gate", 0.5},
                                                          {"crush", 0.25}, {"echo", 0.4},    {"space", 0.5}};
    std::vector<Scenario> scenarios = {{"1 note at a time", 1, 1.0},
                                       {"4-note chords", 4, 1.0},
                                       {"12-note chords", 12, 1.0},
                                       {"idle, 8 s after the last note", 0, 8.0}};
    scenarios.erase(std::remove_if(scenarios.begin(), scenarios.end(),
                                   [&](const Scenario& s)
                                   { return !juce::String(s.name).containsIgnoreCase(scenarioOnly); }),
                    scenarios.end());

    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    lv2.searchPathsForPlugins(
        juce::FileSearchPath(juce::String(NZ_LV2_DIR) + (floor ? ";" NZ_FLOOR_LV2_DIR : "")), true, false);

    std::vector<Loaded> plugins;
    for (const auto& c : candidates)
    {
        // --only "LV2,synthv1": the instruments whose names contain any of the parts.
        const auto wanted = juce::StringArray::fromTokens(only, ",", "");
        if (only.isNotEmpty() &&
            std::none_of(wanted.begin(), wanted.end(),
                         [&](const juce::String& w) { return c.name.containsIgnoreCase(w); }))
            continue;
        if (c.setup != Setup::plain && demoFiles.isEmpty())
            continue;
        if (c.floorParameters >= 0)
            setenv("NZ_FLOOR_PARAMETERS", juce::String(c.floorParameters).toRawUTF8(), 1);
        juce::String error;
        auto instance =
            load(c.lv2 ? static_cast<juce::AudioPluginFormat&>(lv2) : vst3, c.location, rate, block, error);
        if (instance == nullptr)
        {
            std::printf("%-26s skipped: %s\n", c.name.toRawUTF8(), error.toRawUTF8());
            continue;
        }
        instance->enableAllBuses();
        instance->setRateAndBufferSizeDetails(rate, block);
        instance->prepareToPlay(rate, block);
        if (c.setup != Setup::plain &&
            !hostbench::loadSession(*instance, c.lv2, demoFiles,
                                    c.setup == Setup::heavy ? heavySettings
                                                            : std::map<juce::String, double>{}))
        {
            std::printf("%-26s skipped: the session did not load\n", c.name.toRawUTF8());
            continue;
        }
        std::printf("%-26s %d parameters\n", c.name.toRawUTF8(), instance->getParameters().size());
        Loaded entry;
        entry.candidate = c;
        const int channels = std::max(
            2, std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()));
        entry.buffer.setSize(channels, block);
        entry.instance = std::move(instance);
        entry.figures.resize(scenarios.size());
        plugins.push_back(std::move(entry));
    }
    if (plugins.empty())
        return 1;
    // Each "before" instance against ours with the same session.
    for (size_t i = 0; i < plugins.size(); ++i)
        if (plugins[i].candidate.name.startsWith("before: "))
            for (size_t j = 0; j < plugins.size(); ++j)
                if (j != i && plugins[j].candidate.ours && !plugins[j].candidate.lv2 &&
                    !plugins[j].candidate.name.startsWith("before: ") &&
                    plugins[j].candidate.setup == plugins[i].candidate.setup)
                {
                    plugins[i].comparedWith = static_cast<int>(j);
                    break;
                }

    // Warm-up, unmeasured: some instruments build their tables on a worker and answer through the
    // message thread before they make any sound.
    const auto blocksPerSecond = rate / block;
    playLockstep(plugins, {"warm-up", 0, 0.0}, static_cast<std::int64_t>(blocksPerSecond), block, rate, -1);

    const auto measured = static_cast<std::int64_t>(seconds * blocksPerSecond);
    std::vector<unsigned char> sweep(coldBytes, 0);
    if (coldBytes > 0)
        coldSweep = &sweep;
    for (auto& p : plugins)
        for (auto& f : p.figures)
            f.blockSeconds.reserve(static_cast<size_t>(measured));
    for (size_t s = 0; s < scenarios.size(); ++s)
    {
        const auto& scenario = scenarios[s];
        allNotesOff(plugins);
        // The lead-in plays the scenario's start (or the silence) unmeasured; the measurement goes on from
        // there.
        const auto leadIn = static_cast<std::int64_t>(scenario.leadInSeconds * blocksPerSecond);
        playLockstep(plugins, scenario, leadIn, block, rate, -1);
        playLockstep(plugins, scenario, measured, block, rate, static_cast<int>(s));
    }

    std::printf("%.0f Hz, %d-sample blocks; ratios are CPU time against each other instrument in this run\n",
                rate, block);
    for (size_t s = 0; s < scenarios.size(); ++s)
        printScenario(plugins, scenarios[s], static_cast<int>(s),
                      static_cast<double>(measured) / blocksPerSecond, rate, block);
    for (auto& p : plugins)
        p.instance->releaseResources();
    plugins.clear();
    scratch.deleteRecursively();
    return 0;
}
