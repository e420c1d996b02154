// The audio path under stress: no heap allocation in render, and finite output below the clipper's
// ceiling for every sound type at extreme settings.

#include "FusionEngineTestSupport.h"

#include "Styles.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace nztest;

namespace
{
// Builds harsh patches, sample slots and MIDI schedules and drives the engine with them in two
// ways. Most tests go through Player, which queues events, renders block by block and records what
// is then measured. The two allocation tests call the engine directly, so that only render runs
// while the guard counts. Random values come from generators with fixed seeds, so a failing case
// repeats exactly as long as the order of draws stays the same.
hx::SynthParams extremeParams(int type, int which, std::mt19937& random)
{
    hx::SynthParams p;
    const int lastStyle = hx::styleNames().size() - 1;
    if (which == 0) // every parameter at its minimum
    {
        p = {};
        p.bpm = 40.0f;
        p.morphX = p.morphY = p.position = p.movement = p.texture = p.grainSize = p.spray = 0.0f;
        p.tone = p.resonance = p.envAmount = p.drive = p.sustain = p.detune = p.width = p.gate = 0.0f;
        p.space = p.echo = p.crush = p.sub = 0.0f;
        p.attack = 0.001f;
        p.decay = 0.01f;
        p.release = 0.01f;
        p.unison = 1;
        p.octave = -3;
        p.rate = 0;
        p.fusion = 0;
        p.tilt = -1.0f;
        p.volume = -30.0f;
        p.style = 0;
        p.gatePattern = 0;
    }
    else if (which == 1) // every parameter at its maximum
    {
        p.bpm = 220.0f;
        p.morphX = p.morphY = p.position = p.movement = p.texture = p.grainSize = p.spray = 1.0f;
        p.tone = p.resonance = p.envAmount = p.drive = p.sustain = p.detune = p.width = p.gate = 1.0f;
        p.space = p.echo = p.crush = p.sub = 1.0f;
        p.attack = 5.0f;
        p.decay = 5.0f;
        p.release = 8.0f;
        p.unison = 7;
        p.octave = 2;
        p.rate = 8;
        p.fusion = 2;
        p.tilt = 1.0f;
        p.volume = 6.0f;
        p.style = lastStyle;
        p.gatePattern = 0xFFFF;
    }
    else // anywhere in range
    {
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        p.bpm = 40.0f + 180.0f * u(random);
        // Each field takes its own draw, so adding or moving one here shifts every later random
        // value, in this patch and in those that follow from the same generator.
        for (float* f : {&p.morphX, &p.morphY, &p.position, &p.movement, &p.texture, &p.grainSize, &p.spray,
                         &p.tone, &p.resonance, &p.envAmount, &p.drive, &p.sustain, &p.detune, &p.width,
                         &p.gate, &p.space, &p.echo, &p.crush, &p.sub})
            *f = u(random);
        p.attack = 0.001f + 0.3f * u(random);
        p.decay = 0.01f + 5.0f * u(random);
        p.release = 0.01f + 2.0f * u(random);
        p.unison = 1 + static_cast<int>(random() % 7);
        // The remainder is cast to int before the sum because the generator returns an unsigned
        // type, in which -3 plus a small number would wrap. Remainders 0 to 5 give octaves -3 to
        // 2.
        p.octave = -3 + static_cast<int>(random() % 6);
        p.rate = static_cast<int>(random() % 9);
        p.fusion = static_cast<int>(random() % 3);
        p.tilt = 2.0f * u(random) - 1.0f;
        p.volume = -30.0f + 36.0f * u(random);
        p.style = static_cast<int>(random() % static_cast<unsigned>(lastStyle + 1));
        p.gatePattern = static_cast<std::uint16_t>(random());
    }
    // Set after the branches, since the minimum case resets the whole struct.
    p.type = type;
    return p;
}

hx::SampleSlots fourSamples(double sampleRate)
{
    // Two slots keep 44100 and 96000 whatever rate is passed in, so the engine also meets samples
    // recorded at another rate than its own.
    return {makeToneSample(110.0, sampleRate, 0.5, 0.5f), makeToneSample(523.0, 44100.0, 0.2),
            makeToneSample(61.0, 96000.0, 1.0, 0.9f), makeToneSample(2000.0, sampleRate, 0.01)};
}

// Chords across the keyboard, a wheel sweep, the pedal and a late release, all within one second.
void scheduleStress(Player& player)
{
    // 37 shares no factor with 128, so the fourteen notes are all different: i = 3 plays note 111
    // at sample 2100 with velocity 33. The added 1 keeps velocity off zero, which MIDI reads as a
    // note-off.
    for (int i = 0; i < 14; ++i)
        player.noteOn(i * 700, (i * 37) % 128, 1 + (i * 53) % 127);
    player.at(3000, juce::MidiMessage::pitchWheel(1, 16383));
    player.controller(4000, 1, 127);
    // The pedal is down from 5000 to 22000 and the note-offs fall between 12000 and 15900, so the
    // held notes are all let go together when it lifts.
    player.controller(5000, 64, 127);
    for (int i = 0; i < 14; ++i)
        player.noteOff(12000 + i * 300, (i * 37) % 128);
    player.at(20000, juce::MidiMessage::pitchWheel(1, 0));
    player.controller(22000, 64, 0);
    // The lowest and highest notes start on the same sample and get no note-off, so they are still
    // held when a 30000-sample recording ends.
    player.noteOn(26000, 127, 127);
    player.noteOn(26000, 0, 127);
}
} // namespace

