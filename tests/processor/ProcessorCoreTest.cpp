#include "PluginProcessor.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!present)
            return {};
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setIsPlaying(playing);
        return info;
    }
    bool present = true;
    double bpm = 128.0;
    double ppq = 0.0;
    bool playing = false;
};

struct Sent
{
    int sample;
    juce::MidiMessage message;
};

struct ProcessorFixture : ::testing::Test
{
    ProcessorFixture()
    {
        processor.prepareToPlay(kRate, kBlock);
        buffer.setSize(2, kBlock);
        midi.ensureSize(8192);
    }

    // Runs one block with the given incoming MIDI; returns what the host received.
    std::vector<Sent> run(std::initializer_list<Sent> incoming = {})
    {
        midi.clear();
        for (const auto& s : incoming)
            midi.addEvent(s.message, s.sample);
        buffer.clear();
        processor.processBlock(buffer, midi);
        std::vector<Sent> out;
        for (const auto m : midi)
            out.push_back({m.samplePosition, m.getMessage()});
        return out;
    }

    // Plays a pattern through the chain of memories so it reaches the audio thread as the plug-in's would.
    void playPattern(std::vector<hx::NoteEvent> events)
    {
        for (int slot = 1; slot < hx::kNumSlots; ++slot)
            processor.clearMemory(slot);
        processor.setMemory(0, std::move(events));
        processor.setChainEnabled(true);
        processor.publishPattern();
        processor.setParameterPlain("sync", 0.0f);
        processor.setParameterPlain("bpm", 120.0f);
        processor.setPreviewPlaying(true);
    }

    HalvexAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace

TEST(KeySnap, EarlierCandidateWinsTiesAndResultsAreClamped)
{
    struct Case
    {
        int note, key, scale, expected;
    };
    const Case cases[] = {
        {61, 9, 0, 60},   // A minor: steps 3 and 5 tie, 3 wins
        {59, 0, 0, 60},   // C minor: step 0 an octave up beats step 10
        {127, 8, 0, 127}, // G# minor: 128 is clamped
        {69, 9, 0, 69},   // on the key
        {70, 9, 1, 69},   // A major: pc 1, steps 0 and 2 tie, 0 wins
        {66, 0, 2, 65},   // C minor pent: pc 6, 5 and 7 tie, 5 wins
        {0, 11, 0, 0},    // B minor: -1 is clamped, no downward candidates
    };
    for (const auto& c : cases)
        EXPECT_EQ(hx::snapNoteToScale(c.note, c.key, c.scale), c.expected) << c.note << " key " << c.key;
}

TEST_F(ProcessorFixture, FixedFactsOfThePluginInterface)
{
    EXPECT_EQ(processor.getName(), "Nimbel Zentrel");
    EXPECT_EQ(processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 3.0);
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_TRUE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_EQ(processor.getNumPrograms(), 1);

    juce::AudioProcessor::BusesLayout stereo, mono, none;
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    EXPECT_TRUE(processor.isBusesLayoutSupported(stereo));
    EXPECT_FALSE(processor.isBusesLayoutSupported(mono));
    EXPECT_FALSE(processor.isBusesLayoutSupported(none));
}

TEST_F(ProcessorFixture, IncomingMidiIsSnappedAndNeverPassedThrough)
{
    processor.setParameterPlain("key", 9.0f);
    processor.setParameterPlain("scale", 0.0f);
    const auto out = run({{0, juce::MidiMessage::noteOn(1, 61, 0.8f)}});
    EXPECT_TRUE(out.empty()) << "the host must not get its own notes back";
}

TEST_F(ProcessorFixture, ReleaseFollowsTheNoteActuallyStartedAfterAScaleChange)
{
    // Started snapped in A minor (61 sounds as 60), released after switching to Chromatic: the
    // note-off must reach 60, or the held note would keep sounding.
    processor.setParameterPlain("type", 1.0f);
    processor.setParameterPlain("key", 9.0f);
    processor.setParameterPlain("scale", 0.0f);
    processor.setParameterPlain("sustain", 1.0f);
    processor.setParameterPlain("release", 0.05f);
    processor.setParameterPlain("space", 0.0f);
    processor.setParameterPlain("echo", 0.0f);
    run({{0, juce::MidiMessage::noteOn(1, 61, 0.9f)}});
    float heldPeak = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        run();
        heldPeak = std::max(heldPeak, buffer.getMagnitude(0, kBlock));
    }
    ASSERT_GT(heldPeak, 0.01f) << "the held note sounds";

    processor.setParameterPlain("scale", 4.0f);
    run({{0, juce::MidiMessage::noteOff(1, 61)}});
    for (int i = 0; i < static_cast<int>(kRate / kBlock); ++i) // one second
        run();
    EXPECT_LT(buffer.getMagnitude(0, kBlock), 1.0e-4f);
}

