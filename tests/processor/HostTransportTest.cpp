// The step gate heard through hosts that report their transport in different ways: a host that gives
// time and tempo but no beat position (as LV2 hosts do) must still move the gate along, and a host that
// jumps must take the gate with it.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kStep = 6000; // one sixteenth at 120 bpm

// Reports tempo, transport and the time in samples only; `loop` > 0 sends it back to 0 every so often.
struct TimeOnlyPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setIsPlaying(true);
        info.setTimeInSamples(loop > 0 ? time % loop : time);
        return info;
    }
    juce::int64 time = 0;
    juce::int64 loop = 0;
};

// A held note through a fully closing gate whose even steps are open.
std::vector<float> renderGated(TimeOnlyPlayHead& head, int numSamples)
{
    HalvexAudioProcessor processor;
    processor.setParameterPlain("keyLock", 0.0f);
    processor.setParameterPlain("type", 2.0f); // a pad: it sustains
    processor.handleUpdateNowIfNeeded();
    for (const auto* id : {"echo", "space", "movement", "crush"})
        processor.setParameterPlain(id, 0.0f);
    processor.setParameterPlain("gate", 1.0f);
    processor.setParameterPlain("attack", 0.001f);
    processor.setParameterPlain("sustain", 1.0f);
    processor.setGatePattern(0x5555);
    processor.setPlayHead(&head);
    processor.prepareToPlay(kRate, kBlock);

    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += kBlock)
    {
        midi.clear();
        if (start == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 57, 0.9f), 0);
        head.time = start;
        buffer.clear();
        processor.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
    }
    processor.setPlayHead(nullptr);
    return out;
}

float rms(const std::vector<float>& x, int from, int length)
{
    double sum = 0.0;
    for (int i = from; i < from + length; ++i)
        sum += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
    return static_cast<float>(std::sqrt(sum / length));
}
} // namespace

TEST(HostTransport, AHostWithTimeAndTempoOnlyMovesTheGateAlong)
{
    TimeOnlyPlayHead head;
    const auto out = renderGated(head, 10 * kStep);
    // The middle of each step, past the first two (the note's onset).
    for (int step = 2; step < 10; step += 2)
    {
        const float open = rms(out, step * kStep + 1500, 3000);
        const float closed = rms(out, (step + 1) * kStep + 1500, 3000);
        EXPECT_GT(open, 0.01f) << "step " << step;
        EXPECT_LT(closed, 0.05f * open) << "step " << step + 1 << " should be gated off";
    }
}

TEST(HostTransport, AHostThatJumpsTakesTheGateWithIt)
{
    // The host loops the first 23 blocks, all inside the first (open) sixteenth: a clock that ran on
    // past the jumps would reach the closed second step and fall silent.
    TimeOnlyPlayHead head;
    head.loop = 23 * kBlock;
    const auto out = renderGated(head, 10 * kStep);
    const float reference = rms(out, kStep, 3000);
    ASSERT_GT(reference, 0.01f);
    for (int from = kStep; from + 3000 <= 10 * kStep; from += 3000)
        EXPECT_GT(rms(out, from, 3000), 0.3f * reference) << "silent from sample " << from;
}
