// A block in which nothing can sound skips the engine's sub-block loop. Two engines play the same long
// script, one of them always through the whole loop: every block must give the same bytes and leave the
// same published blend and scan values, through notes, a long echo and reverb tail, a long rest with the
// gate, crusher, fast motion, a running and a stopped host clock, tempo changes, settings moved, new slot
// samples, and the first note after it all; blocks of 1 to 4096 samples at three sample rates.

#include "FusionEngineTestSupport.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
using namespace nztest;

struct RateCase
{
    double sampleRate;
    std::vector<int> blockSizes; // played in turn
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz";
}

const RateCase kRates[] = {
    {44100.0, {37, 64, 1, 100, 4096, 256}},
    {48000.0, {256, 100, 4096, 37, 1, 64, 3}},
    {96000.0, {4096, 1, 37, 512, 100, 64}},
};

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

struct Twins
{
    explicit Twins(double rate) : sampleRate(rate)
    {
        full.allowRestBlocks(false);
        for (auto* e : {&resting, &full})
        {
            e->prepare(sampleRate, 512);
            e->samples = {makeToneSample(110.0, rate, 0.5, 0.5f), makeToneSample(523.0, rate, 0.3),
                          makeToneSample(61.0, rate, 1.0, 0.9f), makeToneSample(2000.0, rate, 0.2)};
        }
        params = plainPatch();
        params.movement = 1.0f;
        params.rate = 8; // a third of a beat, the fastest cycle
        params.texture = 0.4f;
        params.release = 0.3f;
        params.echo = 0.6f;
        params.space = 0.8f;
        params.gate = 0.6f;
        params.gatePattern = 0xB6DB;
        params.crush = 0.4f;
        params.volume = -6.0f;
        clock.bpm = 120.0;
        clock.playing = true;
    }

    int seconds(double s) const { return static_cast<int>(s * sampleRate); }

    // Plays numSamples in blocks of the given sizes in turn, comparing after every block. `midiAt`
    // fills the block's MIDI from the absolute time of its first sample and its length.
    void play(int numSamples, const std::vector<int>& sizes,
              const std::function<void(juce::MidiBuffer&, int, int)>& midiAt = {})
    {
        for (int done = 0; done < numSamples && !::testing::Test::HasFatalFailure();)
        {
            const int n = std::min(sizes[turn++ % sizes.size()], numSamples - done);
            block(n, midiAt);
            done += n;
        }
    }

    void block(int n, const std::function<void(juce::MidiBuffer&, int, int)>& midiAt)
    {
        juce::AudioBuffer<float> a(2, n), b(2, n);
        // Whatever the host left in its buffers is overwritten.
        for (int ch = 0; ch < 2; ++ch)
        {
            juce::FloatVectorOperations::fill(a.getWritePointer(ch), 0.25f, n);
            juce::FloatVectorOperations::fill(b.getWritePointer(ch), -3.0f, n);
        }
        juce::MidiBuffer midi;
        if (midiAt)
            midiAt(midi, now, n);
        {
            AllocationGuard guard;
            resting.render(a, midi, params, clock);
            full.render(b, midi, params, clock);
            allocations += guard.count();
        }
        restedBlocks += resting.restedLastBlock() ? 1 : 0;
        restedWhileTailsRang += resting.restedLastBlock() && !resting.effectsIdle() ? 1 : 0;
        restedWithGate += resting.restedLastBlock() && params.gate > 0.0f ? 1 : 0;
        ASSERT_FALSE(full.restedLastBlock());
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * (size_t)n), 0)
                << "channel " << ch << ", block of " << n << " at sample " << now;
        ASSERT_TRUE(sameBits(resting.blendX.load(), full.blendX.load())) << "at sample " << now;
        ASSERT_TRUE(sameBits(resting.blendY.load(), full.blendY.load())) << "at sample " << now;
        ASSERT_TRUE(sameBits(resting.scanPosition.load(), full.scanPosition.load())) << "at sample " << now;
        for (int i = 0; i < n; ++i)
            loudest = std::max(loudest, std::abs(a.getReadPointer(0)[i]));
        if (clock.playing)
            clock.ppqPosition += n * clock.bpm / 60.0 / sampleRate;
        now += n;
    }

    double sampleRate;
    hx::FusionEngine resting, full;
    hx::SynthParams params;
    hx::ClockInfo clock;
    int now = 0;
    size_t turn = 0;
    float loudest = 0.0f; // since the last reset
    int restedBlocks = 0, restedWhileTailsRang = 0, restedWithGate = 0;
    size_t allocations = 0;
};

