/*
 * Checks the path from analysed samples to playable wavetables. blendSpectrum mixes up to four
 * weighted records at a scan position into a Spectrum of 512 harmonics, shapes it with a tilt
 * curve and scales it to an RMS of 0.25. TableBuilder::build then turns that Spectrum into a
 * one-cycle table cut off at a harmonic count, which mipHarmonics gives for each level and
 * chooseMipLevel picks by pitch. The records are made by hand, so the expected values can be
 * worked out on paper, recomputed by a plain scalar loop or measured with a direct DFT.
 */
#include "HarmonicTables.h"

#include "BoundedExp.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>

namespace
{
using Samples = std::array<std::shared_ptr<const hx::AnalyzedSample>, 4>;

// A hand-made record whose harmonic h in frame k has magnitude magnitude(k, h) and phase 0.
std::shared_ptr<const hx::AnalyzedSample> synthetic(const std::function<float(int, int)>& magnitude)
{
    auto s = std::make_shared<hx::AnalyzedSample>();
    const auto n = (size_t)hx::AnalyzedSample::kValues;
    s->harmonicRe.assign(n, 0.0f);
    s->harmonicIm.assign(n, 0.0f);
    s->harmonicMag.assign(n, 0.0f);
    s->harmonicLogMag.assign(n, 0.0f);
    for (int k = 0; k < 32; ++k)
        for (int h = 1; h <= 512; ++h)
        {
            // Records hold no DC term: harmonic 1 of frame 0 is element 0 and harmonic 512 of
            // frame 31 is element 31 * 512 + 511 = 16383. A Spectrum differs, keeping harmonic h
            // at index h.
            const auto i = (size_t)(k * 512 + h - 1);
            const float m = magnitude(k, h);
            s->harmonicRe[i] = m;
            s->harmonicMag[i] = m;
            // The 0.0001 floor keeps the log of a zero magnitude finite, at about -9.21. The
            // Multiply expectations below subtract the same 0.0001 after the exp, so the two
            // constants must stay equal.
            s->harmonicLogMag[i] = std::log(m + 0.0001f);
        }
    return s;
}

std::array<float, hx::kSpectrumSize> flatTilt()
{
    std::array<float, hx::kSpectrumSize> t{};
    hx::fillTiltCurve(0.0f, t.data());
    return t;
}

double cycleRms(const hx::Spectrum& s)
{
    double e = 0.0;
    for (int h = 1; h <= 512; ++h)
        e += (double)s.re[(size_t)h] * s.re[(size_t)h] + (double)s.im[(size_t)h] * s.im[(size_t)h];
    return std::sqrt(e * 0.5);
}

// Amplitude of harmonic h (cycles per table) in a built table, by direct DFT.
double harmonicAmplitude(const float* table, int h)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < hx::kTableSize; ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * h * i / hx::kTableSize;
        re += table[i] * std::cos(phase);
        im += table[i] * std::sin(phase);
    }
    // A harmonic of amplitude A correlates to A * kTableSize / 2, hence the factor 2. This holds
    // for h from 1 to just below half the table size; above that the DFT would report aliases of
    // lower harmonics.
    return 2.0 * std::hypot(re, im) / hx::kTableSize;
}
} // namespace