TEST(FusionEngineSafety, ExtremeSettingsStayFiniteAndBelowTheCeiling)
{
    std::mt19937 random(7);
    for (int type = 0; type <= 12; ++type)
    {
        // Case 3 is a second random patch, drawn after case 2. Its blocks of 100 samples do not
        // divide evenly into 64-sample sub-blocks, while 256 does.
        for (int which = 0; which < 4; ++which)
        {
            Player player(48000.0, which == 3 ? 100 : 256);
            player.params = extremeParams(type, std::min(which, 2), random);
            player.clock.bpm = player.params.bpm;
            player.clock.playing = which == 2;
            player.clock.ppqPosition = -3.7; // a host in pre-roll
            // The minimum case goes without these samples, so playing with no sample loaded is
            // covered too.
            if (which != 0)
                player.engine.samples = fourSamples(48000.0);
            scheduleStress(player);
            const auto out = player.record(30000);
            bool finite = true;
            float loudest = 0.0f;
            for (const auto* channel : {&out.left, &out.right})
                for (const float x : *channel)
                {
                    finite &= std::isfinite(x);
                    // std::max keeps its first argument when the second is NaN, so a NaN would
                    // never show in the peak. That is why finiteness is tracked separately.
                    loudest = std::max(loudest, std::abs(x));
                }
            EXPECT_TRUE(finite) << "type " << type << " case " << which;
            EXPECT_LE(loudest, hx::OutputStage::kCeiling) << "type " << type << " case " << which;
        }
    }
}

TEST(FusionEngineSafety, OddClocksAndRatesStayFinite)
{
    for (const double bpm : {0.0, 1.0, 999.0, -50.0})
        for (const double rate : {8000.0, 192000.0})
        {
            Player player(rate, 512);
            std::mt19937 random(1);
            player.params = extremeParams(2, 1, random);
            // Only the clock gets the odd tempo; the patch keeps its own 220. Zero and negative
            // values matter wherever a beat length is worked out by division.
            player.clock.bpm = bpm;
            player.engine.samples = fourSamples(rate);
            player.noteOn(0, 60);
            player.noteOn(0, 100);
            // A quarter of a second at either rate: 2000 samples at 8000 Hz, 48000 at 192000 Hz.
            const auto out = player.record(static_cast<int>(rate / 4));
            for (const float x : out.left)
                ASSERT_TRUE(std::isfinite(x) && std::abs(x) <= 1.0f) << bpm << " " << rate;
        }
}

