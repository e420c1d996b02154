// Loads the built plug-in and other instruments into one host process and measures what each costs
// playing the same 12-voice chords with its default patch. The instruments take turns block by block,
// so the machine's noise falls on all of them alike. Prints each one's real-time factor: seconds of
// audio per second of CPU time spent in its process call on this thread.
//
// nimbel_hostbench [--seconds S] [--rate R] [--block N] [--only NAME]

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
struct Candidate
{
    juce::String name;
    bool lv2 = false;
    juce::String location; // VST3 bundle path or LV2 URI
};

struct Loaded
{
    juce::String name;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    double energy = 0.0;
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

// Chords of twelve notes over three octaves, held for 1.5 s with 0.5 s between them, moving through
// four roots. Returns the events falling into [start, start + length).
void chordEvents(juce::MidiBuffer& midi, std::int64_t start, int length, double rate)
{
    static constexpr int kShape[12] = {0, 3, 7, 10, 12, 15, 19, 22, 24, 27, 31, 34};
    static constexpr int kRoots[4] = {45, 41, 48, 43};
    const auto period = static_cast<std::int64_t>(2.0 * rate);
    const auto held = static_cast<std::int64_t>(1.5 * rate);
    for (std::int64_t chord = start / period; chord * period < start + length; ++chord)
    {
        const int root = kRoots[chord % 4];
        const std::int64_t on = chord * period, off = on + held;
        for (const int step : kShape)
        {
            if (on >= start && on < start + length)
                midi.addEvent(juce::MidiMessage::noteOn(1, root + step, static_cast<juce::uint8>(96)),
                              static_cast<int>(on - start));
            if (off >= start && off < start + length)
                midi.addEvent(juce::MidiMessage::noteOff(1, root + step, static_cast<juce::uint8>(0)),
                              static_cast<int>(off - start));
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Some of the instruments bring Qt along, which aborts without a display unless told otherwise.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    double seconds = 20.0, rate = 48000.0;
    int block = 256;
    juce::String only;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String flag(argv[i]), value(argv[i + 1]);
        if (flag == "--seconds")
            seconds = value.getDoubleValue();
        else if (flag == "--rate")
            rate = value.getDoubleValue();
        else if (flag == "--block")
            block = value.getIntValue();
        else if (flag == "--only")
            only = value;
    }

    const std::vector<Candidate> candidates = {
        {"Nimbel Zentrel (VST3)", false, NZ_VST3_PATH},
        {"Nimbel Zentrel (LV2)", true, "https://nimbeltechno.com/plugins/zentrel"},
        {"synthv1", true, "http://synthv1.sourceforge.net/lv2"},
        {"padthv1", true, "http://padthv1.sourceforge.net/lv2"},
        {"Calf Wavetable", true, "http://calf.sourceforge.net/plugins/Wavetable"},
    };

    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    lv2.searchPathsForPlugins(juce::FileSearchPath(NZ_LV2_DIR), true, false);

    std::vector<Loaded> plugins;
    for (const auto& c : candidates)
    {
        if (only.isNotEmpty() && !c.name.containsIgnoreCase(only))
            continue;
        juce::String error;
        auto instance =
            load(c.lv2 ? static_cast<juce::AudioPluginFormat&>(lv2) : vst3, c.location, rate, block, error);
        if (instance == nullptr)
        {
            std::printf("%-24s skipped: %s\n", c.name.toRawUTF8(), error.toRawUTF8());
            continue;
        }
        instance->enableAllBuses();
        instance->setRateAndBufferSizeDetails(rate, block);
        instance->prepareToPlay(rate, block);
        Loaded entry;
        entry.name = c.name;
        const int channels = std::max(
            2, std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()));
        entry.buffer.setSize(channels, block);
        entry.instance = std::move(instance);
        plugins.push_back(std::move(entry));
    }
    if (plugins.empty())
        return 1;

    // Warm-up, unmeasured: some instruments build their tables on a worker and answer through the
    // message thread before they make any sound.
    juce::MidiBuffer chord, midi;
    for (int b = 0; b < static_cast<int>(rate / block); ++b)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        for (auto& p : plugins)
        {
            midi.clear();
            p.buffer.clear();
            p.instance->processBlock(p.buffer, midi);
        }
    }

    const auto totalBlocks = static_cast<std::int64_t>(seconds * rate / block);
    for (std::int64_t b = 0; b < totalBlocks; ++b)
    {
        // Let instruments that finish work on the message thread do so, outside the measurement.
        if (b % 16 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        chord.clear();
        chordEvents(chord, b * block, block, rate);
        // Rotate who goes first, so no instrument always meets a warm or a cold cache.
        for (size_t k = 0; k < plugins.size(); ++k)
        {
            auto& p = plugins[(static_cast<size_t>(b) + k) % plugins.size()];
            midi = chord;
            p.buffer.clear();
            const double wall0 = juce::Time::getMillisecondCounterHiRes();
            const double cpu0 = threadCpuSeconds();
            p.instance->processBlock(p.buffer, midi);
            p.cpuSeconds += threadCpuSeconds() - cpu0;
            p.wallSeconds += 0.001 * (juce::Time::getMillisecondCounterHiRes() - wall0);
            for (int ch = 0; ch < std::min(2, p.buffer.getNumChannels()); ++ch)
            {
                const double r = p.buffer.getRMSLevel(ch, 0, block);
                p.energy += r * r;
            }
        }
    }

    const double audioSeconds = static_cast<double>(totalBlocks) * block / rate;
    std::printf("%.1f s of audio at %.0f Hz in %d-sample blocks, 12-note chords\n", audioSeconds, rate,
                block);
    std::printf("%-24s %12s %12s %10s %12s\n", "instrument", "RTF (cpu)", "RTF (wall)", "% core",
                "rms (dBFS)");
    for (const auto& p : plugins)
    {
        const double rms = std::sqrt(p.energy / (2.0 * static_cast<double>(totalBlocks)));
        std::printf("%-24s %12.1f %12.1f %10.2f %12.1f\n", p.name.toRawUTF8(), audioSeconds / p.cpuSeconds,
                    audioSeconds / p.wallSeconds, 100.0 * p.cpuSeconds / audioSeconds,
                    rms > 0.0 ? 20.0 * std::log10(rms) : -999.0);
    }
    for (auto& p : plugins)
        p.instance->releaseResources();
    return 0;
}
