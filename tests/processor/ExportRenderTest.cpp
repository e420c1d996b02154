// The processor's side of export and slicing: the files it writes under fresh names, and what the slots
// hold after a loop is sliced into them.

#include "ExportRender.h"
#include "OfflineRender.h"
#include "PluginProcessor.h"
#include "SampleAnalysis.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using nztest::readWav;
using nztest::ScratchFolder;

namespace
{
constexpr double kRate = 44100.0;
// Two seconds at kRate, so each quarter of such a loop is 22050 samples, twice the 11025 samples a
// hit may last. A hit at the start of a quarter therefore never spills into the next one.
constexpr int kTwoSeconds = 88200;

// Largest absolute sample over all channels in the given range; a buffer without channels gives 0.
float peakOf(const juce::AudioBuffer<float>& b, int start, int num)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = juce::jmax(peak, b.getMagnitude(ch, start, num));
    return peak;
}

// A kick-like hit: a falling sine under a click, gone within a quarter second.
void addHit(std::vector<float>& x, int at, float level = 0.9f)
{
    // The first condition cuts a hit off at the end of the buffer, so it may start close to the
    // end, but `at` must not be negative. The second stops it after 11025 samples, 0.25 s, where
    // the envelope has fallen to about exp(-8.3), or 0.0002.
    for (int i = 0; at + i < static_cast<int>(x.size()) && i < 11025; ++i)
    {
        const double t = i / kRate;
        // Adds to what is there, so overlapping hits sum. The bracket is the phase in cycles: its
        // slope is 60 + 300 * exp(-t / 0.01), so the pitch drops from 360 Hz to 60 Hz.
        x[static_cast<size_t>(at + i)] +=
            level * static_cast<float>(std::exp(-t / 0.03) *
                                       std::sin(2.0 * juce::MathConstants<double>::pi *
                                                (60.0 * t + 3.0 * (1.0 - std::exp(-t / 0.01)))));
    }
}

// `length` and the positions in `hits` are in samples; whatever no hit covers stays exactly zero,
// which the silence cases rely on.
std::vector<float> loopWithHits(int length, std::initializer_list<int> hits)
{
    std::vector<float> x(static_cast<size_t>(length), 0.0f);
    for (const int h : hits)
        addHit(x, h);
    return x;
}

// A short valid sample to occupy a slot beforehand, so a test can tell a replaced slot from an
// untouched one.
std::shared_ptr<const hx::AnalyzedSample> someSample()
{
    auto x = loopWithHits(20000, {0});
    return hx::analyzeAudio(x.data(), static_cast<int>(x.size()), kRate, "Old");
}
} // namespace

TEST(ExportRender, SecondLoopExportIsNumberedAndHoldsEightSeconds)
{
    ScratchFolder scratch;
    HalvexAudioProcessor processor;
    const auto first = hx::renderLoopFile(processor, scratch.folder);
    // Nothing about the processor changes between the two renders, so only the file already in the
    // folder can make the second name differ.
    const auto second = hx::renderLoopFile(processor, scratch.folder);
    const auto base = processor.exportBaseName();

    ASSERT_TRUE(first.existsAsFile());
    ASSERT_TRUE(second.existsAsFile());
    EXPECT_EQ(first.getFileName(), base + " Loop.wav");
    EXPECT_EQ(second.getFileName(), base + " Loop (2).wav");

    const auto info = readWav(first);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bits, 24);
    EXPECT_EQ(info.sampleRate, 44100.0);
    // 16 beats at 120 bpm last 8 s, and 8 * 44100 = 352800 frames.
    EXPECT_EQ(info.frames, 352800) << "16 beats at 120 bpm";
    EXPECT_NEAR(peakOf(info.audio, 0, info.audio.getNumSamples()), hx::kExportPeak, 1e-4f)
        << "the first sound renders with empty slots";
}

TEST(ExportRender, ChainOfThreeMemoriesRendersTwentyFourSeconds)
{
    ScratchFolder scratch;
    HalvexAudioProcessor processor;
    // Memory 1 is skipped on purpose: the expected length counts the three stored memories, with
    // no time for the gap between them.
    for (const int slot : {0, 2, 3})
        processor.storeMemory(slot);
    processor.setChainEnabled(true);
    const auto info = readWav(hx::renderLoopFile(processor, scratch.folder));
    EXPECT_EQ(info.frames, 3 * 352800);
}

TEST(ExportRender, OneShotFileIsNamedAfterTheSound)
{
    ScratchFolder scratch;
    HalvexAudioProcessor processor;
    const auto file = hx::renderOneShotFile(processor, scratch.folder);
    EXPECT_EQ(file.getFileName(), processor.exportBaseName() + " OneShot.wav");
    const auto info = readWav(file);
    EXPECT_GT(info.frames, 0);
    EXPECT_LE(info.frames, 14 * 44100);
    EXPECT_NEAR(peakOf(info.audio, 0, info.audio.getNumSamples()), hx::kExportPeak, 1e-4f);
}