TEST(SpectralBlend, NoActiveSlotGivesASawtoothAtRms025)
{
    const auto tilt = flatTilt();
    // The one nonzero weight is too small to count as active, so the set with a real record must
    // give the same sawtooth as the empty set.
    const float weights[4] = {0.00005f, 0.0f, 0.0f, 0.0f};
    Samples samples{synthetic([](int, int) { return 1.0f; }), nullptr, nullptr, nullptr};
    hx::Spectrum s;
    for (const Samples& set : {Samples{}, samples})
    {
        hx::blendSpectrum(set, weights, 0.3f, 0, tilt.data(), s);
        EXPECT_EQ(s.re[0], 0.0f);
        EXPECT_EQ(s.im[0], 0.0f);
        EXPECT_NEAR(cycleRms(s), 0.25, 1e-6);
        for (int h = 1; h <= 512; ++h)
        {
            ASSERT_EQ(s.re[(size_t)h], 0.0f);
            // A sawtooth's harmonics fall as 1 / h, so im[h] * h gives im[1] back. The squares of
            // 1 / h sum to about 1.643 over 512 harmonics, which puts im[1] near -sqrt(0.125 /
            // 1.643) = -0.276 at RMS 0.25.
            ASSERT_NEAR(s.im[(size_t)h] * (float)h, s.im[1], 1e-6f) << h;
        }
        // With a harmonic defined as A cos(2 pi t + phi), a negative im is a positive sine. That
        // sign makes the ramp start high and fall.
        EXPECT_LT(s.im[1], 0.0f);
    }

    // The table is a ramp that falls through the cycle and jumps back up at its start.
    hx::TableBuilder builder;
    std::vector<float> table(hx::kTableLength);
    builder.build(s, 64, table.data());
    // The four points lie at 1/8, 3/8, 5/8 and 7/8 of the 2048-sample cycle, well away from the
    // jump at its start, where the ripple of a band-limited ramp is largest.
    EXPECT_GT(table[256], table[768]);
    EXPECT_GT(table[768], table[1280]);
    EXPECT_GT(table[1280], table[1792]);
    EXPECT_GT(table[256], 0.0f);
    EXPECT_LT(table[1792], 0.0f);
}

TEST(SpectralBlend, ScanPositionInterpolatesNeighbouringFrames)
{
    // Harmonic 2 grows with the frame number, harmonic 1 stays 1: their ratio shows where we read.
    Samples samples{synthetic([](int k, int h) { return h == 1 ? 1.0f : (h == 2 ? (float)k : 0.0f); })};
    const float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const auto tilt = flatTilt();
    hx::Spectrum s;
    struct Case
    {
        float position, ratio;
    };
    // The position spans frames 0 to 31, so 0.5 reads at frame 15.5, halfway between harmonic 2
    // magnitudes of 15 and 16, and 0.1 reads at 3.1. Positions 2 and -1 are clamped to the last
    // and first frame.
    for (const auto& c : {Case{0.0f, 0.0f}, Case{0.5f, 15.5f}, Case{1.0f, 31.0f}, Case{2.0f, 31.0f},
                          Case{-1.0f, 0.0f}, Case{0.1f, 3.1f}})
    {
        hx::blendSpectrum(samples, weights, c.position, 0, tilt.data(), s);
        // Scaling to RMS 0.25 changes the absolute amounts from case to case but multiplies both
        // harmonics alike, so their ratio survives it.
        EXPECT_NEAR(s.re[2] / s.re[1], c.ratio, 1e-4f) << c.position;
        EXPECT_NEAR(cycleRms(s), 0.25, 1e-6);
    }
}

