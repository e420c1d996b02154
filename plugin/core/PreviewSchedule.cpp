/*
 * Turns preview messages into MIDI, scales pattern velocities and keeps the per-note counts from
 * which hanging notes are later released.
 */
#include "PreviewSchedule.h"

namespace hx
{
juce::MidiMessage toMidi(const PreviewMessage& message)
{
    return message.on
               ? juce::MidiMessage::noteOn(1, message.note & 0x7F, static_cast<juce::uint8>(message.velocity))
               : juce::MidiMessage::noteOff(1, message.note & 0x7F, static_cast<juce::uint8>(0));
}

int previewVelocity(float velocity)
{
    const float scaled = velocity * 127.0f;
    if (!(scaled > 0.0f)) // a non-number too
        return 0;
    // Catches infinity as well, before the conversion to int.
    if (scaled >= 127.0f)
        return 127;
    return juce::roundToInt(scaled);
}

double previewBlockEnd(const PreviewBlock& block)
{
    return block.startBeat + block.numSamples * block.beatsPerSample;
}

void SoundingNotes::track(const PreviewMessage& message)
{
    auto& count = counts[static_cast<size_t>(message.note & 0x7F)];
    if (message.on && message.velocity > 0)
    {
        // At the limit neither number moves, so `total` stays the sum of the counts, which endAll
        // relies on for its early return.
        if (count < std::numeric_limits<std::uint16_t>::max())
        {
            ++count;
            ++total;
        }
    }
    else if (count > 0)
    {
        --count;
        --total;
    }
}
} // namespace hx