TEST(FusionEngineSafety, ABrokenSampleNeitherReachesTheOutputNorSilencesLaterNotes)
{
    // The copy is damaged after analysis, so its other analysed data still comes from the intact
    // tone and only the raw audio is bad.
    auto broken = std::make_shared<hx::AnalyzedSample>(*makeToneSample(220.0, 48000.0, 0.5));
    // NaN lands on samples 0, 14, 28 and infinity on 7, 21, 35, so both kinds turn up throughout
    // the sample.
    for (size_t i = 0; i < broken->audio.size(); i += 7)
        broken->audio[i] = (i / 7) % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                            : std::numeric_limits<float>::infinity();
    Player player;
    player.params.texture = 1.0f;
    player.params.echo = 0.5f;
    player.params.space = 0.5f;
    player.engine.samples[0] = broken;
    player.noteOn(0, 57);
    player.noteOff(player.seconds(0.3), 57);
    const auto poisoned = player.record(player.seconds(0.6));
    for (const float x : poisoned.left)
        ASSERT_TRUE(std::isfinite(x));

    // With a sound sample back, a new note is heard through the same echo and reverb.
    player.engine.samples[0] = makeToneSample(220.0, 48000.0, 0.5);
    // The same player must carry on here: a new one would start with empty echo and reverb and
    // prove nothing about what the bad sample left behind.
    player.noteOn(player.now, 57);
    const auto later = player.record(player.seconds(0.3));
    EXPECT_GT(peak(later.left, player.seconds(0.1), later.size()), 0.01f);
}

TEST(FusionEngineSafety, RenderAllocatesNothing)
{
    hx::FusionEngine engine;
    engine.prepare(48000.0, 256);
    engine.samples = fourSamples(48000.0);
    juce::AudioBuffer<float> buffer(2, 256);
    hx::ClockInfo clock;
    clock.playing = true;

    // Every kind of event, prepared before the guard: notes of both kinds, wheels, pedal, 120 and 123,
    // and a long system message.
    std::vector<juce::MidiBuffer> blocks(24);
    for (int i = 0; i < 12; ++i)
        addNoteOn(blocks[0], 40 + 3 * i, 100, i * 10);
    blocks[1].addEvent(juce::MidiMessage::pitchWheel(1, 12000), 5);
    addController(blocks[1], 1, 90, 6);
    addController(blocks[2], 64, 127, 0);
    // The pedal went down one block earlier, so this release is held back until block 4 lifts it.
    addNoteOff(blocks[3], 40, 0);
    addController(blocks[4], 64, 0, 0);
    const juce::uint8 sysex[40] = {};
    blocks[5].addEvent(juce::MidiMessage::createSysExMessage(sysex, 40), 3);
    addController(blocks[8], 123, 0, 0);
    for (int i = 0; i < 12; ++i)
        addNoteOn(blocks[10], 50 + i, 120, i * 20);
    addController(blocks[14], 120, 0, 0);

    auto params = plainPatch();
    params.unison = 7;
    params.texture = 0.6f;
    params.movement = 0.6f;
    params.gate = 0.5f;
    params.crush = 0.3f;
    params.echo = 0.4f;
    params.space = 0.5f;

    // Everything that allocates, from the engine's prepare to the filled MIDI buffers, has to come
    // before this line.
    AllocationGuard guard;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        // The first ten blocks stay on type 1, then the type changes with every block, even under
        // sounding notes: block 10 gives 8, block 13 gives 11, block 14 gives 12.
        params.type = i < 10 ? 1 : 8 + static_cast<int>(i % 5);
        params.tilt = static_cast<float>(i) / 24.0f;
        engine.render(buffer, blocks[i], params, clock);
        clock.ppqPosition += 0.01;
    }
    EXPECT_EQ(guard.count(), 0u);
}

