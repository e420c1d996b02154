// The loop slicer: where it cuts, what it refuses, and what the processor's slots hold afterwards.

#include "LoopSlicer.h"
#include "ExportRender.h"
#include "OfflineRender.h"
#include "PluginProcessor.h"
#include "SampleAnalysis.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using nztest::ScratchFolder;

namespace
{
constexpr double kRate = 44100.0;
constexpr int kTwoSeconds = 88200;
constexpr int kHalfHop = 220; // 10 ms frames of 441 samples

// A kick-like hit: a falling sine under a click, gone within a quarter second.
void addHit(std::vector<float>& x, int at, float level = 0.9f)
{
    for (int i = 0; at + i < static_cast<int>(x.size()) && i < 11025; ++i)
    {
        const double t = i / kRate;
        x[static_cast<size_t>(at + i)] +=
            level * static_cast<float>(std::exp(-t / 0.03) *
                                       std::sin(2.0 * juce::MathConstants<double>::pi *
                                                (60.0 * t + 3.0 * (1.0 - std::exp(-t / 0.01)))));
    }
}

std::vector<float> loopWithHits(int length, std::initializer_list<int> hits)
{
    std::vector<float> x(static_cast<size_t>(length), 0.0f);
    for (const int h : hits)
        addHit(x, h);
    return x;
}

std::shared_ptr<const hx::AnalyzedSample> someSample()
{
    auto x = loopWithHits(20000, {0});
    return hx::analyzeAudio(x.data(), static_cast<int>(x.size()), kRate, "Old");
}
} // namespace

TEST(LoopSlicer, CutsHalfAHopBeforeTheHitNearestEachQuarter)
{
    struct Case
    {
        const char* what;
        std::vector<int> hits;
        std::array<int, 5> cuts;
    };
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
            ASSERT_NE(result.parts[static_cast<size_t>(i)], nullptr) << c.what;
            EXPECT_EQ(result.parts[static_cast<size_t>(i)]->name, "Break " + juce::String(i + 1) + "/4");
        }
    }
}

TEST(LoopSlicer, AHitAtTheQuarterBeatsALouderOneAtTheEdgeOfTheSearch)
{
    // 200 frames: the search reaches 25 frames either side, where a hit counts half.
    std::vector<float> x(kTwoSeconds, 0.0f);
    addHit(x, 22050, 0.5f);
    addHit(x, 22050 + 25 * 441, 0.9f);
    EXPECT_EQ(hx::findSliceCuts(x.data(), kTwoSeconds, kRate)[1], 22050 - kHalfHop);
}

TEST(LoopSlicer, WithoutHitsCutsAtTheQuarterPointsLessHalfAHop)
{
    // A square wave with exactly seven periods per frame: every frame equally loud, no rise anywhere.
    std::vector<float> x(kTwoSeconds);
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
    const Case cases[] = {{13230, hx::SliceOutcome::TooShort}, // 0.3 s
                          {17639, hx::SliceOutcome::TooShort},
                          {17640, hx::SliceOutcome::Sliced}, // 0.4 s
                          {0, hx::SliceOutcome::TooShort}};
    for (const auto& c : cases)
    {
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

TEST(LoopSlicer, LoopSilentAfterItsFirstQuarterFillsOnlySlotOne)
{
    ScratchFolder scratch;
    const auto file = scratch.wav("One Hit.wav", loopWithHits(kTwoSeconds, {0}), kRate, 2);
    HalvexAudioProcessor processor;
    processor.installSlot(3, someSample());
    const int version = processor.getSlotsVersion();
    const auto pool = processor.getKeptSampleCount();

    const auto result = sliceLoopFile(processor, file);
    EXPECT_TRUE(result.installed);
    EXPECT_EQ(result.message, "Sliced One Hit.wav into the 4 slots - hit GENERATE to fuse its parts.");
    ASSERT_NE(processor.getSlot(0), nullptr);
    EXPECT_EQ(processor.getSlot(0)->name, "One Hit 1/4");
    EXPECT_EQ(processor.getSlot(1), nullptr);
    EXPECT_EQ(processor.getSlot(2), nullptr);
    EXPECT_EQ(processor.getSlot(3), nullptr) << "every slot is replaced, emptied where its part was silent";
    EXPECT_EQ(processor.getSlotsVersion(), version + 1);
    EXPECT_EQ(processor.getKeptSampleCount(), pool + 1);
}

TEST(LoopSlicer, FailuresLeaveTheSlotsAsTheyWere)
{
    ScratchFolder scratch;
    struct Case
    {
        juce::File file;
        juce::String message;
    };
    const auto junk = scratch.folder.getChildFile("junk.wav");
    ASSERT_TRUE(junk.replaceWithText("this is not audio"));
    const Case cases[] = {
        {scratch.wav("Quiet.wav", std::vector<float>(kTwoSeconds, 0.0f), kRate, 2), "Quiet.wav is silent"},
        {scratch.wav("Blip.wav", loopWithHits(13230, {0}), kRate, 2), "Blip.wav is too short to slice"},
        {junk, "Couldn't read junk.wav"},
        {scratch.folder.getChildFile("missing.flac"), "Couldn't read missing.flac"},
    };
    for (const auto& c : cases)
    {
        HalvexAudioProcessor processor;
        const auto kept = someSample();
        processor.installSlot(2, kept);
        const int version = processor.getSlotsVersion();
        const auto result = sliceLoopFile(processor, c.file);
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(result.installed);
        EXPECT_EQ(processor.getSlot(2), kept);
        EXPECT_EQ(processor.getSlot(0), nullptr);
        EXPECT_EQ(processor.getSlotsVersion(), version);
    }
}

TEST(LoopSlicer, PartsAreNamedAfterTheLoopAndLongFilesSliceTheirFirstTwentySeconds)
{
    ScratchFolder scratch;
    constexpr double rate = 8000.0;
    std::vector<float> x(static_cast<size_t>(25 * rate), 0.0f);
    for (int beat = 0; beat < 50; ++beat) // a hit every half second
        for (int i = 0; i < 800; ++i)
            x[static_cast<size_t>(beat * 4000 + i)] =
                0.8f * static_cast<float>(std::exp(-i / 200.0)) * static_cast<float>(std::sin(0.2 * i));
    const auto file = scratch.wav("Groove 120.wav", x, rate, 2);

    HalvexAudioProcessor processor;
    const auto result = sliceLoopFile(processor, file);
    ASSERT_TRUE(result.installed);
    EXPECT_EQ(result.slice.cuts[4], static_cast<int>(20 * rate));
    EXPECT_EQ(result.sampleRate, rate);
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE(processor.getSlot(i), nullptr);
        EXPECT_EQ(processor.getSlot(i)->name, "Groove 120 " + juce::String(i + 1) + "/4");
    }
}
