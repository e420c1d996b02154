// Preview notes never hang: whatever replaces the playing pattern (a new design, a seed step, a musical
// choice, the memories, the chain, a session, a restart, a stop), every note the preview started gets
// its note-off on the MIDI out and its release in the engine.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

// The notes a host holds from the preview's MIDI out, as it pairs note-ons with note-offs.
struct HostNotes
{
    std::array<int, 128> held{};

    void take(const juce::MidiMessage& m)
    {
        auto& count = held[static_cast<size_t>(m.getNoteNumber() & 0x7F)];
        if (m.isNoteOn())
            ++count;
        else if (m.isNoteOff(true) && count > 0)
            --count;
    }
    int total() const
    {
        int sum = 0;
        for (const int n : held)
            sum += n;
        return sum;
    }
};

struct PreviewNotesFixture : ::testing::Test
{
    PreviewNotesFixture()
    {
        processor.setParameterPlain("sync", 0.0f);
        processor.setParameterPlain("bpm", 120.0f);
        // A sustaining sound, so a note left without its release keeps sounding.
        processor.setParameterPlain("type", 2.0f);
        processor.handleUpdateNowIfNeeded();
        processor.prepareToPlay(kRate, kBlock);
        buffer.setSize(2, kBlock);
        midi.ensureSize(8192);
    }

    // One block; the host side takes its MIDI. Returns the note-offs per note at the block's first sample.
    std::array<int, 128> run()
    {
        midi.clear();
        buffer.clear();
        processor.processBlock(buffer, midi);
        std::array<int, 128> offsAtStart{};
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            if (m.samplePosition == 0 && message.isNoteOff(true))
                ++offsAtStart[static_cast<size_t>(message.getNoteNumber())];
            host.take(message);
        }
        peak = juce::jmax(buffer.getMagnitude(0, 0, kBlock), buffer.getMagnitude(1, 0, kBlock));
        return offsAtStart;
    }

    void runBlocks(int count)
    {
        for (int i = 0; i < count; ++i)
            run();
    }

    // Sound choices reach the processor through its asynchronous update, as from the host or editor.
    void choose(const char* id, float plainValue)
    {
        processor.setParameterPlain(id, plainValue);
        processor.handleUpdateNowIfNeeded();
    }

    std::vector<hx::NoteEvent> pattern() const
    {
        double loopBeats = 16.0;
        return processor.playingEvents(loopBeats);
    }

    HalvexAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    HostNotes host;
    float peak = 0.0f;
};

bool samePattern(const std::vector<hx::NoteEvent>& a, const std::vector<hx::NoteEvent>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const hx::NoteEvent& x, const hx::NoteEvent& y) {
                          return x.start == y.start && x.length == y.length && x.note == y.note &&
                                 x.velocity == y.velocity;
                      });
}

struct Change
{
    const char* what;
    std::function<void()> apply;
    bool endsNotes = false; // ends them even when the pattern stays the same
};
} // namespace

// Each way a pattern is replaced, made while notes sound: the very next block begins with a note-off for
// every note the host holds.
TEST_F(PreviewNotesFixture, EveryReplacementEndsTheNotesOfThePatternItReplaces)
{
    juce::MemoryBlock otherSession;
    processor.getStateInformation(otherSession);
    processor.generateNew();

    auto& p = processor;
    const std::vector<Change> changes{
        {"GENERATE", [&] { p.generateNew(); }},
        {"<", [&] { p.previousSeed(); }},
        {">", [&] { p.nextSeed(); }},
        {"key", [&] { choose("key", 2.0f); }},
        {"scale", [&] { choose("scale", 1.0f); }},
        {"type", [&] { choose("type", 0.0f); }},
        {"style", [&] { choose("style", 3.0f); }},
        {"energy", [&] { choose("energy", 0.9f); }},
        {"character", [&] { choose("character", 0.1f); }},
        {"chain on",
         [&]
         {
             p.storeMemory(1);
             p.setChainEnabled(true);
         },
         true},
        {"store", [&] { p.storeMemory(2); }},
        {"clear", [&] { p.clearMemory(1); }},
        {"chain off", [&] { p.setChainEnabled(false); }, true},
        {"session load",
         [&]
         {
             p.setStateInformation(otherSession.getData(), static_cast<int>(otherSession.getSize()));
             p.handleUpdateNowIfNeeded();
         }},
        {"restart",
         [&]
         {
             p.setPreviewPlaying(false);
             p.setPreviewPlaying(true);
         },
         true},
        {"host re-prepares", [&] { p.prepareToPlay(kRate, kBlock); }, true},
        {"stop", [&] { p.setPreviewPlaying(false); }, true},
    };

    processor.setPreviewPlaying(true);
    juce::Random random(3);
    int checked = 0;
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        // A few blocks on, then until notes sound, so changes fall at different moments of the notes.
        runBlocks(random.nextInt(8));
        for (int guard = 0; host.total() == 0 && guard < 1000; ++guard)
            run();
        ASSERT_GT(host.total(), 0);

        const auto before = pattern();
        const auto held = host.held;
        change.apply();
        const bool replaced = change.endsNotes || !samePattern(before, pattern());
        const auto offs = run();
        if (!replaced)
            continue;
        ++checked;
        for (int n = 0; n < 128; ++n)
            EXPECT_GE(offs[static_cast<size_t>(n)], held[static_cast<size_t>(n)]) << "note " << n;
    }
    EXPECT_GE(checked, 14);
}

