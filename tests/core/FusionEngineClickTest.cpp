// No clicks from the voices: a re-trigger at another velocity, a voice taken for a new note while it
// still sounds and a grain that outlasts its sample all leave the audio as smooth as the sound itself.
// Judged on the audio: the largest sample-to-sample step around the event against the signal's own.

#include "FusionEngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace nztest;

// The largest |x[i] - x[i - 1]| over i in [from, to), both channels.
float largestStep(const Stereo& x, int from, int to)
{
    float worst = 0.0f;
    for (int i = std::max(from, 1); i < std::min(to, x.size()); ++i)
    {
        const auto k = static_cast<size_t>(i);
        worst = std::max({worst, std::abs(x.left[k] - x.left[k - 1]), std::abs(x.right[k] - x.right[k - 1])});
    }
    return worst;
}

// Steps from 2 ms before the event to 10 ms after it, against the steps of the 30 ms before and the
// 30 ms after that span.
double stepRatio(const Stereo& x, int event, double sampleRate)
{
    const auto ms = [&](double t) { return static_cast<int>(t * 0.001 * sampleRate); };
    const float around = largestStep(x, event - ms(2), event + ms(10));
    const float own = std::max(largestStep(x, event - ms(32), event - ms(2)),
                               largestStep(x, event + ms(10), event + ms(40)));
    return own > 0.0f ? around / own : 1e9;
}

// Pure tones at 110 Hz in all four slots, so a voice's own steps are small and a jump stands out.
void toneSlots(Player& player, double seconds)
{
    for (auto& slot : player.engine.samples)
        slot = makeToneSample(110.0, player.sampleRate, seconds);
}

struct EventCase
{
    const char* name;
    // Schedules the notes; the event goes at `event` (a sub-block boundary).
    std::function<void(Player&, int event)> play;
    // Changes the patch at the event, when given.
    std::function<void(Player&)> atEvent = nullptr;
};