TEST(ExportRender, UnwritableFolderGivesNoFile)
{
    ScratchFolder scratch;
    // A plain file stands where a parent folder would be needed, so "exports" can't be created
    // below it. The failure is reported as a default juce::File.
    const auto blocker = scratch.folder.getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    HalvexAudioProcessor processor;
    EXPECT_EQ(hx::renderOneShotFile(processor, blocker.getChildFile("exports")), juce::File());
}

TEST(SliceLoopFile, LoopSilentAfterItsFirstQuarterFillsOnlySlotOne)
{
    ScratchFolder scratch;
    const auto file = scratch.wav("One Hit.wav", loopWithHits(kTwoSeconds, {0}), kRate, 2);
    HalvexAudioProcessor processor;
    // Filled before slicing so that the check on slot 3 proves it was emptied, not merely never
    // used.
    processor.installSlot(3, someSample());
    const int version = processor.getSlotsVersion();
    const auto pool = processor.getKeptSampleCount();

    const auto result = hx::sliceLoopFile(processor, file);
    EXPECT_TRUE(result.installed);
    EXPECT_EQ(result.message, "Sliced One Hit.wav into the 4 slots - hit GENERATE to fuse its parts.");
    ASSERT_NE(processor.getSlot(0), nullptr);
    EXPECT_EQ(processor.getSlot(0)->name, "One Hit 1/4");
    EXPECT_EQ(processor.getSlot(1), nullptr);
    EXPECT_EQ(processor.getSlot(2), nullptr);
    EXPECT_EQ(processor.getSlot(3), nullptr) << "every slot is replaced, emptied where its part was silent";
    // One step for the whole slice, although four slots are written.
    EXPECT_EQ(processor.getSlotsVersion(), version + 1);
    // One part had sound, so the count grows by one; the sample that left slot 3 does not lower
    // it.
    EXPECT_EQ(processor.getKeptSampleCount(), pool + 1);
}

TEST(SliceLoopFile, FailuresLeaveTheSlotsAsTheyWere)
{
    ScratchFolder scratch;
    struct Case
    {
        juce::File file;
        juce::String message;
    };
    const auto junk = scratch.folder.getChildFile("junk.wav");
    ASSERT_TRUE(junk.replaceWithText("this is not audio"));
    // The blip is 13230 samples, 0.3 s, and has sound, so it fails on length and not on silence.
    const Case cases[] = {
        {scratch.wav("Quiet.wav", std::vector<float>(kTwoSeconds, 0.0f), kRate, 2), "Quiet.wav is silent"},
        {scratch.wav("Blip.wav", loopWithHits(13230, {0}), kRate, 2), "Blip.wav is too short to slice"},
        {junk, "Couldn't read junk.wav"},
        {scratch.folder.getChildFile("missing.flac"), "Couldn't read missing.flac"},
    };
    for (const auto& c : cases)
    {
        // A fresh processor for each case, so one failure can't hide behind the state left by
        // another.
        HalvexAudioProcessor processor;
        const auto kept = someSample();
        processor.installSlot(2, kept);
        const int version = processor.getSlotsVersion();
        const auto result = hx::sliceLoopFile(processor, c.file);
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(result.installed);
        // Compares pointers: the slot must still hold the very same sample object, not an equal
        // copy.
        EXPECT_EQ(processor.getSlot(2), kept);
        EXPECT_EQ(processor.getSlot(0), nullptr);
        EXPECT_EQ(processor.getSlotsVersion(), version);
    }
}

TEST(SliceLoopFile, PartsAreNamedAfterTheLoopAndLongFilesSliceTheirFirstTwentySeconds)
{
    ScratchFolder scratch;
    constexpr double rate = 8000.0;
    // 25 s at 8000 Hz is 200000 samples. The 50 hits start 4000 apart, the last at 196000, so its
    // 800 samples still fit.
    std::vector<float> x(static_cast<size_t>(25 * rate), 0.0f);
    for (int beat = 0; beat < 50; ++beat) // a hit every half second
        for (int i = 0; i < 800; ++i)
            x[static_cast<size_t>(beat * 4000 + i)] =
                0.8f * static_cast<float>(std::exp(-i / 200.0)) * static_cast<float>(std::sin(0.2 * i));
    const auto file = scratch.wav("Groove 120.wav", x, rate, 2);

    HalvexAudioProcessor processor;
    const auto result = hx::sliceLoopFile(processor, file);
    ASSERT_TRUE(result.installed);
    // The fifth cut ends the fourth part: 20 * 8000 = 160000, so the last five seconds are left
    // out.
    EXPECT_EQ(result.slice.cuts[4], static_cast<int>(20 * rate));
    EXPECT_EQ(result.sampleRate, rate);
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE(processor.getSlot(i), nullptr);
        EXPECT_EQ(processor.getSlot(i)->name, "Groove 120 " + juce::String(i + 1) + "/4");
    }
}
