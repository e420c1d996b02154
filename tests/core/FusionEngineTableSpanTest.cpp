// The engine's tables: while motion moves the blend, the tables a voice reads are the exact tables of
// their sub-block at the end of every span (and when a level comes into use), and in between never
// stray far from them or jump. Built through FFTW or without it, the sound is the same.

#include "FusionEngineTestSupport.h"
#include "LevelBuilder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
using namespace nztest;

// The table the engine's level refresh would build from this sub-block's blend (weights from the
// published blend point, the rule of the engine).
std::vector<float> exactTable(const hx::FusionEngine& engine, const hx::SynthParams& params, int level)
{
    const float x = engine.blendX.load(), y = engine.blendY.load();
    const float raw[4] = {(1 - x) * (1 - y), x * (1 - y), (1 - x) * y, x * y};
    float sum = raw[0] + raw[1] + raw[2] + raw[3];
    float weights[4];
    for (int i = 0; i < 4; ++i)
        weights[i] = raw[i] / sum;
    std::array<float, hx::kSpectrumSize> tilt{};
    hx::fillTiltCurve(params.tilt, tilt.data());
    hx::Spectrum spectrum;
    hx::blendSpectrum(engine.samples, weights, engine.scanPosition.load(), params.fusion, tilt.data(),
                      spectrum);
    static hx::LevelBuilder builder;
    std::vector<float> table(hx::kTableLength);
    builder.build(spectrum, hx::mipHarmonics(level), table.data());
    return table;
}

float largestDifference(const float* a, const float* b)
{
    float worst = 0.0f;
    for (int i = 0; i < hx::kTableLength; ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}
float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    return largestDifference(a.data(), b.data());
}

// The table a level shows where this sub-block starts (the voice's weight at its read's x0) and where
// it ends (at x1).
std::vector<float> previousTable(const hx::FusionEngine& engine, int level)
{
    std::vector<float> table(hx::kTableLength);
    engine.wavetables().previous(level, table.data());
    return table;
}
std::vector<float> newestTable(const hx::FusionEngine& engine, int level)
{
    std::vector<float> table(hx::kTableLength);
    engine.wavetables().newest(level, table.data());
    return table;
}

