// The drive stage keeps its curve: the averaged clipper is the curve's mean over each step, slow inputs
// come out as the curve of the input, and the block path (which runs the cheaper clipper for blocks that
// stay inside the edge) gives exactly what the sample-by-sample path gives.

#include "DriveStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The curve's mean from x0 to x1 by Simpson's rule in double (the curve itself where they meet).
double curveMean(double x0, double x1)
{
    const auto curve = [](double x)
    {
        x = std::clamp(x, -4.5, 4.5);
        return x * (x * x + 27.0) / (9.0 * x * x + 27.0);
    };
    if (x0 == x1)
        return curve(x0);
    constexpr int kSteps = 20000;
    const double h = (x1 - x0) / kSteps;
    double sum = curve(x0) + curve(x1);
    for (int i = 1; i < kSteps; ++i)
        sum += curve(x0 + i * h) * (i % 2 == 1 ? 4.0 : 2.0);
    return sum * h / 3.0 / (x1 - x0);
}

struct Segment
{
    float x0, x1;
};
// Still, meeting, inside, across and beyond the edge at 4.5, and the largest jumps.
constexpr Segment kSegments[] = {
    {0.0f, 0.0f},      {1.0f, 1.0f},       {-2.3f, -2.3f},
    {4.5f, 4.5f},      {7.0f, 7.0f},       {-9.0f, -9.0f},
    {1.0f, 1.000001f}, {4.4999f, 4.5001f}, {-4.500001f, -4.499999f},
    {0.2f, 0.3f},      {0.0f, 4.5f},       {-4.5f, 4.5f},
    {4.5f, 0.0f},      {3.0f, 6.0f},       {-10.0f, 10.0f},
    {-8.0f, 2.0f},     {5.0f, 20.0f},      {-1.0f, 1.0f},
    {2.0f, -0.5f},
};
} // namespace

TEST(DriveStage, AveragedClipperIsTheCurvesMeanOverEachStep)
{
    for (const auto& s : kSegments)
    {
        const double expected = curveMean(s.x0, s.x1);
        EXPECT_NEAR(hx::drive::averagedClip(s.x0, s.x1), expected, 2e-6) << s.x0 << " to " << s.x1;
        const hx::drive::Lanes lanes = hx::drive::averagedClip(hx::drive::Lanes{s.x0, s.x1, s.x0, 0.0f},
                                                               hx::drive::Lanes{s.x1, s.x0, s.x1, 0.0f});
        EXPECT_NEAR(lanes[0], expected, 2e-6) << s.x0 << " to " << s.x1;
        EXPECT_NEAR(lanes[1], expected, 2e-6) << s.x1 << " to " << s.x0;
        EXPECT_EQ(lanes[0], lanes[2]);
        if (std::abs(s.x0) <= 4.5f && std::abs(s.x1) <= 4.5f)
        {
            EXPECT_EQ(hx::drive::averagedInside(s.x0, s.x1), hx::drive::averagedClip(s.x0, s.x1));
        }
    }
    EXPECT_FLOAT_EQ(hx::drive::averagedClip(2.0f, 2.0f), hx::softClip(2.0f));
    EXPECT_FLOAT_EQ(hx::drive::averagedClip(9.0f, 9.0f), hx::softClip(9.0f));
}

TEST(DriveStage, SlowInputsFollowTheCurve)
{
    // A 30 Hz sine well inside, around and far past the edge: the output is the curve of the input, a few
    // samples late (the half-band's delay).
    constexpr double kRate = 48000.0;
    for (const float amplitude : {0.5f, 3.0f, 4.6f, 12.0f})
    {
        const int n = 9600;
        std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n)), input(left.size());
        for (int i = 0; i < n; ++i)
            input[static_cast<size_t>(i)] =
                amplitude * static_cast<float>(std::sin(2.0 * kPi * 30.0 * i / kRate));
        left = input;
        for (int i = 0; i < n; ++i)
            right[static_cast<size_t>(i)] = -input[static_cast<size_t>(i)];
        hx::DriveStage stage;
        for (int from = 0; from < n; from += 64)
            stage.process(left.data() + from, right.data() + from, 64, 1.0f);

        // The best delay in tenths of a sample, then the largest error against the delayed curve.
        double bestError = 1e9, bestDelay = 0.0;
        for (int tenths = 0; tenths <= 60; ++tenths)
        {
            const double delay = tenths / 10.0;
            double worst = 0.0;
            for (int i = 100; i < n - 1; ++i)
            {
                const double t = i - delay;
                const int k = static_cast<int>(std::floor(t));
                const double frac = t - k;
                const double x =
                    input[static_cast<size_t>(k)] * (1.0 - frac) + input[static_cast<size_t>(k + 1)] * frac;
                worst = std::max(worst, static_cast<double>(std::abs(left[static_cast<size_t>(i)] -
                                                                     hx::softClip(static_cast<float>(x)))));
                worst = std::max(worst, static_cast<double>(std::abs(right[static_cast<size_t>(i)] +
                                                                     hx::softClip(static_cast<float>(x)))));
            }
            if (worst < bestError)
            {
                bestError = worst;
                bestDelay = delay;
            }
        }
        EXPECT_LT(bestError, 2e-3) << "amplitude " << amplitude;
        EXPECT_LT(bestDelay, 5.0) << "amplitude " << amplitude;
    }
}

