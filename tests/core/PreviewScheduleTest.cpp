/*
 * Checks how a block of looped note events turns into note-on and note-off messages placed on
 * samples. The scheduling cases fill a block through one helper, whose callback collects the
 * messages in sending order, and compare them with an expected list or expect none. The beat
 * position goes in and the position after the block comes back, so the scheduler needs no memory
 * of earlier blocks for these results. The later tests cover velocity rounding, conversion to MIDI
 * and the count of notes still sounding, which depends on seeing the messages in the order they
 * are sent.
 */
#include "PreviewSchedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Msg = hx::PreviewMessage;

Msg on(int sample, int note, int velocity)
{
    return {sample, note, velocity, true};
}
Msg off(int sample, int note)
{
    return {sample, note, 0, false};
}

// Four samples to the beat, so every beat in the cases below falls exactly on a sample.
constexpr double kBps = 0.25;

struct Run
{
    std::vector<Msg> messages;
    double end = 0.0;
};

// The default pass limits are the ends of the 64-bit range, so the loop is endless both ways and
// even the pass before beat 0 counts as played. The block borrows the events through a pointer, so
// the vector has to live until the call returns.
Run schedule(const std::vector<hx::NoteEvent>& events, double startBeat, int numSamples,
             double loopBeats = 16.0, std::int64_t firstPass = std::numeric_limits<std::int64_t>::min(),
             std::int64_t lastPass = std::numeric_limits<std::int64_t>::max(), double bps = kBps)
{
    hx::PreviewBlock block;
    block.events = events.data();
    block.count = static_cast<int>(events.size());
    block.loopBeats = loopBeats;
    block.startBeat = startBeat;
    block.beatsPerSample = bps;
    block.numSamples = numSamples;
    block.firstPass = firstPass;
    block.lastPass = lastPass;
    Run run;
    run.end = hx::schedulePreview(block, [&run](const Msg& m) { run.messages.push_back(m); });
    return run;
}

std::string describe(const std::vector<Msg>& messages)
{
    std::string text;
    for (const auto& m : messages)
        text += (m.on ? "on " : "off ") + std::to_string(m.note) + "@" + std::to_string(m.sample) + "/" +
                std::to_string(m.velocity) + " ";
    return text;
}

TEST(PreviewSchedule, BlocksOfTheLoopGiveTheirNotesInSendingOrder)
{
    const hx::NoteEvent whole{0.0, 16.0, 60, 1.0f};     // ends exactly where it starts again
    const hx::NoteEvent overEnd{15.5, 1.0, 62, 0.5f};   // runs half a beat past the loop end
    const hx::NoteEvent late{3.375, 0.625, 64, 0.002f}; // between samples; velocity rounds to 0
    const hx::NoteEvent high{1.0, 1.0, 200, 0.8f};      // only the low seven bits are sent
    const hx::NoteEvent ringing{2.0, 20.0, 65, 0.8f};   // longer than the loop

    struct Case
    {
        const char* what;
        std::vector<hx::NoteEvent> events;
        double start;
        int samples;
        std::vector<Msg> want;
    };
    // The loop of 16 beats is 64 samples long, and an offset is (beat - start) / 0.25, truncated:
    // beat 3.375 in a block from 3.0 gives 1.5, so sample 1. All note-offs come before the
    // note-ons, even those on a later sample, so offsets in a list need not rise. That order keeps
    // a note ending at the loop seam from cutting off its own restart.
    const std::vector<Case> cases{
        // The pass before the start never played, yet its notes are released (they end nothing).
        {"first block from a start", {whole, overEnd}, 0.0, 8, {off(0, 60), off(2, 62), on(0, 60, 127)}},
        {"note-off before the note-on at the loop seam", {whole}, 15.0, 8, {off(4, 60), on(4, 60, 127)}},
        {"a note past the end is released in the next pass", {overEnd}, 16.0, 4, {off(2, 62)}},
        {"its note-on in the pass before", {overEnd}, 15.0, 4, {on(2, 62, 64)}},
        {"between samples truncates; an end on the block end is the next block's",
         {late},
         3.0,
         4,
         {on(1, 64, 0)}},
        {"...which has it at its first sample", {late}, 4.0, 4, {off(0, 64)}},
        {"note numbers keep seven bits", {high}, 1.0, 8, {off(4, 72), on(0, 72, 102)}},
        {"long after the start, never wrapped", {whole}, 16.0 * 1000 - 1.0, 8, {off(4, 60), on(4, 60, 127)}},
        {"a note longer than the loop ends in the pass after", {ringing}, 22.0, 4, {off(0, 65)}},
        {"one block of many events keeps event order within each kind",
         {whole, overEnd, high},
         15.0,
         12,
         {off(4, 60), off(6, 62), on(4, 60, 127), on(2, 62, 64), on(8, 72, 102)}},
        {"nothing in between", {whole, overEnd}, 4.0, 8, {}},
    };
    for (const auto& c : cases)
    {
        const auto run = schedule(c.events, c.start, c.samples);
        EXPECT_EQ(describe(run.messages), describe(c.want)) << c.what;
        // The returned position runs on past the loop end: 8 samples from beat 15999 end at 16001,
        // not at 1.
        EXPECT_DOUBLE_EQ(run.end, c.start + c.samples * kBps) << c.what;
    }
}