TEST(SpectralBlend, FusionModesCombineHarmonicsAsSpecified)
{
    // Per harmonic (A, B): h1 (1, 0.2), h2 (0, 1), h3 (0.5, 0.5).
    const auto a = synthetic([](int, int h) { return h == 1 ? 1.0f : (h == 3 ? 0.5f : 0.0f); });
    const auto b =
        synthetic([](int, int h) { return h == 1 ? 0.2f : (h <= 3 ? (h == 2 ? 1.0f : 0.5f) : 0.0f); });
    // The empty slot between the two records shows that active slots need not be adjacent. Both
    // records have phase 0, so a blended harmonic lies wholly in re and the ratios of re are
    // ratios of magnitudes.
    const Samples samples{a, nullptr, b, nullptr};
    const float weights[4] = {0.5f, 0.0f, 0.5f, 0.0f};
    const auto tilt = flatTilt();
    hx::Spectrum s;

    hx::blendSpectrum(samples, weights, 0.0f, hx::kFusionBlend, tilt.data(), s);
    // The weighted sums are 0.5 * 1 + 0.5 * 0.2 = 0.6 for harmonic 1, 0.5 * 0 + 0.5 * 1 = 0.5 for
    // harmonic 2 and 0.5 for harmonic 3.
    EXPECT_NEAR(s.re[2] / s.re[1], 0.5f / 0.6f, 1e-5f);
    EXPECT_NEAR(s.re[3] / s.re[1], 0.5f / 0.6f, 1e-5f);

    // Max takes the larger magnitude of each harmonic at full level.
    hx::blendSpectrum(samples, weights, 0.0f, hx::kFusionMax, tilt.data(), s);
    // The maxima are 1, 1 and 0.5. Scaling them by the weights of 0.5 would not show here, since
    // it cancels in the ratios.
    EXPECT_NEAR(s.re[2] / s.re[1], 1.0f, 1e-5f);
    EXPECT_NEAR(s.re[3] / s.re[1], 0.5f, 1e-5f);

    // Multiply is a weighted geometric mean: a harmonic missing in one sample stays (close to) silent.
    hx::blendSpectrum(samples, weights, 0.0f, hx::kFusionMultiply, tilt.data(), s);
    // Equal weights make the geometric mean a square root, taken with the 0.0001 floor added to
    // each magnitude and removed afterwards: sqrt(1.0001 * 0.2001) - 0.0001 is about 0.447.
    const float g1 = std::sqrt(1.0001f * 0.2001f) - 0.0001f;
    EXPECT_NEAR(s.re[3] / s.re[1], (0.5001f - 0.0001f) / g1, 1e-3f);
    // The floor leaves a small residue when one record lacks the harmonic: sqrt(0.0001 * 1.0001) -
    // 0.0001 is about 0.0099, and 0.0099 / 0.447 is about 0.022. Harmonic 4 is missing in both
    // records, so there the floor cancels.
    EXPECT_LT(std::abs(s.re[2] / s.re[1]), 0.03f);
    EXPECT_NEAR(s.re[4], 0.0f, 1e-6f);

    // Unknown modes blend.
    hx::Spectrum blended;
    hx::blendSpectrum(samples, weights, 0.0f, hx::kFusionBlend, tilt.data(), blended);
    hx::blendSpectrum(samples, weights, 0.0f, 7, tilt.data(), s);
    EXPECT_EQ(s.re, blended.re);
}

TEST(SpectralBlend, KeepsTheBlendedPhaseAndSilencesAnAllZeroSpectrum)
{
    // The record is copied because synthetic returns a pointer to const. Its magnitudes are left
    // as they are, so the loop below changes a phase and nothing else.
    auto rotated =
        std::make_shared<hx::AnalyzedSample>(*synthetic([](int, int h) { return h <= 2 ? 1.0f : 0.0f; }));
    for (int k = 0; k < 32; ++k)
    {
        rotated->harmonicRe[(size_t)(k * 512 + 1)] = 0.0f; // harmonic 2 at phase 90 degrees
        rotated->harmonicIm[(size_t)(k * 512 + 1)] = 1.0f;
    }
    const float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const auto tilt = flatTilt();
    hx::Spectrum s;
    hx::blendSpectrum({rotated}, weights, 0.2f, hx::kFusionMax, tilt.data(), s);
    EXPECT_NEAR(s.re[2], 0.0f, 1e-7f);
    // Harmonics 1 and 2 have equal magnitude, so after scaling the imaginary part of harmonic 2
    // must equal the real part of harmonic 1.
    EXPECT_NEAR(s.im[2], s.re[1], 1e-6f);

    // Here a slot is active but has no energy, which is a different case from no active slot: the
    // result is silence, not the sawtooth. Scaling to RMS 0.25 must not divide by the zero level.
    hx::blendSpectrum({synthetic([](int, int) { return 0.0f; })}, weights, 0.2f, hx::kFusionBlend,
                      tilt.data(), s);
    for (int h = 0; h <= 512; ++h)
        ASSERT_EQ(s.re[(size_t)h], 0.0f);
    hx::TableBuilder builder;
    // The table starts at 1 so that the zeros found afterwards prove that build wrote every
    // element, including the one past the cycle.
    std::vector<float> table(hx::kTableLength, 1.0f);
    builder.build(s, 512, table.data());
    for (const float v : table)
        ASSERT_EQ(v, 0.0f);
}