TEST_F(ProcessorFixture, HostTempoIsUsedOnlyWhenSyncedAndAboveOne)
{
    FakePlayHead head;
    processor.setPlayHead(&head);

    head.bpm = 128.0;
    run();
    EXPECT_FLOAT_EQ(processor.getEffectiveBpm(), 128.0f);
    EXPECT_TRUE(processor.isHostSynced());

    head.bpm = 1.0;
    processor.setParameterPlain("bpm", 97.0f);
    run();
    EXPECT_NEAR(processor.getEffectiveBpm(), 97.0f, 0.05f);
    EXPECT_FALSE(processor.isHostSynced());

    head.bpm = 140.0;
    processor.setParameterPlain("sync", 0.0f);
    run();
    EXPECT_NEAR(processor.getEffectiveBpm(), 97.0f, 0.05f);

    // Without a play head, or with one that has never reported a position, nothing syncs. (A block
    // without a report after earlier ones carries the last report on, as LV2 hosts expect.)
    head.present = false;
    processor.setParameterPlain("sync", 1.0f);
    processor.setPlayHead(nullptr);
    run();
    EXPECT_FALSE(processor.isHostSynced());
    processor.setPlayHead(&head);
    run();
    EXPECT_FALSE(processor.isHostSynced());
    processor.setPlayHead(nullptr);
}

TEST_F(ProcessorFixture, PreviewNoteRepeatsEveryLoopAndCrossesTheLoopEnd)
{
    // One note at beat 0 and one that ends past the 16-beat loop end.
    playPattern({{0.0, 1.0, 60, 0.8f}, {15.5, 1.0, 64, 0.5f}});

    const double beatsPerBlock = 120.0 / 60.0 / kRate * kBlock;
    double beat = 0.0;
    std::vector<double> onsOf60, offsOf64;
    for (int block = 0; block < static_cast<int>(40.0 / beatsPerBlock); ++block)
    {
        for (const auto& s : run())
        {
            const double t = beat + s.sample * beatsPerBlock / kBlock;
            if (s.message.isNoteOn() && s.message.getNoteNumber() == 60)
                onsOf60.push_back(t);
            if (s.message.isNoteOff() && s.message.getNoteNumber() == 64)
                offsOf64.push_back(t);
        }
        beat += beatsPerBlock;
    }
    ASSERT_EQ(onsOf60.size(), 3u);
    EXPECT_NEAR(onsOf60[0], 0.0, 1e-9);
    EXPECT_NEAR(onsOf60[1], 16.0, beatsPerBlock / kBlock);
    EXPECT_NEAR(onsOf60[2], 32.0, beatsPerBlock / kBlock);
    // The note from 15.5 is released at 16.5 and 32.5, in the next cycles (and at 0.5 through the
    // origin before the first cycle, which is harmless).
    ASSERT_EQ(offsOf64.size(), 3u);
    EXPECT_NEAR(offsOf64[0], 0.5, beatsPerBlock / kBlock);
    EXPECT_NEAR(offsOf64[1], 16.5, beatsPerBlock / kBlock);
    EXPECT_NEAR(offsOf64[2], 32.5, beatsPerBlock / kBlock);
}

TEST_F(ProcessorFixture, TinyVelocityRoundsToANoteOnWithVelocityZero)
{
    playPattern({{0.0, 1.0, 60, 0.002f}});
    const auto out = run();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message.getRawData()[0], 0x90);
    EXPECT_EQ(out[0].message.getRawData()[2], 0);
}

TEST_F(ProcessorFixture, NoteOffsOfABlockComeBeforeItsNoteOns)
{
    // Two notes: one ends exactly where the next starts, on the same sample.
    playPattern({{0.0, 1.0, 60, 0.8f}, {1.0, 1.0, 60, 0.8f}});
    const double beatsPerBlock = 120.0 / 60.0 / kRate * kBlock;
    for (int block = 0; block < static_cast<int>(1.0 / beatsPerBlock); ++block)
        run();
    const auto out = run();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].message.isNoteOff());
    EXPECT_TRUE(out[1].message.isNoteOn());
    EXPECT_EQ(out[0].sample, out[1].sample);
}

