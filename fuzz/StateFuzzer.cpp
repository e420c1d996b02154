// Feeds arbitrary bytes to the state loader: it must never crash, hang or half-apply.

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>

namespace
{
HalvexAudioProcessor& processor()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static HalvexAudioProcessor instance;
    static const bool prepared = [] {
        instance.prepareToPlay(48000.0, 256);
        return true;
    }();
    juce::ignoreUnused(prepared);
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation(data, static_cast<int>(size));

    // Whatever was accepted must save and play.
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    p.processBlock(buffer, midi);
    return 0;
}