// The per-harmonic phase pass runs as vector code; it must give exactly what one harmonic at a time with
// a branch gives: harmonics without phase (0, tiny, right at the 1e-12 edge), huge and negative parts,
// magnitudes of 0, in every fusion mode. One slot at weight 1 and frame 0 passes its frame on unchanged.
TEST(SpectralBlend, PhasePassGivesExactlyWhatAPerHarmonicBranchGives)
{
    auto s = std::make_shared<hx::AnalyzedSample>(*synthetic([](int, int) { return 0.0f; }));
    juce::Random random(11);
    const float edges[] = {0.0f, 1e-13f, 1e-12f, 1.0000001e-12f, 2e-12f, -3e-12f, 1e-20f, 1e18f, -0.5f};
    for (int h = 0; h < 512; ++h)
    {
        const auto i = (size_t)h;
        // The first 81 elements run through every pairing of the nine edge values: h % 9 picks the
        // real part and h / 9 the imaginary part. Element h is harmonic h + 1 of frame 0.
        const bool edge = h < 81;
        s->harmonicRe[i] = edge ? edges[h % 9] : random.nextFloat() * 2.0f - 1.0f;
        // Every seventh of the remaining elements gets a purely real value. With the zero
        // magnitudes at every fifth element below, special and ordinary harmonics sit side by
        // side, as a vectorised pass has to handle them.
        s->harmonicIm[i] = edge ? edges[h / 9] : (h % 7 == 0 ? 0.0f : random.nextFloat() * 2.0f - 1.0f);
        s->harmonicMag[i] = h % 5 == 0 ? 0.0f : random.nextFloat();
        s->harmonicLogMag[i] = std::log(s->harmonicMag[i] + 0.0001f);
    }
    const float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const auto tilt = flatTilt();
    for (const int mode : {hx::kFusionBlend, hx::kFusionMultiply, hx::kFusionMax})
    {
        hx::Spectrum expected;
        double energy = 0.0;
        for (size_t h = 1; h <= 512; ++h)
        {
            const float re = s->harmonicRe[h - 1], im = s->harmonicIm[h - 1];
            // Multiply works from the log magnitudes even with one slot, so the expectation must
            // go through boundedExp too, not std::exp, which may differ in the last bits. Rounding
            // can leave the difference just below 0, hence the clamp.
            const float m = mode == hx::kFusionMultiply
                                ? std::max(0.0f, hx::boundedExp(s->harmonicLogMag[h - 1]) - 0.0001f)
                                : s->harmonicMag[h - 1];
            // Dividing by the length c keeps the direction of (re, im) and replaces its size with
            // m. The edge value 1e18 squares to 1e36, which still fits a float.
            const float c = std::sqrt(re * re + im * im);
            if (c > 1e-12f)
            {
                expected.re[h] = re * m / c;
                expected.im[h] = im * m / c;
            }
            else
            {
                expected.re[h] = m;
                expected.im[h] = 0.0f;
            }
            energy += (double)m * m; // the level comes from the magnitudes
        }
        const auto g = static_cast<float>(0.25 / std::sqrt(energy * 0.5));
        hx::Spectrum blended;
        hx::blendSpectrum({s}, weights, 0.0f, mode, tilt.data(), blended);
        for (size_t h = 1; h <= 512; ++h)
        {
            // The comparison is exact, so the order of the float operations matters: re * m / c
            // first, then the gain. Regrouping them as re / c * m could round differently and fail
            // here.
            ASSERT_EQ(blended.re[h], expected.re[h] * g) << "mode " << mode << ", harmonic " << h;
            ASSERT_EQ(blended.im[h], expected.im[h] * g) << "mode " << mode << ", harmonic " << h;
        }
    }
}

