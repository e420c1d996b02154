#include "FusionEngine.h"

namespace hx
{
void FusionEngine::prepare(double newSampleRate, int) { sampleRate = newSampleRate; }

void FusionEngine::render(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer&, const SynthParams&,
                          const ClockInfo&)
{
    buffer.clear();
}

void FusionEngine::allNotesOff() {}
} // namespace hx
