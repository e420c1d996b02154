// Feeds arbitrary bytes to the audio-file reader as a dropped file: it must never crash, hang or
// allocate more than the file can back, and whatever it accepts must be finite mono audio of at most
// 20 seconds at a plausible rate.

#include "AudioFileLoading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
void require(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "audio file fuzzer: %s\n", what);
        std::abort();
    }
}

// One scratch file per process, in memory where the system offers it.
const juce::File& scratchFile()
{
    static const juce::File file = []
    {
        const juce::File shm("/dev/shm");
        const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation(juce::File::tempDirectory);
        return base.getChildFile("nimbel-audio-fuzz-" + juce::String(getpid()) + ".wav");
    }();
    return file;
}

void checkRead(const hx::MonoAudio& audio, const juce::File& file)
{
    if (!audio.ok())
    {
        require(audio.error == "Couldn't read " + file.getFileName(), "error text");
        require(audio.samples.empty() && audio.sampleRate == 0.0, "failed read keeps audio");
        return;
    }
    require(std::isfinite(audio.sampleRate) && audio.sampleRate > 0.0, "sample rate");
    require(static_cast<double>(audio.samples.size()) <= audio.sampleRate * hx::kMaxSampleSeconds + 1.0,
            "longer than 20 seconds");
    for (const float s : audio.samples)
        require(std::isfinite(s), "non-finite sample");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& file = scratchFile();
    if (!file.replaceWithData(data, size))
        return 0;

    const auto audio = hx::readMonoAudioFile(file);
    checkRead(audio, file);

    // The whole slot load for sounds the analysis turns away at once (too short, silent): its own
    // failure path. Analysing longer sounds would spend the time budget on the analysis, which has tests
    // of its own.
    const auto silent = std::all_of(audio.samples.begin(), audio.samples.end(),
                                    [](float s) { return std::abs(s) < 1.0e-5f; });
    if (audio.ok() && (audio.samples.size() < 64 || silent))
    {
        const auto loaded = hx::loadSampleFile(file);
        require(loaded.sample == nullptr, "a sample from a short or silent file");
        require(loaded.error == file.getFileName() + " is silent or too short", "load error text");
    }
    return 0;
}
