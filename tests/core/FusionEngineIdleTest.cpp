// The engine at rest: once nothing sounds and the echo and reverb tails are below the noise floor, the
// effects stop. Each case plays the same notes through an engine that may rest and one that never does,
// and compares the audio.

#include "FusionEngineTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace nztest;

struct IdleCase
{
    const char* name;
    float echo, space, gate, crush;
    double bpm;
    int type;
};

// A long reverb with a long echo; a slow echo whose repeats cross silent gaps (a short drum hit with
// no reverb); gate and crusher on, whose running state the next note must meet unchanged.
const IdleCase kCases[] = {
    {"long reverb and echo", 1.0f, 1.0f, 0.0f, 0.0f, 120.0, 1},
    {"slow echo over silent gaps", 1.0f, 0.0f, 0.0f, 0.0f, 40.0, 8},
    {"gate and crusher running", 0.3f, 0.4f, 0.6f, 0.4f, 133.0, 1},
};

void PrintTo(const IdleCase& c, std::ostream* os)
{
    *os << c.name;
}

struct Pair
{
    explicit Pair(const IdleCase& c)
    {
        for (auto* p : {&resting, &awake})
        {
            p->params.echo = c.echo;
            p->params.space = c.space;
            p->params.gate = c.gate;
            p->params.gatePattern = 0xB6DB;
            p->params.crush = c.crush;
            p->params.type = c.type;
            p->params.volume = 0.0f;
            p->clock.bpm = c.bpm;
            p->clock.playing = true;
        }
        awake.engine.allowIdle(false);
    }
    void noteOn(int at, int note)
    {
        resting.noteOn(at, note, 120);
        awake.noteOn(at, note, 120);
    }
    void noteOff(int at, int note)
    {
        resting.noteOff(at, note);
        awake.noteOff(at, note);
    }
    Player resting, awake;
};

class FusionEngineIdle : public ::testing::TestWithParam<IdleCase>
{
};