// Events at absolute times, handed to the block that holds them.
std::function<void(juce::MidiBuffer&, int, int)> events(std::vector<std::pair<int, juce::MidiMessage>> list)
{
    return [list](juce::MidiBuffer& midi, int start, int n)
    {
        for (const auto& [time, message] : list)
            if (time >= start && time < start + n)
                midi.addEvent(message, time - start);
    };
}

class FusionEngineRestBlock : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(FusionEngineRestBlock, RestingBlocksGiveTheSameBitsAsTheWholeLoop)
{
    const auto& sizes = GetParam().blockSizes;
    Twins t(GetParam().sampleRate);

    // A chord, released into the tails.
    const int releaseAt = t.seconds(0.4);
    t.play(t.seconds(1.0), sizes,
           events({{0, juce::MidiMessage::noteOn(1, 48, (juce::uint8)110)},
                   {3, juce::MidiMessage::noteOn(1, 55, (juce::uint8)90)},
                   {releaseAt, juce::MidiMessage::noteOff(1, 48)},
                   {releaseAt + 7, juce::MidiMessage::noteOff(1, 55)}}));
    ASSERT_GT(t.loudest, 0.05f) << "the chord did not sound";
    t.loudest = 0.0f;
    // The tails ring out until the effects rest, the gate and crusher running and the host playing.
    for (int waited = 0; !t.resting.effectsIdle(); waited += t.seconds(1.0))
    {
        ASSERT_LT(waited, t.seconds(60.0)) << "the tails never came to rest";
        t.play(t.seconds(1.0), sizes);
    }
    ASSERT_TRUE(t.full.effectsIdle());
    t.loudest = 0.0f;
    ASSERT_GT(t.restedWhileTailsRang, 0) << "no block rested while the tails rang";

    // The long rest: the host stops (the engine's own clock runs on), restarts elsewhere at another
    // tempo, the gate is switched off and glides back to full gain, settings move, new slot samples
    // arrive, the mod wheel and pitch wheel move.
    t.play(t.seconds(2.0), sizes);
    t.clock.playing = false;
    t.play(t.seconds(2.0), sizes);
    t.clock.playing = true;
    t.clock.ppqPosition = 37.3;
    t.clock.bpm = 87.0;
    t.play(t.seconds(1.5), sizes);
    t.params.gate = 0.0f;
    t.play(t.seconds(1.0), sizes);
    t.params.morphX = 0.2f;
    t.params.position = 0.7f;
    t.params.tilt = -0.4f;
    t.params.volume = -14.0f; // the output level ramps at rest
    t.params.style = 3;
    t.params.rate = 6;
    t.play(t.seconds(0.5), sizes);
    t.params.crush = 0.0f;
    t.clock.bpm = 151.0;
    t.play(t.seconds(0.5), sizes);
    for (auto* e : {&t.resting, &t.full})
        e->samples = {makeToneSample(220.0, t.sampleRate, 0.4, 0.8f), nullptr,
                      makeToneSample(90.0, t.sampleRate, 0.6, 0.1f), nullptr};
    const int wheelsAt = t.now + t.seconds(0.3);
    t.play(t.seconds(1.0), sizes,
           events({{wheelsAt, juce::MidiMessage::controllerEvent(1, 1, 70)},
                   {wheelsAt + 11, juce::MidiMessage::pitchWheel(1, 12000)}}));
    t.clock.playing = false;
    t.params.crush = 0.3f;
    t.play(t.seconds(1.5), sizes);
    ASSERT_EQ(t.loudest, 0.0f) << "the rest was not silent";
    t.play(t.seconds(0.5), sizes);