TEST(PreviewSchedule, PassLimitsPlayOnlyTheLoopsARenderNeeds)
{
    const std::vector<hx::NoteEvent> events{{0.0, 1.0, 60, 1.0f}, {15.5, 1.0, 62, 1.0f}};
    // From the start: the endless preview releases last pass's long note although it never played.
    EXPECT_EQ(describe(schedule(events, 0.0, 4).messages), describe({off(2, 62), on(0, 60, 127)}));
    // A note belongs to the pass it starts in. With the first pass at 0, pass -1 is left out, and
    // so is its note 62, which would have ended at beat 0.5, on sample 2.
    EXPECT_EQ(describe(schedule(events, 0.0, 4, 16.0, 0).messages), describe({on(0, 60, 127)}));
    // One pass only: its long note still ends past the loop end, and nothing starts again.
    EXPECT_EQ(describe(schedule(events, 16.0, 4, 16.0, 0, 0).messages), describe({off(2, 62)}));
    EXPECT_EQ(describe(schedule(events, 16.0, 4, 16.0, 0, 1).messages),
              describe({off(2, 62), on(0, 60, 127)}));
    // Beat 32 opens pass 2, beyond the last one allowed, yet note 62 of pass 1 ends at beat 32.5.
    // A limited render has to run on past its last pass to get this release.
    EXPECT_EQ(describe(schedule(events, 32.0, 4, 16.0, 0, 1).messages), describe({off(2, 62)}));
}

TEST(PreviewSchedule, DegenerateBlocksScheduleNothing)
{
    const std::vector<hx::NoteEvent> events{{0.0, 1.0, 60, 1.0f}};
    EXPECT_TRUE(schedule({}, 0.0, 8).messages.empty());
    EXPECT_TRUE(schedule(events, 0.0, 0).messages.empty());
    EXPECT_TRUE(schedule(events, 0.0, 8, 0.0).messages.empty());
    EXPECT_TRUE(schedule(events, 0.0, 8, std::nan("")).messages.empty());
    EXPECT_TRUE(schedule(events, 0.0, 8, 16.0, 1, 0).messages.empty()) << "no pass at all";
    // With zero beats per sample the position stands still: nothing is sent, although a note
    // starts exactly at beat 0, and the end equals the start.
    const auto stopped = schedule(events, 0.0, 8, 16.0, std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max(), 0.0);
    EXPECT_TRUE(stopped.messages.empty());
    EXPECT_EQ(stopped.end, 0.0);
}

TEST(PreviewSchedule, VelocitiesRoundToNearestWithHalvesToEven)
{
    struct Case
    {
        float velocity;
        int want;
    };
    // The velocity is scaled by 127 and then rounded: 0.5 gives 63.5 and goes up to 64, while 62.5
    // goes down to 62, each to the even neighbour. Values outside 0 to 1 are clamped, infinity
    // included, and NaN gives 0.
    for (const auto c : {Case{0.0f, 0}, Case{0.002f, 0}, Case{0.5f, 64}, Case{1.5f / 127.0f, 2},
                         Case{2.5f / 127.0f, 2}, Case{62.5f / 127.0f, 62}, Case{0.8f, 102}, Case{1.0f, 127},
                         Case{7.0f, 127}, Case{-1.0f, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0},
                         Case{std::numeric_limits<float>::infinity(), 127}})
        EXPECT_EQ(hx::previewVelocity(c.velocity), c.want) << c.velocity;

    EXPECT_EQ(hx::toMidi(on(3, 60, 100)).getRawDataSize(), 3);
    const auto noteOn = hx::toMidi(on(3, 60, 100));
    EXPECT_TRUE(noteOn.isNoteOn());
    EXPECT_EQ(noteOn.getChannel(), 1);
    EXPECT_EQ(noteOn.getVelocity(), 100);
    const auto noteOff = hx::toMidi(off(3, 60));
    // Passing false makes JUCE reject a note-on with velocity 0, so this demands a real note-off
    // message.
    EXPECT_TRUE(noteOff.isNoteOff(false));
    EXPECT_EQ(noteOff.getNoteNumber(), 60);
    EXPECT_EQ(noteOff.getVelocity(), 0);
}

TEST(PreviewSchedule, SoundingNotesCountEveryNoteOnUntilItsNoteOff)
{
    hx::SoundingNotes notes;
    struct Step
    {
        Msg message;
        int sounding;
    };
    // The total counts note-ons, not distinct notes, so note 60 struck twice needs two note-offs.
    // A note-off for a silent note must not push its count below zero, or the next note-on would
    // be lost from the total.
    const std::vector<Step> steps{
        {off(0, 60), 0},     // ends nothing
        {on(0, 60, 100), 1}, //
        {on(0, 60, 90), 2},  // the same note again: two to end
        {off(0, 60), 1},     //
        {on(0, 62, 0), 1},   // velocity 0 with nothing sounding ends nothing
        {on(0, 64, 80), 2},  //
        {on(0, 64, 0), 1},   // velocity 0 is heard as a note-off
        {off(0, 64), 1},     // ...so this one ends nothing
        {on(0, 200 & 0x7F, 80), 2},
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        notes.track(steps[i].message);
        EXPECT_EQ(notes.sounding(), steps[i].sounding) << i;
    }
    EXPECT_EQ(notes.sounding(60), 1);
    EXPECT_EQ(notes.sounding(64), 0);
    // A note number outside the MIDI range is answered with 0.
    EXPECT_EQ(notes.sounding(-1), 0);

    std::vector<int> ended;
    notes.endAll([&](int note) { ended.push_back(note); });
    // Notes are reported in ascending order, here 60 and then 72, which is 200 cut to seven bits.
    // The counts are cleared as well, so a second call reports nothing.
    EXPECT_EQ(ended, (std::vector<int>{60, 72}));
    EXPECT_EQ(notes.sounding(), 0);
    notes.endAll([&](int note) { ended.push_back(note); });
    EXPECT_EQ(ended.size(), 2u) << "ended once only";
}
} // namespace