// For a note starting at each sub-block of a span: where it starts in the span decides where on the way
// between the span's first and last tables the level is read, and each sub-block must start from the
// table the one before ended on.
TEST(FusionEngineTableSpans, ReadTablesAreExactAtSpanEndsAndCloseBetween)
{
    const int span = hx::FusionEngine::kRefreshSpan;
    for (int lead = 0; lead < span; ++lead)
    {
        SCOPED_TRACE("note after " + std::to_string(lead) + " silent sub-blocks");
        Player player(48000.0, 64); // one sub-block per render call
        player.engine.samples = {
            makeToneSample(110.0, 48000.0, 0.5, 0.0f), makeToneSample(110.0, 48000.0, 0.5, 0.9f),
            makeToneSample(110.0, 48000.0, 0.5, 0.4f), makeToneSample(110.0, 48000.0, 0.5, 0.2f)};
        player.params.movement = 1.0f;
        player.params.rate = 6; // the fastest motion: a quarter of a beat
        player.params.position = 0.2f;
        player.params.tilt = 0.3f;
        player.clock.playing = true;
        const int note = 60;
        const int level = hx::chooseMipLevel(440.0 * std::exp2((note - 69) / 12.0), 48000.0);

        player.run(64 * lead);
        player.noteOn(player.now, note);
        const auto& tables = player.engine.wavetables();
        const auto& engine = player.engine;
        int exactChecks = 0;
        float worstBetween = 0.0f, worstStep = 0.0f, worstExactStep = 0.0f;
        std::vector<float> lastRead, lastExact;
        Stereo out;
        for (int sub = 0; sub < 200; ++sub)
        {
            player.run(64, &out);
            const auto exact = exactTable(player.engine, player.params, level);
            const auto read = newestTable(engine, level);
            const bool spanEnd = tables.blockCounter % span == span - 1;
            if (sub == 0 || spanEnd)
            {
                ASSERT_EQ(largestDifference(read, exact), 0.0f) << "sub-block " << sub;
                ++exactChecks;
            }
            if (sub == 0)
            {
                ASSERT_EQ(largestDifference(previousTable(engine, level), exact), 0.0f);
            }
            worstBetween = std::max(worstBetween, largestDifference(read, exact));
            if (!lastRead.empty())
            {
                // The voice moves on from the table it read before.
                ASSERT_EQ(largestDifference(previousTable(engine, level), lastRead), 0.0f)
                    << "sub-block " << sub;
                worstStep = std::max(worstStep, largestDifference(read, lastRead));
                worstExactStep = std::max(worstExactStep, largestDifference(exact, lastExact));
            }
            lastRead = read;
            lastExact = exact;
        }
        EXPECT_GE(exactChecks, 25);
        EXPECT_GT(worstExactStep, 0.0f) << "the motion did not move the table";
        EXPECT_LT(worstBetween, 0.01f); // under -40 dB of a full-scale table
        EXPECT_LT(worstStep, 1.5f * worstExactStep);
        for (size_t i = 0; i < out.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
    }
}

// Without motion nothing moves: the tables stay the exact ones in every sub-block.
TEST(FusionEngineTableSpans, StillBlendKeepsTheExactTable)
{
    Player player(48000.0, 64);
    player.engine.samples = {makeToneSample(110.0, 48000.0, 0.5, 0.0f),
                             makeToneSample(110.0, 48000.0, 0.5, 0.9f), nullptr, nullptr};
    player.params.morphX = 0.3f;
    player.noteOn(0, 57);
    const int level = hx::chooseMipLevel(220.0, 48000.0);
    for (int sub = 0; sub < 40; ++sub)
    {
        player.run(64);
        const float x = player.engine.blendX.load();
        const float weights[4] = {1.0f - x, x, 0.0f, 0.0f};
        std::array<float, hx::kSpectrumSize> tilt{};
        hx::fillTiltCurve(player.params.tilt, tilt.data());
        hx::Spectrum spectrum;
        hx::blendSpectrum(player.engine.samples, weights, 0.0f, player.params.fusion, tilt.data(), spectrum);
        hx::LevelBuilder builder;
        std::vector<float> exact(hx::kTableLength);
        builder.build(spectrum, hx::mipHarmonics(level), exact.data());
        ASSERT_EQ(largestDifference(newestTable(player.engine, level), exact), 0.0f) << sub;
        ASSERT_EQ(largestDifference(previousTable(player.engine, level), exact), 0.0f) << sub;
    }
}

// A level that rests while no voice uses it is rebuilt when a note needs it again, from the blend of that
// moment, and read from that table alone: the voice fades in from nothing stale.
TEST(FusionEngineTableSpans, LevelBackInUseShowsOnlyTheNewBlend)
{
    Player player(48000.0, 64);
    player.engine.samples = {makeToneSample(110.0, 48000.0, 0.5, 0.0f),
                             makeToneSample(110.0, 48000.0, 0.5, 0.9f), nullptr, nullptr};
    const int note = 57;
    const int level = hx::chooseMipLevel(220.0, 48000.0);
    player.params.morphX = 0.0f;
    player.noteOn(0, note);
    player.noteOff(64 * 10, note);
    player.run(player.seconds(0.5)); // past the release
    ASSERT_EQ(player.engine.activeVoiceCount(), 0);
    const auto before = newestTable(player.engine, level);

    player.params.morphX = 1.0f; // the blend moves while the level rests
    player.run(64 * 5);
    player.noteOn(player.now, note);
    player.run(64);
    const auto exact = exactTable(player.engine, player.params, level);
    ASSERT_GT(largestDifference(before, exact), 0.1f) << "the blend did not change the table";
    EXPECT_EQ(largestDifference(newestTable(player.engine, level), exact), 0.0f);
    EXPECT_EQ(largestDifference(previousTable(player.engine, level), exact), 0.0f);
}

// A bright, slightly inharmonic tone with a breath of noise, analysed as a slot sample: hundreds of
// harmonics, so the two transforms are compared where they can differ.
std::shared_ptr<const hx::AnalyzedSample> richSample(double hz, unsigned seed)
{
    constexpr double rate = 48000.0;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(rate));
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        for (int h = 1; h <= 40; ++h)
            v += std::sin(twoPi * hz * h * (1.0 + 0.0004 * h) * t) / h;
        x[i] = static_cast<float>(0.3 * v * std::exp(-0.5 * t) + 0.03 * noise(random));
    }
    return hx::analyzeAudio(x.data(), static_cast<int>(x.size()), rate, "rich");
}

// The same notes through an engine building its tables with FFTW and one without it (as on a system
// lacking the library): what the user hears must not depend on what is installed.
TEST(FusionEngineTableSpans, SoundIsTheSameWithAndWithoutFftw)
{
    const hx::SampleSlots slots{richSample(110.0, 1), richSample(164.8, 2), richSample(220.0, 3),
                                richSample(82.4, 4)};
    struct Case
    {
        const char* name;
        int type;
        bool samples;
    };
    const Case cases[] = {{"pad over four samples", hx::kPad, true},
                          {"lead over the sawtooth", hx::kLead, false},
                          {"perc over four samples", hx::kPerc, true},
                          {"hi-hat over four samples", hx::kHiHat, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stereo out[2];
        for (int run = 0; run < 2; ++run)
        {
            Player player(48000.0, 256);
            if (run == 1)
                player.engine.useFallbackTableBuilder();
            EXPECT_EQ(player.engine.tablesUseFftw(), run == 0);
            if (c.samples)
                player.engine.samples = slots;
            auto& p = player.params;
            p.type = c.type;
            p.unison = 5;
            p.detune = 0.4f;
            p.width = 0.7f;
            p.movement = 0.8f;
            p.rate = 5;
            p.tilt = 0.2f;
            p.texture = 0.4f;
            p.drive = 0.5f;
            p.tone = 0.7f;
            p.resonance = 0.4f;
            p.envAmount = 0.5f;
            p.echo = 0.3f;
            p.space = 0.3f;
            player.clock.playing = true;
            for (int i = 0; i < 6; ++i)
            {
                const int note = 36 + 7 * i;
                player.noteOn(i * 4000, note, 60 + 10 * i);
                player.noteOff(i * 4000 + 20000, note);
            }
            out[run] = player.record(player.seconds(1.5));
        }
        const float loudest =
            std::max(peak(out[0].left, 0, out[0].size()), peak(out[0].right, 0, out[0].size()));
        ASSERT_GT(loudest, 0.05f);
        float worst = 0.0f;
        for (int i = 0; i < out[0].size(); ++i)
        {
            const auto k = static_cast<size_t>(i);
            worst = std::max({worst, std::abs(out[0].left[k] - out[1].left[k]),
                              std::abs(out[0].right[k] - out[1].right[k])});
        }
        EXPECT_LT(worst, 1e-5f * loudest) << "loudest " << loudest;
        RecordProperty(std::string(c.name) + " difference", testing::PrintToString(worst / loudest));
    }
}
} // namespace

