// The block render as heard: sub-block splitting, motion, the step gate, crusher, echo and the output
// stage.

#include "FusionEngineTestSupport.h"

#include "Styles.h"

#include <gtest/gtest.h>

using namespace nztest;

TEST(FusionEngineRender, OneChannelOrEmptyBuffersStaySilent)
{
    hx::FusionEngine engine;
    engine.prepare(48000.0, 256);
    juce::MidiBuffer midi;
    addNoteOn(midi, 60, 100, 0);
    juce::AudioBuffer<float> mono(1, 256);
    mono.clear();
    mono.setSample(0, 10, 1.0f);
    engine.render(mono, midi, plainPatch(), {});
    EXPECT_EQ(mono.getMagnitude(0, 256), 0.0f);
    juce::AudioBuffer<float> empty(2, 0);
    engine.render(empty, midi, plainPatch(), {});

    // Extra channels are cleared; the note still plays in the first two.
    juce::AudioBuffer<float> four(4, 512);
    four.clear();
    four.setSample(3, 100, 1.0f);
    engine.render(four, midi, plainPatch(), {});
    EXPECT_GT(four.getMagnitude(0, 0, 512), 0.0f);
    EXPECT_EQ(four.getMagnitude(2, 0, 512), 0.0f);
    EXPECT_EQ(four.getMagnitude(3, 0, 512), 0.0f);
}

TEST(FusionEngineRender, EventsLateInABlockTakeEffectAtTheirSubBlock)
{
    hx::FusionEngine engine;
    engine.prepare(48000.0, 100);
    juce::MidiBuffer midi;
    addNoteOn(midi, 60, 100, 70);
    juce::AudioBuffer<float> buffer(2, 100);
    engine.render(buffer, midi, plainPatch(), {});
    EXPECT_EQ(buffer.getMagnitude(0, 0, 64), 0.0f);
    EXPECT_GT(buffer.getMagnitude(0, 64, 8), 0.0f);
    EXPECT_GT(buffer.getMagnitude(1, 64, 8), 0.0f);
}

TEST(FusionEngineRender, MotionCirclesThePadPointAndOnlyRaisesTheScan)
{
    Player still;
    still.params.morphX = 0.2f;
    still.params.morphY = 0.7f;
    still.params.position = 0.4f;
    still.run(5000);
    EXPECT_FLOAT_EQ(still.engine.blendX.load(), 0.2f);
    EXPECT_FLOAT_EQ(still.engine.blendY.load(), 0.7f);
    EXPECT_FLOAT_EQ(still.engine.scanPosition.load(), 0.4f);

    // "1/4" at 120 bpm: one cycle per beat, i.e. 24000 samples at 48 kHz.
    Player moving;
    moving.params.movement = 1.0f;
    moving.params.rate = 4;
    moving.params.position = 1.0f;
    moving.clock.playing = true;
    moving.clock.ppqPosition = 0.0;
    std::vector<float> xs;
    for (int i = 0; i < 96; ++i)
    {
        moving.run(500);
        xs.push_back(moving.engine.blendX.load());
        EXPECT_FLOAT_EQ(moving.engine.scanPosition.load(), 1.0f);
    }
    // Each reading is the last sub-block's of a 500-sample block, so the readings repeat every 48 blocks.
    for (size_t i = 0; i + 48 < xs.size(); ++i)
        EXPECT_NEAR(xs[i], xs[i + 48], 1e-4f);
    const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
    EXPECT_NEAR(*hi - *lo, 0.6f, 0.01f);
}

TEST(FusionEngineRender, StepGateDipsForTheLastThirtyPercentOfEachStep)
{
    struct Case
    {
        float amount;
        std::uint16_t pattern;
        double open, dipped; // expected gains in the first 70 % and the rest of a step
    };
    const Case cases[] = {{1.0f, 0xFFFF, 1.0, 0.3}, {0.5f, 0xFFFF, 1.0, 0.65}, {0.5f, 0x0000, 0.5, 0.5}};
    for (const auto& c : cases)
    {
        Player reference, gated;
        for (auto* p : {&reference, &gated})
        {
            p->engine.samples[0] = makeToneSample(440.0, 48000.0, 1.0);
            p->clock.playing = true;
            p->noteOn(0, 69);
        }
        gated.params.gate = c.amount;
        gated.params.gatePattern = c.pattern;
        const auto dry = reference.record(48000);
        const auto wet = gated.record(48000);
        // A sixteenth at 120 bpm is 6000 samples; look at the fourth step, away from the glides.
        const int step = 3 * 6000;
        const double openRatio =
            rms(wet.left, step + 600, step + 3600) / rms(dry.left, step + 600, step + 3600);
        const double dipRatio =
            rms(wet.left, step + 4800, step + 5990) / rms(dry.left, step + 4800, step + 5990);
        EXPECT_NEAR(openRatio, c.open, 0.02) << c.amount << " " << c.pattern;
        EXPECT_NEAR(dipRatio, c.dipped, 0.02) << c.amount << " " << c.pattern;
    }
}

