#pragma once
// Follows the host's transport from block to block. Hosts differ in what they report: some give the
// quarter-note position, LV2 hosts often give only the time in samples and the tempo (or the bar and the
// time signature), and an LV2 host sends a position only when something changed. The follower derives a
// position from whatever is there and keeps the clock running between reports, so tempo-synced parts
// never stall at one beat.

#include <juce_audio_basics/juce_audio_basics.h>

namespace hx
{
// What the follower remembers between blocks.
struct HostClockState
{
    bool known = false;         // a host position has been seen
    double bpm = 0.0;           // last reported tempo (0 when none)
    bool playing = false;       // last reported transport state
    double nextPpq = 0.0;       // quarter-note position expected at the next block's first sample
    bool hasNextSample = false; // the host reports its time in samples
    juce::int64 nextSample = 0; // host time expected at the next block's first sample
};

// The host's clock for one block: tempo (0 when the host gives none), position and transport.
struct HostClockReading
{
    double bpm = 0.0;
    double ppqPosition = 0.0;
    bool playing = false;
};

struct HostClockStep
{
    HostClockReading reading;
    HostClockState next;
};

// One block of `numSamples` at `sampleRate`: `position` is what the play head reported for it (empty when
// it reported nothing). Pure: the same state and report always give the same step.
HostClockStep followHostClock(const HostClockState& previous,
                              const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                              int numSamples, double sampleRate);
} // namespace hx