TEST(DriveStage, BlocksGiveExactlyWhatSingleSamplesGive)
{
    // Bursts that cross the edge now and then, in blocks of odd sizes: the block path decides per block
    // whether the edge is reached, the sample path per sample. Both must give the same output and keep
    // the same state, on separate sides and on interleaved pairs, with each side on its own.
    const int n = 6000;
    std::vector<float> input(static_cast<size_t>(n)), other(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double envelope = 2.5 + 3.0 * std::sin(2.0 * kPi * i / 700.0);
        input[static_cast<size_t>(i)] = static_cast<float>(envelope * std::sin(2.0 * kPi * i / 37.3));
        // The other side crosses the edge in other blocks.
        other[static_cast<size_t>(i)] =
            static_cast<float>((3.0 - envelope) * std::sin(2.0 * kPi * i / 11.9) - 0.5);
    }
    // Block sizes: 1, 8, 15, ... up to 89 (more than one sub-block too), and 1, 2, 3, 1, ... (a block
    // past the edge right after one that was, then one inside that starts from past the edge).
    struct Sizes
    {
        int modulo, step;
    };
    for (const auto sizes : {Sizes{83, 7}, Sizes{3, 1}})
        for (const bool pairs : {false, true})
        {
            SCOPED_TRACE(pairs ? "interleaved pairs" : "separate sides");
            SCOPED_TRACE(sizes.step);
            hx::DriveStage blocks, leftSamples, rightSamples;
            std::vector<float> left = input, right = other, both(2 * static_cast<size_t>(n));
            for (size_t i = 0; i < input.size(); ++i)
                both[2 * i] = input[i], both[2 * i + 1] = other[i];
            int from = 0;
            for (int size = 1; from < n; size = size % sizes.modulo + sizes.step)
            {
                const int count = std::min(size, n - from);
                if (pairs)
                    blocks.processPairs(both.data() + 2 * from, count, 1.0f);
                else
                    blocks.process(left.data() + from, right.data() + from, count, 1.0f);
                from += count;
            }
            int beyond = 0;
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<size_t>(i);
                const float l = pairs ? both[2 * k] : left[k], r = pairs ? both[2 * k + 1] : right[k];
                ASSERT_EQ(l, leftSamples.processMono(input[k])) << "sample " << i;
                ASSERT_EQ(r, rightSamples.processMono(other[k])) << "sample " << i;
                beyond += std::abs(input[k]) > 4.5f;
            }
            EXPECT_GT(beyond, 300); // the case does cross the edge
        }
}

// Two stages' up-samplers and clippers run side by side give each stage exactly what it gives alone,
// also when one stage reaches past the edge in a block and the other does not, and in the block after.
TEST(DriveStage, TwoStagesSideBySideGiveWhatEachGivesAlone)
{
    const int n = 6000;
    std::vector<float> a(2 * static_cast<size_t>(n)), b(2 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const auto k = 2 * static_cast<size_t>(i);
        const double envelope = 2.5 + 3.0 * std::sin(2.0 * kPi * i / 700.0);
        a[k] = static_cast<float>(envelope * std::sin(2.0 * kPi * i / 37.3));
        a[k + 1] = static_cast<float>((3.0 - envelope) * std::sin(2.0 * kPi * i / 11.9) - 0.5);
        b[k] = static_cast<float>((5.5 - envelope) * std::sin(2.0 * kPi * i / 23.1));
        b[k + 1] = 0.7f * a[k];
    }
    for (const int modulo : {83, 3})
    {
        SCOPED_TRACE(modulo);
        hx::DriveStage pairA, pairB, aloneA, aloneB;
        std::vector<float> clipped(4 * hx::DriveStage::kMaxSamples * 4);
        float* const pa = clipped.data();
        float* const pb = pa + 4 * hx::DriveStage::kMaxSamples;
        float* const sa = pb + 4 * hx::DriveStage::kMaxSamples;
        float* const sb = sa + 4 * hx::DriveStage::kMaxSamples;
        int edgeDiffers = 0;
        int from = 0;
        for (int size = 1; from < n; size = size % modulo + (modulo == 3 ? 1 : 7))
        {
            const int count = std::min({size, n - from, hx::DriveStage::kMaxSamples});
            const float* inA = a.data() + 2 * from;
            const float* inB = b.data() + 2 * from;
            hx::DriveStage::clipPairsTwo(pairA, pairB, inA, inB, count, pa, pb);
            aloneA.clipPairs(inA, count, sa);
            aloneB.clipPairs(inB, count, sb);
            ASSERT_EQ(std::memcmp(pa, sa, sizeof(float) * 4 * static_cast<size_t>(count)), 0)
                << "at " << from;
            ASSERT_EQ(std::memcmp(pb, sb, sizeof(float) * 4 * static_cast<size_t>(count)), 0)
                << "at " << from;
            ASSERT_EQ(pairA.beyondEdge, aloneA.beyondEdge);
            ASSERT_EQ(pairB.beyondEdge, aloneB.beyondEdge);
            ASSERT_EQ(std::memcmp(&pairA.up, &aloneA.up, sizeof(pairA.up)), 0);
            ASSERT_EQ(std::memcmp(&pairB.up, &aloneB.up, sizeof(pairB.up)), 0);
            ASSERT_EQ(std::memcmp(&pairA.lastUp, &aloneA.lastUp, sizeof(pairA.lastUp)), 0);
            ASSERT_EQ(std::memcmp(&pairB.lastUp, &aloneB.lastUp, sizeof(pairB.lastUp)), 0);
            edgeDiffers += pairA.beyondEdge != pairB.beyondEdge;
            from += count;
        }
        EXPECT_GT(edgeDiffers, 20);
    }
}