TEST(FusionEngineClicks, RetriggersAndStolenVoicesLeaveNoStep)
{
    const EventCase cases[] = {
        {"re-trigger at a lower velocity",
         [](Player& p, int event)
         {
             toneSlots(p, 1.0);
             p.noteOn(0, 45, 127);
             p.noteOn(event, 45, 20);
         }},
        {"re-trigger at a higher velocity",
         [](Player& p, int event)
         {
             toneSlots(p, 1.0);
             p.noteOn(0, 45, 20);
             p.noteOn(event, 45, 127);
         }},
        {"re-trigger of a releasing note",
         [](Player& p, int event)
         {
             toneSlots(p, 1.0);
             p.params.release = 2.0f;
             p.params.attack = 0.01f; // the attack resumes from the release level at its own pace
             p.noteOn(0, 45, 127);
             p.noteOff(event - 6400, 45);
             p.noteOn(event, 45, 40);
         }},
        {"a 13th note takes the oldest held voice",
         [](Player& p, int event)
         {
             toneSlots(p, 1.0);
             p.params.volume = -30.0f;
             for (int i = 0; i < 12; ++i)
                 p.noteOn(i * 64, 33 + i, i == 0 ? 127 : 60);
             p.noteOn(event, 57, 20);
         }},
        {"a 13th note takes the oldest releasing voice",
         [](Player& p, int event)
         {
             toneSlots(p, 1.0);
             p.params.volume = -30.0f;
             p.params.release = 4.0f;
             for (int i = 0; i < 12; ++i)
             {
                 p.noteOn(i * 64, 33 + i, i == 0 ? 127 : 60);
                 p.noteOff(i * 64 + 3200, 33 + i);
             }
             p.noteOn(event, 57, 20);
         }},
        {"a quiet 13th drum hit takes a ringing kick",
         [](Player& p, int event)
         {
             toneSlots(p, 1.0);
             p.params.type = hx::kKick;
             p.params.decay = 1.0f;
             p.params.volume = -30.0f;
             for (int i = 0; i < 12; ++i)
                 p.noteOn(i * 256, 36 + i, i == 0 ? 127 : 60);
             p.noteOn(event, 50, 1); // the quietest hit: its own attack stays below the kicks' steps
         }},
        {"a tonal note on the number of a ringing kick",
         [](Player& p, int event)
         {
             toneSlots(p, 1.0);
             p.params.type = hx::kKick;
             p.params.decay = 1.0f;
             p.params.volume = -30.0f;
             p.noteOn(0, 45, 127);
             p.noteOn(event, 45, 20);
         },
         [](Player& p)
         {
             p.params.type = hx::kPad;
             p.params.attack = 0.01f;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The event lands at six phases of the stolen or re-triggered voice's cycle, so one of them
        // meets it near its peak.
        double worst = 0.0;
        for (int shift = 0; shift < 6; ++shift)
        {
            Player player(48000.0, 256);
            const int event = 64 * (150 + shift);
            c.play(player, event);
            Stereo out;
            player.run(event, &out);
            if (c.atEvent)
                c.atEvent(player);
            player.run(player.seconds(0.1), &out);
            ASSERT_GT(peak(out.left, event - 2000, event), 0.01f) << "nothing sounds before the event";
            worst = std::max(worst, stepRatio(out, event, player.sampleRate));
        }
        EXPECT_LT(worst, 1.5);
        RecordProperty(c.name, testing::PrintToString(worst));
    }
}

// A long grain over a short loud sample: the grain ends with the sample, its window closed. Grains of
// a pure tone move no faster than the tone itself: a step beyond its steepest slope is a cut.
TEST(FusionEngineClicks, GrainsEndSmoothlyAtAShortSampleEnd)
{
    struct GrainCase
    {
        const char* name;
        double sampleSeconds;
        float grainSize, spray;
        int note;
    };
    const GrainCase cases[] = {{"long grain, 48 ms sample", 0.048, 1.0f, 0.0f, 45},
                               {"sprayed grains, 30 ms sample", 0.03, 0.7f, 0.6f, 45},
                               {"shorter grains an octave up, 48 ms sample", 0.048, 0.5f, 0.0f, 57}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Player player(48000.0, 256);
        toneSlots(player, c.sampleSeconds);
        auto& p = player.params;
        p.texture = 1.0f;
        p.grainSize = c.grainSize;
        p.spray = c.spray;
        p.width = 0.5f;
        player.noteOn(0, c.note, 127);
        const auto out = player.record(player.seconds(1.5));
        const float loudest = std::max(peak(out.left, 0, out.size()), peak(out.right, 0, out.size()));
        ASSERT_GT(loudest, 0.02f);
        // The steepest a sine of this peak moves per sample at the grains' highest playback pitch
        // (spray detunes by up to 15 cents).
        const double hz = 440.0 * std::exp2((c.note - 69) / 12.0) * std::exp2(15.0 * c.spray / 1200.0);
        const double slope = loudest * 2.0 * juce::MathConstants<double>::pi * hz / player.sampleRate;
        const double ratio = largestStep(out, 1, out.size()) / slope;
        EXPECT_LT(ratio, 1.5);
        RecordProperty(c.name, testing::PrintToString(ratio));
    }
}

// While the fastest motion sweeps the blend between slots of different shapes, the level's table moves
// on from sub-block to sub-block without a jump. Judged on the bend (second difference) of the first
// samples of each sub-block (64 samples from each block's start, so also the short ones a 100-sample
// block ends with), where the filter rings out a jump, against the rest: the table's pace and the
// motion's settings change at the edges, a bend about three times the rest's; a jump of one sub-block's
// table change gives some forty.
TEST(FusionEngineClicks, MovingBlendLeavesNoStepAtSubBlockEdges)
{
    struct SweepCase
    {
        const char* name;
        int block;
    };
    const SweepCase cases[] = {{"64-sample blocks", 64}, {"100-sample blocks", 100}};
    constexpr int kEdge = 16;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Player player(48000.0, c.block);
        player.engine.samples = {
            makeToneSample(55.0, 48000.0, 1.0, 0.0f), makeToneSample(55.0, 48000.0, 1.0, 0.9f),
            makeToneSample(55.0, 48000.0, 1.0, 0.4f), makeToneSample(55.0, 48000.0, 1.0, 0.2f)};
        player.params.movement = 1.0f;
        player.params.rate = 6; // the fastest motion: a quarter of a beat
        player.clock.playing = true;
        player.noteOn(0, 33, 127);
        const auto out = player.record(player.seconds(1.0));
        float edge = 0.0f, rest = 0.0f;
        for (int i = 2; i < out.size(); ++i)
        {
            const auto k = static_cast<size_t>(i);
            ASSERT_TRUE(std::isfinite(out.left[k]) && std::isfinite(out.right[k]));
            if (i < player.seconds(0.05))
                continue; // past the attack
            const float bend = std::max(std::abs(out.left[k] - 2.0f * out.left[k - 1] + out.left[k - 2]),
                                        std::abs(out.right[k] - 2.0f * out.right[k - 1] + out.right[k - 2]));
            float& worst = (i % c.block) % hx::FusionEngine::kSubBlock < kEdge ? edge : rest;
            worst = std::max(worst, bend);
        }
        ASSERT_GT(rest, 0.0f);
        EXPECT_LT(edge, 6.0f * rest);
        RecordProperty(c.name, testing::PrintToString(edge / rest));
    }
}

// All sound off is instant for voices that are fading out too. (Steals while rendering allocate nothing:
// the engine's allocation tests play twelve new notes over twelve sounding ones.)
TEST(FusionEngineClicks, AllSoundOffSilencesFadingVoicesAtOnce)
{
    Player player(48000.0, 64);
    toneSlots(player, 1.0);
    player.params.texture = 0.5f;
    for (int i = 0; i < 12; ++i)
        player.noteOn(i * 64, 33 + i, 127);
    player.run(64 * 20);
    // Six steals in one sub-block, more than the fading slots hold, then all sound off in the next.
    for (int i = 0; i < 6; ++i)
        player.noteOn(player.now, 60 + i, 100);
    player.controller(player.now + 64, hx::kAllSoundOffController, 0);
    const auto out = player.record(64 * 6);
    ASSERT_GT(peak(out.left, 0, 64), 0.01f);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
    EXPECT_EQ(peak(out.left, 64, out.size()), 0.0f);
    EXPECT_EQ(peak(out.right, 64, out.size()), 0.0f);
}
} // namespace