// The engine blends only the harmonics its levels read: those come out exactly as in the full blend,
// level included, in every fusion mode and under a tilt, and everything above them is 0.
TEST(SpectralBlend, BlendUpToALimitGivesTheFullBlendsHarmonicsAndZeroAbove)
{
    juce::Random random(5);
    // Magnitudes fall as 1 / h and rise slightly with the frame, and every ninth harmonic is
    // silent. The generator is captured by reference, so each record made draws fresh phases
    // instead of repeating those of the first.
    const auto phased = [&random](float scale)
    {
        auto s = std::make_shared<hx::AnalyzedSample>(
            *synthetic([scale](int k, int h)
                       { return h % 9 == 4 ? 0.0f : scale / (float)h * (1.0f + 0.01f * (float)k); }));
        for (size_t i = 0; i < s->harmonicRe.size(); ++i)
        {
            const float angle = random.nextFloat() * 6.2831853f;
            // Both parts are derived from the stored magnitude, which keeps re, im, magnitude and
            // log magnitude consistent when the phase is turned.
            s->harmonicIm[i] = s->harmonicMag[i] * std::sin(angle);
            s->harmonicRe[i] = s->harmonicMag[i] * std::cos(angle);
        }
        return std::shared_ptr<const hx::AnalyzedSample>(s);
    };
    const Samples two{phased(1.0f), nullptr, phased(0.6f), nullptr};
    const float weights[4] = {0.3f, 0.0f, 0.7f, 0.0f};
    std::array<float, hx::kSpectrumSize> dark{}, bright{};
    hx::fillTiltCurve(-0.6f, dark.data());
    hx::fillTiltCurve(0.5f, bright.data());
    const auto flat = flatTilt();
    // The empty set takes the same limits through the sawtooth that stands in when no slot is
    // active.
    for (const Samples& set : {two, Samples{}})
        for (const int mode : {hx::kFusionBlend, hx::kFusionMultiply, hx::kFusionMax})
            for (const float* tilt :
                 std::initializer_list<const float*>{flat.data(), dark.data(), bright.data()})
            {
                hx::Spectrum full;
                hx::blendSpectrum(set, weights, 0.37f, mode, tilt, full);
                ASSERT_NEAR(cycleRms(full), 0.25, 1e-6);
                for (const int limit : {1, 45, 128, 512, 0, -1, 600})
                {
                    SCOPED_TRACE("mode " + std::to_string(mode) + ", limit " + std::to_string(limit));
                    // A limit below 1 or above 512 asks for all 512 harmonics.
                    const int n = limit < 1 ? 512 : std::min(limit, 512);
                    hx::Spectrum part;
                    // Filling the output with 7 exposes any harmonic above the limit, or the DC
                    // term, that the call leaves unwritten.
                    part.re.fill(7.0f);
                    part.im.fill(7.0f);
                    hx::blendSpectrumUpTo(set, weights, 0.37f, mode, tilt, limit, part);
                    for (size_t h = 0; h <= 512; ++h)
                    {
                        // The gain has to come from the energy of all 512 harmonics, not just
                        // those kept. For the untilted sawtooth at limit 1, scaling harmonic 1 by
                        // itself would give 0.354 where the full blend has 0.276.
                        ASSERT_EQ(part.re[h], (int)h <= n ? full.re[h] : 0.0f) << h;
                        ASSERT_EQ(part.im[h], (int)h <= n ? full.im[h] : 0.0f) << h;
                    }
                }
            }
}