TEST_P(FusionEngineIdle, TailsRingOutCompletelyAndTheNextNoteSoundsAsItWouldHave)
{
    Pair pair(GetParam());
    const int secondNote = pair.resting.seconds(60.0);
    pair.noteOn(0, 48);
    pair.noteOn(0, 55);
    pair.noteOff(pair.resting.seconds(0.4), 48);
    pair.noteOff(pair.resting.seconds(0.4), 55);
    pair.noteOn(secondNote, 60);
    pair.noteOff(secondNote + pair.resting.seconds(0.5), 60);

    Stereo rest, awake;
    int firstIdle = -1;
    for (int block = 0; block * 256 < secondNote + pair.resting.seconds(4.0); ++block)
    {
        pair.resting.run(256, &rest);
        pair.awake.run(256, &awake);
        if (firstIdle < 0 && pair.resting.engine.effectsIdle())
            firstIdle = block * 256;
    }
    ASSERT_GE(firstIdle, 0) << "the effects never came to rest";
    ASSERT_LT(firstIdle, secondNote) << "the effects rested only after the second note";
    EXPECT_FALSE(pair.resting.engine.effectsIdle()) << "a tail after the second note is still ringing";
    EXPECT_FALSE(pair.awake.engine.effectsIdle());

    // Up to the rest both engines are the same engine.
    for (int i = 0; i < firstIdle; ++i)
    {
        ASSERT_EQ(rest.left[(size_t)i], awake.left[(size_t)i]) << "sample " << i;
        ASSERT_EQ(rest.right[(size_t)i], awake.right[(size_t)i]) << "sample " << i;
    }
    // What the rest left out was below the floor, and the sound went before the rest began.
    const float floor = hx::FusionEngine::kIdleFloor;
    EXPECT_LT(peak(awake.left, firstIdle, secondNote), floor);
    EXPECT_LT(peak(awake.right, firstIdle, secondNote), floor);
    EXPECT_EQ(peak(rest.left, firstIdle + 256, secondNote), 0.0f);
    EXPECT_LT(peak(awake.left, firstIdle - pair.resting.seconds(0.25), firstIdle), floor);
    // The tail was heard for a while before it faded: it was not cut at the note-off.
    EXPECT_GT(peak(awake.left, pair.resting.seconds(0.6), pair.resting.seconds(1.2)), 1.0e-3f);

    // The second note and its tail match the engine that never rested, to within the floor.
    float worst = 0.0f;
    for (size_t i = (size_t)secondNote; i < rest.left.size(); ++i)
        worst = std::max(
            {worst, std::abs(rest.left[i] - awake.left[i]), std::abs(rest.right[i] - awake.right[i])});
    EXPECT_LT(worst, 2.0f * floor);
    EXPECT_GT(peak(rest.left, secondNote, secondNote + pair.resting.seconds(0.5)), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Tails, FusionEngineIdle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IdleCase>& param)
                         {
                             std::string name = param.param.name;
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// A note that starts while the effects rest wakes them in its own block: its echo arrives on time.
TEST(FusionEngineIdleWake, EchoOfTheFirstNoteAfterRestArrivesOnTime)
{
    Player player;
    player.params.echo = 1.0f;
    player.params.space = 0.0f;
    player.clock.playing = true;
    player.run(player.seconds(1.0));
    ASSERT_TRUE(player.engine.effectsIdle());
    const int start = player.now + 100;
    player.noteOn(start, 69);
    player.noteOff(start + player.seconds(0.05), 69);
    const auto out = player.record(player.seconds(1.0));
    const int delay = hx::PingPongEcho::delaySamples(120.0, player.sampleRate, player.seconds(2.5));
    const int from = 100 + delay;
    EXPECT_GT(peak(out.left, from, from + player.seconds(0.05)), 0.02f) << "the first repeat is missing";
}
} // namespace

namespace
{
using namespace nztest;

// While no voice sounds the engine also leaves out motion (but for the block's last sub-block) and the
// DC blocker once its state has died away. With echo and reverb silent, the engine that rests must give
// every sample exactly as the one that never does: notes that start in a block's later sub-blocks after
// a long silence (a drum hit reads the motion of the sub-block before), fast motion at full depth over
// four different samples, a mod wheel moved during the silence, and the gate running.
struct RestCase
{
    const char* name;
    int type;
    float gate;
};

const RestCase kRestCases[] = {
    {"tonal", 1, 0.0f},
    {"drum hit", hx::kKick, 0.0f},
    {"tonal with the gate", 1, 0.6f},
};

class FusionEngineRest : public ::testing::TestWithParam<RestCase>
{
};

TEST_P(FusionEngineRest, NotesAfterSilenceAreBitIdentical)
{
    Player resting, awake;
    awake.engine.allowIdle(false);
    for (auto* p : {&resting, &awake})
    {
        p->engine.samples = {makeToneSample(110.0, 48000.0, 0.5, 0.5f), makeToneSample(523.0, 48000.0, 0.3),
                             makeToneSample(61.0, 48000.0, 1.0, 0.9f), makeToneSample(2000.0, 48000.0, 0.2)};
        p->params.type = GetParam().type;
        p->params.gate = GetParam().gate;
        p->params.gatePattern = 0xB6DB;
        p->params.movement = 1.0f;
        p->params.rate = 0; // the fastest cycle
        p->params.texture = 0.5f;
        p->clock.playing = true;
        p->noteOn(0, 48);
        p->noteOff(p->seconds(0.3), 48);
        // Later sub-blocks of a 256-sample block, well after the blocker's state has died away.
        for (const int start :
             {resting.seconds(10.0) / 256 * 256 + 2 * 64 + 5, resting.seconds(13.0) / 256 * 256 + 3 * 64 + 63,
              resting.seconds(16.0) / 256 * 256 + 64})
        {
            p->noteOn(start, 60);
            p->noteOff(start + p->seconds(0.2), 60);
        }
        p->controller(p->seconds(12.0) + 70, 1, 90);
    }
    Stereo rest, ref;
    int restingBlocks = 0;
    while (rest.size() < resting.seconds(18.0))
    {
        resting.run(256, &rest);
        awake.run(256, &ref);
        restingBlocks += resting.engine.effectsIdle() ? 1 : 0;
    }
    ASSERT_GT(restingBlocks, resting.seconds(2.0) / 256) << "the engine hardly rested";
    for (int i = 0; i < rest.size(); ++i)
    {
        ASSERT_EQ(rest.left[(size_t)i], ref.left[(size_t)i]) << "sample " << i;
        ASSERT_EQ(rest.right[(size_t)i], ref.right[(size_t)i]) << "sample " << i;
    }
    EXPECT_GT(peak(rest.left, resting.seconds(13.0), resting.seconds(13.3)), 0.01f);
}

// At rest the engine keeps its cleaned settings and output level from block to block: settings moved
// during the silence must still reach the next note, exactly as if they had been set from the start.
TEST(FusionEngineRestSettings, SettingsMovedWhileRestingReachTheNextNote)
{
    Player moved, preset;
    for (auto* p : {&moved, &preset})
    {
        p->engine.samples = {makeToneSample(110.0, 48000.0, 0.5, 0.5f), makeToneSample(523.0, 48000.0, 0.3),
                             nullptr, nullptr};
        p->noteOn(0, 48);
        p->noteOff(p->seconds(0.2), 48);
        p->noteOn(p->seconds(12.0), 55);
        p->noteOff(p->seconds(12.3), 55);
    }
    const auto later = [](hx::SynthParams& params)
    {
        params.volume = -24.0f;
        params.tilt = -0.5f;
        params.tone = 0.3f;
        params.style = 3;
    };
    Stereo a, b;
    moved.run(moved.seconds(10.0), &a);
    later(preset.params);
    preset.run(preset.seconds(10.0), &b);
    ASSERT_TRUE(moved.engine.effectsIdle()) << "the engine should rest before the settings move";
    later(moved.params);
    moved.run(moved.seconds(4.0), &a);
    preset.run(preset.seconds(4.0), &b);
    for (int i = moved.seconds(11.0); i < static_cast<int>(a.size()); ++i)
    {
        ASSERT_EQ(a.left[(size_t)i], b.left[(size_t)i]) << "sample " << i;
        ASSERT_EQ(a.right[(size_t)i], b.right[(size_t)i]) << "sample " << i;
    }
    EXPECT_GT(peak(a.left, moved.seconds(12.0), moved.seconds(12.3)), 0.005f);
}

INSTANTIATE_TEST_SUITE_P(Silence, FusionEngineRest, ::testing::ValuesIn(kRestCases),
                         [](const ::testing::TestParamInfo<RestCase>& param)
                         {
                             std::string name = param.param.name;
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });
} // namespace
