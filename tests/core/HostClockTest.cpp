/*
 * Feeds made-up host transport reports, block by block, through followHostClock and checks the
 * beat position, tempo and playing flag it reads from them. The state returned for one block is
 * the input for the next, so blocks must be run in order, as follow does. The cases cover a
 * quarter-note position, time in samples with a tempo, bar and meter alone, and no report at all.
 * Where a report fixes the position the clock adopts it; otherwise it runs on by tempo times block
 * length while playing.
 */
#include "HostClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Position = juce::AudioPlayHead::PositionInfo;
constexpr double kRate = 48000.0;
constexpr int kBlock = 480; // 10 ms: 0.02 beats at 120 bpm

// What a host reports for one block; unset fields stay absent.
struct Report
{
    // Zero is a valid position, sample and bar, so -1 marks those as absent, while a tempo or
    // numerator of 0 means none was given.
    bool present = true;
    double bpm = 0.0;
    bool playing = true;
    double ppq = -1.0;
    juce::int64 sample = -1;
    juce::int64 bar = -1;
    int numerator = 0, denominator = 0;
};

juce::Optional<Position> toPosition(const Report& r)
{
    // An empty optional says that the host reported nothing for this block, which is distinct from
    // a report whose fields are missing.
    if (!r.present)
        return {};
    Position info;
    if (r.bpm > 0.0)
        info.setBpm(r.bpm);
    info.setIsPlaying(r.playing);
    if (r.ppq >= 0.0)
        info.setPpqPosition(r.ppq);
    if (r.sample >= 0)
        info.setTimeInSamples(r.sample);
    if (r.bar >= 0)
        info.setBarCount(r.bar);
    if (r.numerator > 0)
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{r.numerator, r.denominator});
    return info;
}

// Runs reports block after block and returns the position read for each.
std::vector<hx::HostClockReading> follow(const std::vector<Report>& reports)
{
    hx::HostClockState state;
    std::vector<hx::HostClockReading> readings;
    for (const auto& r : reports)
    {
        const auto step = hx::followHostClock(state, toPosition(r), kBlock, kRate);
        readings.push_back(step.reading);
        state = step.next;
    }
    return readings;
}

// The expression starts with doubles, so no integer division occurs: 2 beats per second times 480
// / 48000 of a second is 0.02 beats.
constexpr double kBeatsPerBlock = 120.0 / 60.0 * kBlock / kRate;
} // namespace

TEST(HostClock, UsesTheHostsQuarterNotePositionAndFollowsItsJumps)
{
    const auto r = follow({{true, 120.0, true, 8.0},
                           {true, 120.0, true, 8.02},
                           {true, 120.0, true, 0.0},
                           {true, 90.0, false, 3.5}});
    EXPECT_DOUBLE_EQ(r[0].ppqPosition, 8.0);
    EXPECT_DOUBLE_EQ(r[1].ppqPosition, 8.02);
    EXPECT_DOUBLE_EQ(r[2].ppqPosition, 0.0) << "a loop back is followed at once";
    EXPECT_DOUBLE_EQ(r[3].ppqPosition, 3.5);
    EXPECT_DOUBLE_EQ(r[3].bpm, 90.0);
    EXPECT_FALSE(r[3].playing);
}

TEST(HostClock, DerivesThePositionFromTimeAndTempo)
{
    // Time in samples and tempo only, as an LV2 host that reports no beat count.
    std::vector<Report> reports;
    // Sample 96000 is 2 seconds, or 4 beats at 120 bpm, and each further block adds 0.02.
    for (int b = 0; b < 4; ++b)
        reports.push_back({true, 120.0, true, -1.0, 96000 + b * kBlock});
    const auto r = follow(reports);
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_NEAR(r[static_cast<size_t>(b)].ppqPosition, 4.0 + b * kBeatsPerBlock, 1e-9) << b;
        EXPECT_TRUE(r[static_cast<size_t>(b)].playing);
        EXPECT_DOUBLE_EQ(r[static_cast<size_t>(b)].bpm, 120.0);
    }
}