// The Multiply magnitudes' exp: within an ulp or two of std::exp wherever the log magnitudes lie, 0 far
// below and finite far above, never NaN; and the blend stays finite whatever the log magnitudes hold.
TEST(SpectralBlend, BoundedExpFollowsStdExpAndStaysFinite)
{
    // Epsilon is the spacing of floats just above 1, so bounding the ratio this way allows a
    // relative error of about two units in the last place at every size of result.
    const float ulps2 = 2.0f * std::numeric_limits<float>::epsilon();
    for (float x = -87.0f; x <= 88.0f; x += 0.00731f)
        ASSERT_NEAR(hx::boundedExp(x) / std::exp(x), 1.0f, ulps2) << x;
    // A finer sweep covers the logs of magnitudes from 0, where the floor gives about -9.21, up to
    // slightly more than 1.
    for (float x = std::log(0.0001f) - 0.01f; x <= 0.01f; x += 0.0001f) // one sample's log magnitudes
        ASSERT_NEAR(hx::boundedExp(x) / std::exp(x), 1.0f, ulps2) << x;

    // exp(88) is about 1.65e38, below the largest float of about 3.4e38. Inputs above 88 hold at
    // this value instead of growing to infinity.
    const float inf = std::numeric_limits<float>::infinity(), big = std::exp(88.0f);
    struct Case
    {
        float x, expected, tolerance;
    };
    // A tolerance of 0 demands the exact value. The cut to 0 lies between -87.5 and -87, and NaN
    // also gives 0.
    const Case cases[] = {{-inf, 0.0f, 0.0f},
                          {-1e30f, 0.0f, 0.0f},
                          {-200.0f, 0.0f, 0.0f},
                          {-87.5f, 0.0f, 0.0f},
                          {-87.0f, std::exp(-87.0f), ulps2 * std::exp(-87.0f)},
                          {-1e-30f, 1.0f, 0.0f},
                          {0.0f, 1.0f, 0.0f},
                          {1e-30f, 1.0f, 0.0f},
                          {88.0f, big, ulps2 * big},
                          {88.5f, big, ulps2 * big},
                          {1e30f, big, ulps2 * big},
                          {inf, big, ulps2 * big},
                          {std::nanf(""), 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        const float e = hx::boundedExp(c.x);
        ASSERT_TRUE(std::isfinite(e)) << c.x;
        EXPECT_NEAR(e, c.expected, c.tolerance) << c.x;
    }

    // Log magnitudes far outside what an analysis makes, in one record and in a weighted sum of two.
    auto wild = std::make_shared<hx::AnalyzedSample>(*synthetic([](int, int h) { return 1.0f / (float)h; }));
    const float logs[] = {1e30f, -1e30f, std::nanf(""), 200.0f, -200.0f, 88.0f, 0.0f, inf, -inf};
    // 512 leaves a remainder of 8 when divided by 9, so a harmonic gets different entries in
    // neighbouring frames. Position 0.5 reads between frames 15 and 16, where harmonic 6 holds
    // -inf and inf, a pair whose sum is NaN.
    for (size_t i = 0; i < wild->harmonicLogMag.size(); ++i)
        wild->harmonicLogMag[i] = logs[i % 9];
    const float weights[4] = {1.0f, 0.0f, 0.5f, 0.0f};
    const auto tilt = flatTilt();
    hx::Spectrum s;
    hx::blendSpectrum({wild, nullptr, wild, nullptr}, weights, 0.5f, hx::kFusionMultiply, tilt.data(), s);
    for (size_t h = 0; h <= 512; ++h)
        ASSERT_TRUE(std::isfinite(s.re[h]) && std::isfinite(s.im[h])) << h;
}

TEST(SpectralBlend, TiltCurveShapesHarmonics)
{
    std::array<float, hx::kSpectrumSize> dark{}, bright{}, flat{};
    hx::fillTiltCurve(-1.0f, dark.data());
    hx::fillTiltCurve(3.0f, bright.data()); // clamped to +1
    hx::fillTiltCurve(0.0f, flat.data());
    EXPECT_EQ(dark[0], 0.0f);
    EXPECT_EQ(flat[0], 0.0f);
    // At full tilt the factor is h to the power 0.8 or -0.8: harmonic 100 is multiplied by about
    // 39.8 when bright and 0.025 when dark. Harmonic 1 is the pivot, as 1 to any power is 1.
    EXPECT_FLOAT_EQ(dark[100], std::pow(100.0f, -0.8f));
    EXPECT_FLOAT_EQ(bright[100], std::pow(100.0f, 0.8f));
    EXPECT_FLOAT_EQ(flat[512], 1.0f);

    const float weights[4] = {};
    hx::Spectrum s;
    hx::blendSpectrum({}, weights, 0.0f, 0, dark.data(), s);
    // With no slot active the 1 / h sawtooth is multiplied by h^-0.8, giving h^-1.8, or about
    // 0.016 for harmonic 10. The RMS below is still 0.25, so the level is set after the tilt.
    for (int h : {2, 10, 100, 512})
        EXPECT_NEAR(s.im[(size_t)h] / s.im[1], std::pow((float)h, -1.8f), 1e-6f) << h;
    EXPECT_NEAR(cycleRms(s), 0.25, 1e-6);
}

TEST(SpectralTables, CalibratedSoAUnitFirstHarmonicPeaksAtOne)
{
    hx::TableBuilder builder;
    hx::Spectrum s;
    // The remaining harmonics are expected to be 0 in a new Spectrum. The table is then one cosine
    // cycle: 1 at sample 0, 0 at the quarter and -1 at the half.
    s.re[1] = 1.0f;
    std::vector<float> table(hx::kTableLength);
    builder.build(s, 512, table.data());
    EXPECT_NEAR(table[0], 1.0f, 1e-5f);
    EXPECT_NEAR(table[1024], -1.0f, 1e-5f);
    EXPECT_NEAR(table[512], 0.0f, 1e-5f);
    // The sample after the 2048 of the cycle is an exact copy of the first.
    EXPECT_EQ(table[2048], table[0]);

    // Phase convention: im = A sin(phi) with A cos(2 pi t + phi); phi = 90 degrees gives -sin.
    s.re[1] = 0.0f;
    s.im[1] = 1.0f;
    builder.build(s, 512, table.data());
    EXPECT_NEAR(table[512], -1.0f, 1e-5f);
}

TEST(SpectralTables, FadesTheTopQuarterAndStopsAtTheHarmonicLimit)
{
    hx::TableBuilder builder;
    hx::Spectrum s;
    for (int h = 1; h <= 512; ++h)
        s.re[(size_t)h] = 0.01f;
    std::vector<float> table(hx::kTableLength);

    builder.build(s, 72, table.data());
    for (int h = 1; h <= 90; ++h)
    {
        // A quarter of 72 is 18, so harmonics 55 to 72 fade linearly: 55 keeps 18/19 of its
        // amplitude and 72 keeps 1/19. The divisor 19 stops the fade short of 0, so the harmonic
        // at the limit still sounds.
        const double expected = h <= 54 ? 0.01 : (h <= 72 ? 0.01 * (72 - h + 1) / 19.0 : 0.0);
        ASSERT_NEAR(harmonicAmplitude(table.data(), h), expected, 1e-5) << h;
    }

    // Fewer than 8 harmonics are not faded.
    builder.build(s, 5, table.data());
    EXPECT_NEAR(harmonicAmplitude(table.data(), 5), 0.01, 1e-6);
    EXPECT_NEAR(harmonicAmplitude(table.data(), 6), 0.0, 1e-6);

    // Every level is band-limited to its harmonic count, and out-of-range requests mean 512.
    for (int level = 0; level < hx::kMipLevels; ++level)
    {
        const int limit = hx::mipHarmonics(level);
        builder.build(s, limit, table.data());
        EXPECT_GT(harmonicAmplitude(table.data(), limit), 0.0) << level;
        if (limit < 512)
        {
            EXPECT_NEAR(harmonicAmplitude(table.data(), limit + 1), 0.0, 1e-6) << level;
        }
        double above = 0.0;
        // The scan samples every third harmonic above the limit and stops at 1023, the last one
        // below half the table size that harmonicAmplitude can measure.
        for (int h = limit + 1; h <= std::min(limit + 40, 1023); h += 3)
            above = std::max(above, harmonicAmplitude(table.data(), h));
        EXPECT_LT(above, 1e-6) << level;
    }
    std::vector<float> full(hx::kTableLength), negative(hx::kTableLength), big(hx::kTableLength);
    builder.build(s, 512, full.data());
    builder.build(s, -3, negative.data());
    builder.build(s, 4000, big.data());
    EXPECT_EQ(full, negative);
    EXPECT_EQ(full, big);
}

TEST(SpectralTables, MipLevelsKeepEveryHarmonicBelowTheLimit)
{
    // Two levels make an octave: each count is 512 / sqrt(2)^j, rounded, as in 512 / 1.414 = 362.
    // Levels 17 and 18 both end up with one harmonic.
    const int expected[hx::kMipLevels] = {512, 362, 256, 181, 128, 91, 64, 45, 32, 23,
                                          16,  11,  8,   6,   4,   3,  2,  1,  1};
    for (int j = 0; j < hx::kMipLevels; ++j)
    {
        EXPECT_EQ(hx::mipHarmonics(j), expected[j]);
        EXPECT_EQ(hx::mipHarmonics(j), std::max(1, (int)std::round(512.0 * std::pow(2.0, -j / 2.0))));
    }

    // The top harmonic must stay within 0.47 of the sample rate: 0.47 * 44100 / 440 = 47.1, so the
    // 64 harmonics of level 6 are too many and the 45 of level 7 fit.
    EXPECT_EQ(hx::chooseMipLevel(440.0, 44100.0), 7);
    EXPECT_EQ(hx::chooseMipLevel(20.0, 44100.0), 0);
    EXPECT_EQ(hx::chooseMipLevel(0.0, 44100.0), 0);
    // Above 0.47 of the rate not even harmonic 1 fits, and the last level is the fallback.
    EXPECT_EQ(hx::chooseMipLevel(0.48 * 44100.0, 44100.0), 18);
    EXPECT_EQ(hx::chooseMipLevel(1e9, 48000.0), 18);

    for (double sr : {44100.0, 48000.0, 96000.0})
        for (double f = 10.0; f < 0.47 * sr; f *= 1.07)
        {
            const int level = hx::chooseMipLevel(f, sr);
            ASSERT_LE(hx::mipHarmonics(level) * f, 0.47 * sr + 1e-6) << f;
            if (level > 0)
            {
                // The level before the chosen one must be too rich, which proves that the choice
                // is the first level that fits and no harmonics are given up needlessly.
                ASSERT_GT(hx::mipHarmonics(level - 1) * f, 0.47 * sr) << f;
            }
        }
}

TEST(SpectralTables, BlendAndBuildDoNotAllocate)
{
    const Samples samples{synthetic([](int k, int h) { return 1.0f / (float)(h + k); }), nullptr,
                          synthetic([](int, int h) { return h % 2 ? 1.0f / (float)h : 0.0f; }), nullptr};
    const float weights[4] = {0.3f, 0.0f, 0.7f, 0.0f};
    std::array<float, hx::kSpectrumSize> tilt{};
    hx::WavetableMipSet mips;
    // 19 levels times 2 tables times 2049 samples make 77862.
    ASSERT_EQ(mips.tables.size(), 77862u);
    hx::TableBuilder builder;
    hx::Spectrum s;

    // The guard starts after the records, the mip set and the builder exist, since creating those
    // may allocate. The loop then varies tilt, position, mode and target table.
    nztest::AllocationGuard guard;
    for (int block = 0; block < 8; ++block)
    {
        hx::fillTiltCurve(0.1f * (float)block - 0.4f, tilt.data());
        hx::blendSpectrum(samples, weights, 0.1f * (float)block, block % 3, tilt.data(), s);
        builder.build(s, hx::mipHarmonics(3), mips.table(3, block % 2));
        builder.build(s, hx::mipHarmonics(7), mips.table(7, block % 2));
    }
    EXPECT_EQ(guard.count(), 0u);
    for (const float v : mips.tables)
        ASSERT_TRUE(std::isfinite(v));
    // The tables lie one after another, the two of a level side by side, so table(level, i) starts
    // at (2 * level + i) * kTableLength.
    EXPECT_EQ(mips.table(4, 1) - mips.table(4, 0), hx::kTableLength);
    EXPECT_EQ(mips.table(5, 0) - mips.tables.data(), 10 * hx::kTableLength);
}