// The issue's own case and more: a long run of pattern changes at odd moments during playback, then a
// pattern with one short note. The engine falls silent after that note's release, and once the preview
// stops the host holds no note at all.
TEST_F(PreviewNotesFixture, AfterAnySequenceOfChangesEveryNoteEndsAndTheEngineFallsSilent)
{
    processor.setPreviewPlaying(true);
    juce::Random random(17);
    for (int press = 0; press < 20; ++press)
    {
        runBlocks(1 + random.nextInt(60));
        processor.generateNew();
    }
    for (int k = 0; k < 12; ++k)
    {
        runBlocks(1 + random.nextInt(40));
        choose("key", static_cast<float>((k * 5) % 12));
    }
    for (const int type : {0, 7, 5, 2})
    {
        runBlocks(1 + random.nextInt(40));
        choose("type", static_cast<float>(type));
    }
    runBlocks(1 + random.nextInt(40));

    // Short release, no echo or reverb, so silence comes soon after the one note.
    processor.setParameterPlain("release", 0.05f);
    processor.setParameterPlain("space", 0.0f);
    processor.setParameterPlain("echo", 0.0f);
    for (int slot = 1; slot < hx::kNumSlots; ++slot)
        processor.clearMemory(slot);
    processor.setMemory(0, {{0.0, 0.25, 60, 0.8f}});
    processor.setChainEnabled(true);

    // One loop of 16 beats at 120 bpm is 8 s; from 2 s on it must be silent.
    const int blocksPerLoop = static_cast<int>(8.0 * kRate / kBlock);
    float loudest = 0.0f, tail = 0.0f;
    for (int block = 0; block < blocksPerLoop - 2; ++block)
    {
        run();
        auto& loudestHere = block < blocksPerLoop / 4 ? loudest : tail;
        loudestHere = juce::jmax(loudestHere, peak);
    }
    EXPECT_GT(loudest, 0.01f) << "the one note sounds";
    EXPECT_LT(tail, 1e-4f) << "nothing else does";
    EXPECT_EQ(processor.getEngine().activeVoiceCount(), 0);

    processor.setPreviewPlaying(false);
    run();
    EXPECT_EQ(host.total(), 0) << "every note-on sent has had its note-off";
}

// A design writes its parameters, and their update publishes the same pattern once more: that is no
// replacement, and the notes sounding play on.
TEST_F(PreviewNotesFixture, TheSamePatternPublishedAgainCutsNothing)
{
    processor.setPreviewPlaying(true);
    for (int guard = 0; host.total() == 0 && guard < 1000; ++guard)
        run();
    ASSERT_GT(host.total(), 0);
    const auto held = host.held;
    processor.publishPattern();
    processor.handleAsyncUpdate();
    const auto offs = run();
    for (int n = 0; n < 128; ++n)
    {
        if (held[static_cast<size_t>(n)] > 0)
        {
            EXPECT_EQ(offs[static_cast<size_t>(n)], 0) << "note " << n;
        }
    }
}
