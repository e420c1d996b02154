// The engine's table builder against the reference one: the FFTW transform must give the tables the
// reference inverse FFT gives, at every level and for any spectrum, and allocate nothing.

#include "LevelBuilder.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// A spectrum of random amplitudes and phases, coloured by 1 / h^slope, at the engine's RMS of 0.25.
hx::Spectrum randomSpectrum(std::mt19937& random, float slope)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    hx::Spectrum s;
    // The sum is kept in double so that adding 512 squares in float does not disturb the level.
    // Both loops start at 1, which leaves the DC term untouched.
    double energy = 0.0;
    for (size_t h = 1; h < hx::kSpectrumSize; ++h)
    {
        const float colour = std::pow(static_cast<float>(h), -slope);
        s.re[h] = unit(random) * colour;
        s.im[h] = unit(random) * colour;
        energy += static_cast<double>(s.re[h]) * s.re[h] + static_cast<double>(s.im[h]) * s.im[h];
    }
    // Half the summed squares is the mean square of the cycle, so this gain brings the RMS to 0.25
    // whatever the slope.
    const auto g = static_cast<float>(0.25 / std::sqrt(energy * 0.5));
    for (size_t h = 1; h < hx::kSpectrumSize; ++h)
    {
        s.re[h] *= g;
        s.im[h] *= g;
    }
    return s;
}

// The loop runs over the length of a, so b must be at least as long.
float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

float largestValue(const std::vector<float>& a)
{
    float worst = 0.0f;
    for (const float v : a)
        worst = std::max(worst, std::abs(v));
    return worst;
}

TEST(LevelBuilder, FftwGivesTheReferenceTablesAtEveryLevel)
{
    hx::LevelBuilder engineBuilder;
    ASSERT_TRUE(engineBuilder.usesFftw()) << "libfftw3f (make deps) was not found: the engine's own path "
                                             "would go untested";
    hx::TableBuilder reference;
    // A fixed seed repeats the same spectra on each run, so a failure can be reproduced from its
    // slope and limit.
    std::mt19937 random(20240611);
    std::vector<float> got(hx::kTableLength), want(hx::kTableLength);

    // Every level's limit, and the limits the builders clamp or treat specially.
    std::vector<int> limits;
    for (int level = 0; level < hx::kMipLevels; ++level)
        limits.push_back(hx::mipHarmonics(level));
    // The values 7 and 8 straddle the point where the top fade begins, and 511 and 513 sit either
    // side of the full count. Negative limits and those above 512 mean 512, but 0 gives a silent
    // table, unlike a limit of 0 in blendSpectrumUpTo.
    for (const int limit : {-1, 0, 7, 8, 511, 513, 4096})
        limits.push_back(limit);

    float worst = 0.0f;
    for (const float slope : {0.0f, 0.5f, 1.0f, 2.0f})
        for (int draw = 0; draw < 6; ++draw)
        {
            const auto spectrum = randomSpectrum(random, slope);
            for (const int limit : limits)
            {
                engineBuilder.build(spectrum, limit, got.data());
                reference.build(spectrum, limit, want.data());
                const float difference = largestDifference(got, want);
                // The two transforms round differently, so equality is not expected. The bound of
                // 1e-5 is tiny beside the RMS of 0.25 that the full spectrum has.
                ASSERT_LT(difference, 1e-5f) << "slope " << slope << ", limit " << limit;
                worst = std::max(worst, difference);
                // This one is exact, because the guard sample must be a copy of the first and not
                // a separately computed value.
                ASSERT_EQ(got[hx::kTableSize], got[0]) << "the guard sample closes the cycle";
                if (limit == 0)
                {
                    ASSERT_EQ(largestValue(got), 0.0f);
                }
                else
                {
                    // Two silent tables would agree perfectly, so the reference has to contain a
                    // signal for the comparison to count.
                    ASSERT_GT(largestValue(want), 1e-4f) << "a table that says nothing";
                }
            }
        }
    RecordProperty("worstDifference", testing::PrintToString(worst));
}

// A single harmonic at the top of a level and a unit harmonic 1: the gain calibration and the fade of
// the top harmonics agree too, not only the bulk of the spectrum.
TEST(LevelBuilder, CalibrationAndTopFadeMatchTheReference)
{
    hx::LevelBuilder engineBuilder;
    hx::TableBuilder reference;
    std::vector<float> got(hx::kTableLength), want(hx::kTableLength);
    for (int level = 0; level < hx::kMipLevels; ++level)
    {
        const int n = hx::mipHarmonics(level);
        // Harmonic n is the most strongly faded one of its level and harmonic 1 the least likely
        // to be touched. At the last two levels n is 1 and both passes are the same.
        for (const int h : {1, n})
        {
            hx::Spectrum s;
            // A negative imaginary part is a positive sine in this phase convention, so the sine
            // input is exercised here and the cosine input by the unit harmonic below.
            s.im[static_cast<size_t>(h)] = -1.0f;
            engineBuilder.build(s, n, got.data());
            reference.build(s, n, want.data());
            ASSERT_LT(largestDifference(got, want), 1e-5f) << "level " << level << ", harmonic " << h;
        }
    }
    hx::Spectrum unit;
    unit.re[1] = 1.0f;
    engineBuilder.build(unit, 512, got.data());
    // A cosine has its peak at sample 0, which the table contains, so the largest value shows the
    // gain directly without an error from sampling beside the peak.
    EXPECT_NEAR(largestValue(got), 1.0f, 1e-6f);
}

TEST(LevelBuilder, FallbackIsTheReferenceBuilder)
{
    hx::LevelBuilder engineBuilder;
    // The switch is made by hand so that the fallback is tested even on a machine where FFTW was
    // found.
    engineBuilder.useFallback();
    EXPECT_FALSE(engineBuilder.usesFftw());
    hx::TableBuilder reference;
    std::mt19937 random(7);
    std::vector<float> got(hx::kTableLength), want(hx::kTableLength);
    const auto spectrum = randomSpectrum(random, 1.0f);
    for (int level = 0; level < hx::kMipLevels; ++level)
    {
        engineBuilder.build(spectrum, hx::mipHarmonics(level), got.data());
        reference.build(spectrum, hx::mipHarmonics(level), want.data());
        // Exact equality is right here, unlike in the FFTW comparison: both builders are expected
        // to perform the same arithmetic, so even a last-bit difference means the paths have
        // parted.
        ASSERT_EQ(got, want) << "level " << level;
    }
}

TEST(LevelBuilder, BuildsWithoutAllocating)
{
    // Both builders, the fallback switch, the spectrum and the table are set up before the guard
    // starts, so that it counts allocations made while building and not those of preparation.
    hx::LevelBuilder fftw, fallback;
    fallback.useFallback();
    std::mt19937 random(3);
    const auto spectrum = randomSpectrum(random, 1.0f);
    std::vector<float> table(hx::kTableLength);

    nztest::AllocationGuard guard;
    // Each level is built on both paths, since a buffer allocated on first use at some size would
    // otherwise escape notice.
    for (int level = 0; level < hx::kMipLevels; ++level)
    {
        fftw.build(spectrum, hx::mipHarmonics(level), table.data());
        fallback.build(spectrum, hx::mipHarmonics(level), table.data());
    }
    EXPECT_EQ(guard.count(), 0u);
}
} // namespace