TEST(HostClock, ATempoChangeMovesNoBeatAlreadyPlayedButALocateStartsAfresh)
{
    const auto r = follow({{true, 120.0, true, -1.0, 96000},
                           {true, 60.0, true, -1.0, 96000 + kBlock},     // tempo halves, time runs on
                           {true, 60.0, true, -1.0, 96000 + 2 * kBlock}, // at the new tempo
                           {true, 60.0, true, -1.0, 48000}});            // located back one second
    // The block that ended here was played at 120 bpm and adds 0.02 beats. Recomputing from time
    // at 60 bpm would give 96480 / 48000 = 2.01 instead of 4.02.
    EXPECT_NEAR(r[1].ppqPosition, 4.0 + kBeatsPerBlock, 1e-9) << "no jump to 2 beats at the new tempo";
    // The block before this one ran at 60 bpm and adds half as much, 0.01, for a total of 4.03.
    EXPECT_NEAR(r[2].ppqPosition, 4.0 + 1.5 * kBeatsPerBlock, 1e-9);
    // The host time is not where the last block ended, so the position is worked out anew: 1
    // second at 60 bpm is beat 1.
    EXPECT_NEAR(r[3].ppqPosition, 1.0, 1e-9) << "a jump in host time is followed";
}

TEST(HostClock, RunsOnWithinTheBarWhenTheHostGivesOnlyBarAndMeter)
{
    // Bar 2 of a 4/4 song reported every block, with no beat within the bar.
    std::vector<Report> reports(3, Report{true, 120.0, true, -1.0, -1, 2, 4, 4});
    reports.push_back({true, 120.0, true, -1.0, -1, 9, 6, 8}); // located to bar 9 of 6/8
    const auto r = follow(reports);
    // Bars count from 0 and positions are in quarter notes: bar 2 of 4/4 starts at 2 * 4 = 8.
    // Below, bar 9 of 6/8 starts at 9 * 6 * 4 / 8 = 27.
    EXPECT_DOUBLE_EQ(r[0].ppqPosition, 8.0);
    // A repeated bar number carries no new position, so the clock advances by tempo until the bar
    // changes.
    EXPECT_NEAR(r[1].ppqPosition, 8.0 + kBeatsPerBlock, 1e-9) << "the beat must not stall at the bar start";
    EXPECT_NEAR(r[2].ppqPosition, 8.0 + 2 * kBeatsPerBlock, 1e-9);
    EXPECT_DOUBLE_EQ(r[3].ppqPosition, 27.0);
}

TEST(HostClock, BlocksWithoutAReportContinueTheLastOne)
{
    // An LV2 host reports the position only when it changes.
    Report absent;
    absent.present = false;
    const auto r = follow({{true, 140.0, true, 2.0}, absent, absent, {true, 140.0, false, 5.0}, absent});
    // At 140 bpm a block of 10 ms is about 0.0233 beats. The absent blocks inherit tempo and
    // playing flag as well as position.
    const double step = 140.0 / 60.0 * kBlock / kRate;
    EXPECT_NEAR(r[1].ppqPosition, 2.0 + step, 1e-9);
    EXPECT_NEAR(r[2].ppqPosition, 2.0 + 2 * step, 1e-9);
    EXPECT_TRUE(r[2].playing);
    EXPECT_DOUBLE_EQ(r[2].bpm, 140.0);
    EXPECT_DOUBLE_EQ(r[4].ppqPosition, 5.0) << "a stopped transport stays where it stopped";
    EXPECT_FALSE(r[4].playing);
}

TEST(HostClock, NothingReportedOrNothingUsableGivesAStoppedClockAtZero)
{
    Report absent;
    absent.present = false;
    for (const auto& reading : follow({absent, absent}))
    {
        EXPECT_DOUBLE_EQ(reading.bpm, 0.0);
        EXPECT_DOUBLE_EQ(reading.ppqPosition, 0.0);
        EXPECT_FALSE(reading.playing);
    }

    // Non-finite numbers from a broken host count as absent.
    Position info;
    info.setBpm(std::numeric_limits<double>::quiet_NaN());
    info.setPpqPosition(std::numeric_limits<double>::infinity());
    info.setIsPlaying(true);
    const auto step = hx::followHostClock({}, info, kBlock, kRate);
    EXPECT_DOUBLE_EQ(step.reading.bpm, 0.0);
    EXPECT_DOUBLE_EQ(step.reading.ppqPosition, 0.0);
    // The next block starts from this state, so a NaN or infinity stored here would spread to
    // later readings.
    EXPECT_TRUE(std::isfinite(step.next.nextPpq));
}
