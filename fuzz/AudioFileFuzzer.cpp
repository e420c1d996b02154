// Feeds arbitrary bytes to the audio-file reader as a dropped file's contents, read from memory by the
// same checks and decoders a file goes through: it must never crash, hang or allocate more than the
// bytes can back, and whatever it accepts must be finite mono audio of at most 20 seconds at a
// plausible rate.

#include "AudioFileLoading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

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

// Stands for the dropped file's name in the texts.
const juce::String kFileName = "dropped.wav";

void checkRead(const hx::MonoAudio& audio)
{
    if (!audio.ok())
    {
        require(audio.error == "Couldn't read " + kFileName, "error text");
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
    // The bytes stay where libFuzzer put them, so a read past their end is caught.
    const auto audio =
        hx::readMonoAudio(std::make_unique<juce::MemoryInputStream>(data, size, false), kFileName);
    checkRead(audio);

    // The rest of a slot load for sounds the analysis turns away at once (too short, silent): its own
    // failure path. Analysing longer sounds would spend the time budget on the analysis, which has tests
    // of its own.
    const auto silent = std::all_of(audio.samples.begin(), audio.samples.end(),
                                    [](float s) { return std::abs(s) < 1.0e-5f; });
    if (audio.ok() && (audio.samples.size() < 64 || silent))
    {
        const auto loaded = hx::analyzeSampleAudio(audio, kFileName);
        require(loaded.sample == nullptr, "a sample from a short or silent file");
        require(loaded.error == kFileName + " is silent or too short", "load error text");
    }
    return 0;
}
