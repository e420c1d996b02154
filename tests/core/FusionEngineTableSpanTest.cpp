// The table refresh while motion moves the blend: the tables a voice reads are the exact tables of
// their sub-block at the end of every span (and when a level comes into use), and in between never
// stray far from them or jump.

#include "FusionEngineTestSupport.h"
#include "LevelBuilder.h"

#include <gtest/gtest.h>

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

TEST(FusionEngineTableSpans, ReadTablesAreExactAtSpanEndsAndCloseBetween)
{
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

    player.noteOn(0, note);
    const auto& tables = player.engine.wavetables();
    int exactChecks = 0;
    float worstBetween = 0.0f, worstStep = 0.0f, worstExactStep = 0.0f;
    std::vector<float> lastRead, lastExact;
    Stereo out;
    for (int sub = 0; sub < 400; ++sub)
    {
        player.run(64, &out);
        const auto exact = exactTable(player.engine, player.params, level);
        const float* read = tables.newest(level);
        const int span = hx::FusionEngine::kRefreshSpan;
        const bool spanEnd = tables.blockCounter % span == span - 1;
        if (sub == 0 || spanEnd)
        {
            ASSERT_EQ(largestDifference(read, exact.data()), 0.0f) << "sub-block " << sub;
            ++exactChecks;
        }
        if (sub == 0)
        {
            ASSERT_EQ(largestDifference(tables.previous(level), exact.data()), 0.0f);
        }
        worstBetween = std::max(worstBetween, largestDifference(read, exact.data()));
        if (!lastRead.empty())
        {
            // The voice crossfades from the table it read before.
            ASSERT_EQ(largestDifference(tables.previous(level), lastRead.data()), 0.0f)
                << "sub-block " << sub;
            worstStep = std::max(worstStep, largestDifference(read, lastRead.data()));
            worstExactStep = std::max(worstExactStep, largestDifference(exact.data(), lastExact.data()));
        }
        lastRead.assign(read, read + hx::kTableLength);
        lastExact = exact;
    }
    EXPECT_GE(exactChecks, 50);
    EXPECT_GT(worstExactStep, 0.0f) << "the motion did not move the table";
    EXPECT_LT(worstBetween, 0.01f); // under -40 dB of a full-scale table
    EXPECT_LT(worstStep, 1.5f * worstExactStep);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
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
        ASSERT_EQ(largestDifference(player.engine.wavetables().newest(level), exact.data()), 0.0f) << sub;
        ASSERT_EQ(largestDifference(player.engine.wavetables().previous(level), exact.data()), 0.0f) << sub;
    }
}
} // namespace
