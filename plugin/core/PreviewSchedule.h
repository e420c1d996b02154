#pragma once
// The preview loop's notes for one block of audio: which note-offs and note-ons fall into the block and
// at which of its samples. The plug-in's audio callback and the offline render both schedule through
// here, so a rendered loop holds exactly the notes the plug-in plays. Pure, allocation-free.

#include "NoteEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace hx
{
// One note message of the preview, at a sample of its block. A note-on of velocity 0 is heard as a
// note-off by every receiver.
struct PreviewMessage
{
    int sample = 0;
    int note = 0;     // 0-127
    int velocity = 0; // 0-127; 0 for a note-off
    bool on = false;

    bool operator==(const PreviewMessage& o) const
    {
        return sample == o.sample && note == o.note && velocity == o.velocity && on == o.on;
    }
};

// One block of the preview. The position counts beats since the preview (re)started and is never
// wrapped: each loop pass n starts at beat n × loopBeats.
struct PreviewBlock
{
    const NoteEvent* events = nullptr;
    int count = 0;
    double loopBeats = 16.0;
    double startBeat = 0.0; // position at the block's first sample
    double beatsPerSample = 0.0;
    int numSamples = 0;
    // The passes that play: the live preview repeats for ever, a render plays the passes it needs.
    std::int64_t firstPass = std::numeric_limits<std::int64_t>::min();
    std::int64_t lastPass = std::numeric_limits<std::int64_t>::max();
};

// The message as MIDI on channel 1.
juce::MidiMessage toMidi(const PreviewMessage& message);

// A pattern velocity (0-1) as a MIDI velocity: the nearest integer to velocity × 127 (halves to even),
// kept to 0-127.
int previewVelocity(float velocity);

// Where the block ends and the next one starts. Both callers step their position by exactly this, so
// their sample offsets round alike.
double previewBlockEnd(const PreviewBlock& block);

// The block's note messages in the order they are sent: first every note-off, then every note-on, each
// event taken with the three loop passes around the block (the one the block starts in, the one before,
// the one after). So a note that ends where it starts again is released first, and a note that runs
// past the loop end is released in the next pass. A message at beat t goes to sample
// trunc((t - startBeat) / beatsPerSample), kept inside the block. Calls sink(const PreviewMessage&) for
// each; returns previewBlockEnd(block).
template <typename Sink> double schedulePreview(const PreviewBlock& block, Sink&& sink)
{
    const double h = block.startBeat;
    const double bps = block.beatsPerSample;
    const double end = previewBlockEnd(block);
    const double loop = block.loopBeats;
    if (block.events == nullptr || block.count <= 0 || block.numSamples <= 0 || !(loop > 0.0) ||
        !std::isfinite(h) || !(bps > 0.0))
        return end;

    const double pass = std::floor(h / loop);
    const double cycle = pass * loop;
    const double origins[] = {cycle - loop, cycle, cycle + loop};
    std::array<bool, 3> plays{};
    for (int k = 0; k < 3; ++k)
    {
        const double n = pass + (k - 1);
        plays[static_cast<size_t>(k)] =
            n >= static_cast<double>(block.firstPass) && n <= static_cast<double>(block.lastPass);
    }
    const auto offsetOf = [&](double t)
    { return std::clamp(static_cast<int>((t - h) / bps), 0, block.numSamples - 1); };

    for (int i = 0; i < block.count; ++i)
    {
        const auto& e = block.events[i];
        for (int k = 0; k < 3; ++k)
        {
            const double off = origins[k] + e.start + e.length;
            if (plays[static_cast<size_t>(k)] && h <= off && off < end)
                sink(PreviewMessage{offsetOf(off), e.note & 0x7F, 0, false});
        }
    }
    for (int i = 0; i < block.count; ++i)
    {
        const auto& e = block.events[i];
        for (int k = 0; k < 3; ++k)
        {
            const double on = origins[k] + e.start;
            if (plays[static_cast<size_t>(k)] && h <= on && on < end)
                sink(PreviewMessage{offsetOf(on), e.note & 0x7F, previewVelocity(e.velocity), true});
        }
    }
    return end;
}

// The preview notes sounding now, counted per note number, so every note-on sent can be given exactly
// one note-off when its pattern goes. Fixed size: the audio thread keeps one.
class SoundingNotes
{
public:
    // Takes note of a message as it is sent. A note-on of velocity 0, and a note-off, end one sounding
    // note of that number if there is one (a pattern's first pass releases notes of a pass that never
    // played; those end nothing).
    void track(const PreviewMessage& message);

    // Calls endNote(note) once for each note-on still sounding (twice for a note started twice), then
    // forgets them all.
    template <typename EndNote> void endAll(EndNote&& endNote)
    {
        if (total == 0)
            return;
        for (int n = 0; n < 128; ++n)
            for (; counts[static_cast<size_t>(n)] > 0; --counts[static_cast<size_t>(n)])
                endNote(n);
        total = 0;
    }

    int sounding() const { return total; }
    int sounding(int note) const { return note >= 0 && note < 128 ? counts[static_cast<size_t>(note)] : 0; }

private:
    std::array<std::uint16_t, 128> counts{};
    int total = 0;
};
} // namespace hx
