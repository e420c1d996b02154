// The loop slicer: where it cuts and what it refuses.

#include "LoopSlicer.h"
#include "SampleAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 44100.0;
constexpr int kTwoSeconds = 88200;
// Half of 441 is 220.5, cut to 220 by integer division.
constexpr int kHalfHop = 220; // 10 ms frames of 441 samples

// A kick-like hit: a falling sine under a click, gone within a quarter second.
void addHit(std::vector<float>& x, int at, float level = 0.9f)
{
    // Hits are added to what x already holds, so close ones overlap. The loop stops at the
    // buffer's end or after 11025 samples, where the decay has fallen to about 0.0002. The start
    // must not be negative, since it is cast to an index.
    for (int i = 0; at + i < static_cast<int>(x.size()) && i < 11025; ++i)
    {
        const double t = i / kRate;
        // The sine's argument is a phase in cycles, so its slope is the pitch: 60 + 3 / 0.01 = 360
        // Hz at the start, sinking towards 60 Hz with a 10 ms time constant.
        x[static_cast<size_t>(at + i)] +=
            level * static_cast<float>(std::exp(-t / 0.03) *
                                       std::sin(2.0 * juce::MathConstants<double>::pi *
                                                (60.0 * t + 3.0 * (1.0 - std::exp(-t / 0.01)))));
    }
}

} // namespace

TEST(LoopSlicer, CutsHalfAHopBeforeTheHitNearestEachQuarter)
{
    struct Case
    {
        const char* what;
        std::vector<int> hits;
        // Four parts need five borders: the first is 0, the last is the loop length, and only the
        // three inner ones follow the hits.
        std::array<int, 5> cuts;
    };
    // Hits start on frame borders, so the expected cuts are exact: 22050 + 5 * 441 = 24255 is the
    // start of frame 55, and its cut falls at 24035.
    const Case cases[] = {
        {"kicks on the quarter points",
         {0, 22050, 44100, 66150},
         {0, 22050 - kHalfHop, 44100 - kHalfHop, 66150 - kHalfHop, kTwoSeconds}},
        {"a late second kick",
         {0, 22050 + 5 * 441, 44100, 66150},
         {0, 24255 - kHalfHop, 44100 - kHalfHop, 66150 - kHalfHop, kTwoSeconds}},
        {"an early third kick",
         {0, 22050, 44100 - 12 * 441, 66150},
         {0, 22050 - kHalfHop, 38808 - kHalfHop, 66150 - kHalfHop, kTwoSeconds}},
    };
    for (const auto& c : cases)
    {
        std::vector<float> x(kTwoSeconds, 0.0f);
        for (const int h : c.hits)
            addHit(x, h);
        const auto result = hx::sliceLoop(x.data(), kTwoSeconds, kRate, "Break");
        EXPECT_EQ(result.cuts, c.cuts) << c.what;
        EXPECT_EQ(result.outcome, hx::SliceOutcome::Sliced);
        for (int i = 0; i < 4; ++i)
        {
            // The assertion leaves the test on a null part, before the next line dereferences it.
            ASSERT_NE(result.parts[static_cast<size_t>(i)], nullptr) << c.what;
            EXPECT_EQ(result.parts[static_cast<size_t>(i)]->name, "Break " + juce::String(i + 1) + "/4");
        }
    }
}

TEST(LoopSlicer, AHitAtTheQuarterBeatsALouderOneAtTheEdgeOfTheSearch)
{
    // 200 frames: the search reaches 25 frames either side, where a hit counts half.
    std::vector<float> x(kTwoSeconds, 0.0f);
    // In level terms the far hit's 0.9 halves to 0.45, just under this hit's 0.5, so the distance
    // weighting decides the outcome.
    addHit(x, 22050, 0.5f);
    addHit(x, 22050 + 25 * 441, 0.9f);
    EXPECT_EQ(hx::findSliceCuts(x.data(), kTwoSeconds, kRate)[1], 22050 - kHalfHop);
}

TEST(LoopSlicer, WithoutHitsCutsAtTheQuarterPointsLessHalfAHop)
{
    // A square wave with exactly seven periods per frame: every frame equally loud, no rise anywhere.
    std::vector<float> x(kTwoSeconds);
    // The period is 63 samples and 441 / 63 = 7. Every sample has magnitude 0.5, so no frame holds
    // more energy than another.
    for (int i = 0; i < kTwoSeconds; ++i)
        x[static_cast<size_t>(i)] = (i % 63) < 31 ? 0.5f : -0.5f;
    const auto result = hx::sliceLoop(x.data(), kTwoSeconds, kRate, "Drone");
    const std::array<int, 5> expected{0, 22050 - kHalfHop, 44100 - kHalfHop, 66150 - kHalfHop, kTwoSeconds};
    EXPECT_EQ(result.cuts, expected);
    EXPECT_EQ(result.outcome, hx::SliceOutcome::Sliced);
}

TEST(LoopSlicer, RefusesLoopsShorterThanFourTenthsOfASecond)
{
    struct Case
    {
        int samples;
        hx::SliceOutcome outcome;
    };
    // 0.4 s at 44100 Hz is 17640 samples: that length is accepted and one sample less is refused.
    // The zero case passes an empty vector's data pointer.
    const Case cases[] = {{13230, hx::SliceOutcome::TooShort}, // 0.3 s
                          {17639, hx::SliceOutcome::TooShort},
                          {17640, hx::SliceOutcome::Sliced}, // 0.4 s
                          {0, hx::SliceOutcome::TooShort}};
    for (const auto& c : cases)
    {
        // Reseeding for each case makes a shorter loop the exact beginning of a longer one, so
        // only the length differs.
        juce::Random random(3);
        std::vector<float> x(static_cast<size_t>(c.samples));
        for (auto& s : x)
            s = random.nextFloat() - 0.5f;
        EXPECT_EQ(hx::sliceLoop(x.data(), c.samples, kRate, "Loop").outcome, c.outcome)
            << c.samples << " samples";
    }
    EXPECT_EQ(hx::sliceOutcomeMessage(hx::SliceOutcome::TooShort, "Loop.wav"),
              "Loop.wav is too short to slice");
}