TEST(FusionEngineSafety, CrowdedBlocksAndLongSystemMessagesAllocateNothing)
{
    hx::FusionEngine engine;
    engine.prepare(48000.0, 256);
    engine.samples = fourSamples(48000.0);
    juce::AudioBuffer<float> buffer(2, 256);
    hx::ClockInfo clock;
    clock.playing = true;

    // 2000 events in one block (notes, releases, controllers, bends), then system messages from a few
    // bytes to 60 000, all prepared before the guard.
    std::vector<juce::MidiBuffer> blocks(3);
    for (int i = 0; i < 500; ++i)
    {
        // The different multipliers scatter the four kinds of event over the block, and each
        // remainder of 256 keeps the position inside it.
        addNoteOn(blocks[0], 24 + i % 96, 1 + i % 127, i % 256);
        addNoteOff(blocks[0], 24 + (i + 48) % 96, (i * 3) % 256);
        // The number runs through all 128 controllers, so the pedal (64) and the channel mode
        // messages from 120 up arrive amid the notes.
        addController(blocks[0], i % 128, i % 128, (i * 5) % 256);
        blocks[0].addEvent(juce::MidiMessage::pitchWheel(1, (i * 32) % 16384), (i * 7) % 256);
    }
    for (const int length : {9, 200, 4000, 60000})
    {
        // Data bytes inside a system message must stay below 0x80, as 0x22 does.
        std::vector<juce::uint8> body(static_cast<size_t>(length), 0x22);
        blocks[1].addEvent(juce::MidiMessage::createSysExMessage(body.data(), length), length % 256);
    }
    addNoteOn(blocks[2], 60, 100, 0);

    auto params = plainPatch();
    params.unison = 7;
    AllocationGuard guard;
    for (auto& block : blocks)
        engine.render(buffer, block, params, clock);
    EXPECT_EQ(guard.count(), 0u);
}

TEST(FusionEngineSafety, ANotANumberForOneBlockLeavesNoTrace)
{
    // Every float parameter in turn is NaN for one block while a note sounds with echo and reverb on;
    // afterwards the next note must sound as it does without the bad block, and end.
    const auto run = [](const hx::ParamSpec* bad)
    {
        Player player(48000.0, 256);
        player.params.echo = 0.3f;
        player.params.space = 0.4f;
        player.params.crush = 0.2f;
        player.params.gate = 0.3f;
        player.params.release = 0.1f;
        player.noteOn(0, 60);
        // Sixteen whole blocks, so the NaN that follows fills exactly one render call.
        player.run(4096);
        if (bad != nullptr)
        {
            const auto good = player.params;
            // The table entry holds a pointer to a member of SynthParams, so one line can spoil
            // whichever float the entry describes.
            player.params.*bad->real = std::numeric_limits<float>::quiet_NaN();
            player.run(256);
            player.params = good;
        }
        else
        {
            // The reference spends the same 256 samples, which keeps the later notes at equal
            // positions in both runs.
            player.run(256);
        }
        player.noteOff(player.now, 60);
        player.noteOn(player.now + 4800, 64);
        player.noteOff(player.now + 24000, 64);
        player.run(4800);
        // Recording starts as note 64 does and stops at its note-off: 4800 + 19200 = 24000. The
        // 4800 samples before it give note 60 its 0.1 s release.
        const auto later = player.record(19200);
        player.run(player.seconds(8.0)); // release, echo and reverb die away
        const auto end = player.record(4800);
        return std::array<double, 2>{rms(later.left, 0, later.size()), peak(end.left, 0, end.size())};
    };

    const auto reference = run(nullptr);
    // A silent reference would let silent runs pass the comparison below.
    ASSERT_GT(reference[0], 0.01);
    for (const auto& spec : hx::parameterTable())
    {
        // Entries without a float member have nothing to set to NaN, and following the null member
        // pointer would be undefined.
        if (spec.real == nullptr)
            continue;
        const auto heard = run(&spec);
        EXPECT_TRUE(std::isfinite(heard[0])) << spec.id;
        EXPECT_NEAR(heard[0], reference[0], 0.3 * reference[0])
            << spec.id << ": the next note sounds changed";
        EXPECT_LT(heard[1], 1e-3) << spec.id << ": the sound never ends";
    }
}