// Each blend holds only the harmonics of the levels built from it. A voice that starts at a lower level
// in the middle of a span, while a higher one plays, needs more than the blends made for the span so
// far: its tables hold every harmonic of its level, in the sub-block it starts and at the span's end,
// whether the blend moves or stands still (when the blends already made could be reused).
TEST(FusionEngineTableSpans, VoiceStartingAtALowerLevelMidSpanGetsAllItsHarmonics)
{
    static const hx::SampleSlots slots{richSample(110.0, 5), richSample(146.8, 6), richSample(196.0, 7),
                                       richSample(98.0, 8)};
    const int span = hx::FusionEngine::kRefreshSpan;
    const int high = 72, low = 48;
    const int highLevel = hx::chooseMipLevel(440.0 * std::exp2((high - 69) / 12.0), 48000.0);
    const int lowLevel = hx::chooseMipLevel(440.0 * std::exp2((low - 69) / 12.0), 48000.0);
    ASSERT_GT(hx::mipHarmonics(lowLevel), hx::mipHarmonics(highLevel));
    for (const bool moving : {true, false})
        for (int start = 0; start < span; ++start)
        {
            SCOPED_TRACE(std::string(moving ? "moving" : "still") + " blend, lower voice at step " +
                         std::to_string(start));
            Player player(48000.0, 64);
            player.engine.samples = slots;
            player.params.movement = moving ? 1.0f : 0.0f;
            player.params.rate = 6;
            player.params.morphX = 0.3f;
            player.params.fusion = hx::kFusionMultiply;
            player.params.tilt = 0.3f;
            player.clock.playing = true;
            player.noteOn(0, high);
            const auto& tables = player.engine.wavetables();
            player.run(64 * span);
            while ((tables.blockCounter + 1) % span != start)
                player.run(64);
            player.noteOn(player.now, low);

            for (int sub = 0; sub < 2 * span; ++sub)
            {
                player.run(64);
                const bool spanEnd = tables.blockCounter % span == span - 1;
                if (sub != 0 && !spanEnd)
                    continue;
                const auto exact = exactTable(player.engine, player.params, lowLevel);
                ASSERT_EQ(largestDifference(newestTable(player.engine, lowLevel), exact), 0.0f)
                    << "sub-block " << sub;
                if (spanEnd)
                {
                    const auto exactHigh = exactTable(player.engine, player.params, highLevel);
                    ASSERT_EQ(largestDifference(newestTable(player.engine, highLevel), exactHigh), 0.0f)
                        << "sub-block " << sub;
                }
                if (sub == 0)
                {
                    // What the voice would read from a blend holding only the higher level's harmonics.
                    hx::Spectrum fewer = {};
                    const std::vector<float> higherOnly = [&]
                    {
                        const float x = player.engine.blendX.load(), y = player.engine.blendY.load();
                        const float raw[4] = {(1 - x) * (1 - y), x * (1 - y), (1 - x) * y, x * y};
                        const float sum = raw[0] + raw[1] + raw[2] + raw[3];
                        const float w[4] = {raw[0] / sum, raw[1] / sum, raw[2] / sum, raw[3] / sum};
                        std::array<float, hx::kSpectrumSize> tilt{};
                        hx::fillTiltCurve(player.params.tilt, tilt.data());
                        hx::blendSpectrumUpTo(slots, w, player.engine.scanPosition.load(),
                                              player.params.fusion, tilt.data(), hx::mipHarmonics(highLevel),
                                              fewer);
                        hx::LevelBuilder builder;
                        std::vector<float> t(hx::kTableLength);
                        builder.build(fewer, hx::mipHarmonics(lowLevel), t.data());
                        return t;
                    }();
                    ASSERT_GT(largestDifference(higherOnly.data(), exact.data()), 1e-3f)
                        << "the harmonics above the higher level do not show";
                }
            }
        }
}