TEST(FusionEngineRender, EchoRepeatsADottedEighthLaterOnTheLeftThenTheRight)
{
    // At 120 bpm and 44.1 kHz a dotted eighth is 16537 samples.
    Player player(44100.0, 256);
    player.params.type = 11; // a short closed hat; percussion adds no space to the echo
    player.params.decay = 0.0f;
    player.params.width = 0.0f;
    player.params.echo = 0.5f;
    player.params.volume = -20.0f;
    player.run(4410); // let the output ramp and the reverb settle
    const int hit = player.now;
    player.noteOn(hit, 60, 127);
    const auto out = player.record(40000);

    const auto echoLag = [&](const std::vector<float>& channel, int expected)
    {
        int bestLag = 0;
        double best = -1.0;
        for (int lag = expected - 200; lag <= expected + 200; ++lag)
        {
            double sum = 0.0;
            for (int i = 0; i < 1500; ++i)
                sum += out.left[static_cast<size_t>(i)] * channel[static_cast<size_t>(i + lag)];
            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }
        return bestLag;
    };
    EXPECT_EQ(hx::PingPongEcho::delaySamples(120.0, 44100.0, 110250), 16537);
    EXPECT_EQ(echoLag(out.left, 16537), 16537);
    EXPECT_EQ(echoLag(out.right, 2 * 16537), 2 * 16537);
    // Between the hit and its first repeat the echo is silent.
    EXPECT_LT(peak(out.left, 8000, 16500), 1e-3f * peak(out.left, 0, 1500));
    // The repeat comes back at the echo's wet level, 0.55 x 0.5.
    EXPECT_NEAR(peak(out.left, 16537, 18037) / peak(out.left, 0, 1500), 0.275f, 0.03f);
}

TEST(FusionEngineRender, CrusherHoldsSamplesOnACoarseGrid)
{
    Player player;
    player.params.crush = 1.0f; // hold 1/16: a new value every 16 samples, 2^3.5 levels
    player.noteOn(0, 50);
    const auto out = player.record(4800);
    std::vector<int> changes;
    for (int i = 2400; i < 4800; ++i)
        if (std::abs(out.left[static_cast<size_t>(i)] - out.left[static_cast<size_t>(i - 1)]) > 1e-5f)
            changes.push_back(i);
    ASSERT_GE(changes.size(), 20u);
    for (const int i : changes)
        EXPECT_EQ((i - changes.front()) % 16, 0) << i;
}

TEST(FusionEngineRender, OutputLevelCarriesTypeAndStyleOffsets)
{
    const auto styleIndex = [](const char* name) { return hx::styleNames().indexOf(name); };
    ASSERT_GE(styleIndex("Alien"), 0);
    struct Case
    {
        int type;
        const char* style;
        float offset;
    };
    const Case cases[] = {{0, "Alien", 12.0f},  {4, "Industrial", 10.0f}, {1, "Raw", 3.0f},
                          {2, "Minimal", 2.0f}, {7, "Acid", 2.0f},        {0, "Free", 4.0f},
                          {4, "Free", 6.0f},    {8, "Alien", 9.0f},       {9, "Free", 7.0f},
                          {10, "Raw", 4.0f},    {11, "Free", 7.0f},       {12, "Acid", 3.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(hx::OutputStage::levelOffsetDb(c.type, styleIndex(c.style)), c.offset)
            << c.type << " " << c.style;

    // -6 dB on a Bass in the Alien style is 6 dB in all: the same as a plain Lead at +6 dB.
    EXPECT_NEAR(hx::OutputStage::gainFor(-6.0f, 0, styleIndex("Alien")), 0.998f, 0.001f);
    Player bass, lead;
    bass.params.type = 0;
    bass.params.style = styleIndex("Alien");
    bass.params.volume = -6.0f;
    lead.params.type = 1;
    lead.params.style = 0;
    lead.params.volume = 6.0f;
    bass.noteOn(0, 45, 40);
    lead.noteOn(0, 45, 40);
    const auto a = bass.record(9600), b = lead.record(9600);
    EXPECT_GT(peak(a.left, 0, 9600), 0.05f);
    EXPECT_EQ(a.left, b.left);

    Player silent;
    silent.params.volume = -104.0f; // Lead, no offset
    silent.noteOn(0, 60);
    const auto quiet = silent.record(4800);
    EXPECT_EQ(peak(quiet.left, 0, 4800), 0.0f);
}