    // Drum hits at the start of a block after a resting one: a hit picks its sample layer by the
    // weights the block before left.
    t.params.type = hx::kKick;
    int hitsAfterRest = 0;
    for (int hit = 0; hit < 4; ++hit)
    {
        const int at = t.now;
        hitsAfterRest += t.resting.restedLastBlock() ? 1 : 0;
        t.play(t.seconds(1.0 + 0.137 * hit), sizes,
               events({{at, juce::MidiMessage::noteOn(1, 36 + hit, (juce::uint8)100)},
                       {at + t.seconds(0.1), juce::MidiMessage::noteOff(1, 36 + hit)}}));
    }
    EXPECT_EQ(hitsAfterRest, 4) << "a drum hit met sounding voices, not a rest";
    t.params.type = 1;

    // The gate on for a while and off again glides back to full gain and settles; on once more, it
    // starts from exactly there, and the first tonal note after the rest (mid-block) meets it at once.
    t.params.gate = 0.5f;
    t.play(t.seconds(0.3), sizes);
    t.params.gate = 0.0f;
    t.play(t.seconds(0.4), sizes);
    t.params.gate = 0.35f;
    t.params.gatePattern = 0x0F0F;
    const int noteAt = t.now + t.seconds(0.002) + 5;
    t.play(t.seconds(2.0), sizes,
           events({{noteAt, juce::MidiMessage::noteOn(1, 60, (juce::uint8)100)},
                   {noteAt + t.seconds(0.5), juce::MidiMessage::noteOff(1, 60)}}));
    EXPECT_GT(t.loudest, 0.05f) << "the note after the rest did not sound";

    EXPECT_GT(t.restedBlocks, 100) << "the resting path was hardly taken";
    EXPECT_GT(t.restedWithGate, 10) << "no resting block ran the gate";
    EXPECT_EQ(t.allocations, 0u);
}

// The gate and crusher run on through long rests (their silent forms on the resting engine), and the
// first note after each meets their gain, hold phase and held values: mid-block, at a block's start,
// and with the gate deeper than full (where its full form must run).
TEST_P(FusionEngineRestBlock, TheFirstNoteAfterAGatedCrushedRestIsTheSame)
{
    const auto& sizes = GetParam().blockSizes;
    Twins t(GetParam().sampleRate);
    t.params.echo = 0.0f; // the tails sleep soon, so the rests are long
    t.params.space = 0.0f;
    struct Rest
    {
        float gate, crush;
        double seconds;
        int noteOffset; // samples into the block after the rest
    };
    const Rest rests[] = {
        {0.6f, 0.4f, 6.0, 29}, {0.5f, 0.25f, 5.5, 0}, {1.4f, 0.3f, 5.5, 3}, {0.8f, 0.9f, 6.5, 61}};
    int restedBefore = 0;
    for (const auto& r : rests)
    {
        SCOPED_TRACE(r.seconds);
        t.params.gate = r.gate;
        t.params.crush = r.crush;
        t.params.gatePattern = static_cast<std::uint16_t>(t.params.gatePattern * 5 + 3);
        restedBefore = t.restedBlocks;
        // The blocker's remainder fades for a few seconds; then the rest is exact silence.
        t.play(t.seconds(r.seconds - 1.0), sizes);
        t.loudest = 0.0f;
        t.play(t.seconds(1.0), sizes);
        ASSERT_GT(t.restedBlocks - restedBefore, 10) << "the rest was not taken";
        ASSERT_EQ(t.loudest, 0.0f) << "the rest did not end in silence";
        const int at = t.now + r.noteOffset;
        t.play(t.seconds(0.6), sizes,
               events({{at, juce::MidiMessage::noteOn(1, 57, (juce::uint8)100)},
                       {at + t.seconds(0.3), juce::MidiMessage::noteOff(1, 57)}}));
        ASSERT_GT(t.loudest, 0.05f) << "the note after the rest did not sound";
        // The release: the values the note left held meet the next rest.
        t.play(t.seconds(1.0), sizes);
        t.loudest = 0.0f;
    }
    EXPECT_EQ(t.allocations, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, FusionEngineRestBlock, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<RateCase>& param)
                         { return std::to_string(static_cast<int>(param.param.sampleRate)) + "Hz"; });
} // namespace
