#pragma once
// The voice engine and its effects. Placeholder that renders silence until the engine lands.

#include "ClockInfo.h"
#include "Params.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace hx
{
struct AnalyzedSample;

class FusionEngine
{
public:
    std::atomic<float> blendX{0.5f}, blendY{0.5f};
    std::atomic<float> scanPosition{0.0f};
    std::array<std::shared_ptr<const AnalyzedSample>, 4> samples;

    void prepare(double newSampleRate, int samplesPerBlock);
    void render(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const SynthParams& params,
                const ClockInfo& clock);
    void allNotesOff();

private:
    double sampleRate = 44100.0;
};
} // namespace hx