TEST_F(ProcessorFixture, StoppingThePreviewEndsItsNotesAndSendsAllNotesOffOnce)
{
    playPattern({{0.0, 4.0, 60, 0.8f}});
    run();
    processor.setPreviewPlaying(false);
    const auto out = run();
    ASSERT_EQ(out.size(), 2u);
    // The sounding note gets its own note-off, for hosts that pair notes rather than honour All Notes Off.
    EXPECT_EQ(out[0].sample, 0);
    EXPECT_TRUE(out[0].message.isNoteOff());
    EXPECT_EQ(out[0].message.getNoteNumber(), 60);
    EXPECT_EQ(out[1].sample, 0);
    EXPECT_TRUE(out[1].message.isControllerOfType(123));
    EXPECT_EQ(out[1].message.getChannel(), 1);
    EXPECT_TRUE(run().empty());
}

TEST_F(ProcessorFixture, ExtraOutputChannelsAreSilent)
{
    juce::AudioBuffer<float> wide(4, kBlock);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill(wide.getWritePointer(ch), 0.5f, kBlock);
    midi.clear();
    processor.processBlock(wide, midi);
    EXPECT_EQ(wide.getMagnitude(2, 0, kBlock), 0.0f);
    EXPECT_EQ(wide.getMagnitude(3, 0, kBlock), 0.0f);
}

TEST_F(ProcessorFixture, AudioCallbackAllocatesNothing)
{
    playPattern({{0.0, 0.25, 60, 0.8f}, {0.5, 0.25, 67, 0.8f}, {1.0, 0.25, 72, 0.8f}});
    FakePlayHead head;
    head.playing = true;
    processor.setPlayHead(&head);
    run(); // first block picks up the pending data

    std::size_t allocations = 0;
    for (int block = 0; block < 400; ++block)
    {
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(1, 48 + block % 24, 0.7f), block % kBlock);
        midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (block + 12) % 24), (block * 7) % kBlock);
        midi.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + block), 3);
        if (block == 200)
            processor.setPreviewPlaying(false);
        if (block == 300)
            processor.setPreviewPlaying(true);
        head.ppq += 120.0 / 60.0 / kRate * kBlock;
        buffer.clear();
        nztest::AllocationGuard guard;
        processor.processBlock(buffer, midi);
        allocations += guard.count();
    }
    EXPECT_EQ(allocations, 0u);
    processor.setPlayHead(nullptr);
}

TEST_F(ProcessorFixture, KeepAlivePoolReleasesSamplesNobodyHolds)
{
    // Swept by the processor's own timer, or by an open editor's tick, which carries that job and
    // sweeps once the last sweep is kPoolSweepMs old.
    struct Case
    {
        const char* what;
        std::function<void()> sweep;
        int dueAfterMs;
    };
    const std::vector<Case> cases{
        {"own timer", [&] { processor.timerCallback(); }, 0},
        {"editor's tick", [&] { processor.ownerTick(); }, HalvexAudioProcessor::kPoolSweepMs + 50}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto held = std::make_shared<const int>(1);
        // An aliasing pointer shares the owner count without needing a real sample; it never reaches
        // the audio thread, which would read it.
        processor.installSlot(0, std::shared_ptr<const hx::AnalyzedSample>(
                                     held, reinterpret_cast<const hx::AnalyzedSample*>(held.get())));
        processor.installSlot(0, nullptr);
        EXPECT_EQ(processor.getKeptSampleCount(), 1u) << "an empty slot adds nothing to the pool";
        c.sweep();
        EXPECT_EQ(processor.getKeptSampleCount(), 1u) << "a sample someone still holds stays";
        held.reset();
        juce::Thread::sleep(c.dueAfterMs);
        c.sweep();
        EXPECT_EQ(processor.getKeptSampleCount(), 0u);
    }
}

// The parameter tree flushes on a timer of its own that an open editor's ticks keep pushing back:
// the ticks must flush it themselves.
TEST_F(ProcessorFixture, AnEditorsTickFlushesTheParameterTree)
{
    auto* param = processor.parameters.getParameter("energy");
    ASSERT_NE(param, nullptr);
    const auto stored = [&]
    {
        return static_cast<float>(
            processor.parameters.state.getChildWithProperty("id", "energy").getProperty("value"));
    };
    // At rest the tree flushes every 500 ms; the ticks keep that pace. No message loop runs here, so
    // nothing but the ticks can flush it.
    for (int i = 0; i < 30; ++i)
    {
        processor.ownerTick();
        juce::Thread::sleep(33);
    }
    const float target = stored() < 0.5f ? 0.8f : 0.2f;
    param->setValueNotifyingHost(param->convertTo0to1(target));
    ASSERT_NE(stored(), target) << "flushed before any tick";
    const auto changed = juce::Time::getMillisecondCounterHiRes();
    while (stored() != target && juce::Time::getMillisecondCounterHiRes() - changed < 2000.0)
    {
        processor.ownerTick();
        juce::Thread::sleep(33);
    }
    EXPECT_FLOAT_EQ(stored(), target) << "not flushed within four of the tree's own periods";
}
