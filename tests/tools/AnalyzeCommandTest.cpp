/*
 * Runs the analyze command on generated audio files and compares its output word for word. Files
 * are written to a temporary folder in which the tool is also started, so the names it prints are
 * the bare ones it was given.
 */
#include "core/AudioFixtures.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace nztest;

TEST(AnalyzeCommand, PrintsOneTabSeparatedLinePerFileAndFailsOnBadOnes)
{
    const TempFolder dir;
    dir.write("a3.wav", encode("wav", tone(2, 44100, 44100.0, {{440.0, 0.5f}}), 44100.0, 16));
    // 450 Hz lies 1200 * log2(450 / 440), about 39 cents, above A3.
    auto halfSecond = tone(1, 44100, 44100.0, {{450.0, 0.5f}});
    // Sound fills the first 22050 samples, or 21.5 blocks of 1024. The partly filled block counts,
    // so 22 * 1024 / 44100 gives 0.511 s where the exact half would be 0.500.
    halfSecond.clear(22050, 22050);
    dir.write("sharp.flac", encode("flac", halfSecond, 44100.0, 16));
    dir.write("silence.wav", pcmWav(1, 44100, 16, Bytes(20000, 0)));
    dir.write("noise.txt", randomBytes(3000, 5));
    juce::Random r(3);
    juce::AudioBuffer<float> noise(1, 22050);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample(0, i, r.nextFloat() - 0.5f);
    dir.write("noise.wav", encode("wav", noise, 44100.0, 16));

    const auto run = runNimbel({"analyze", "a3.wav", "sharp.flac", "silence.wav", "noise.txt", "noise.wav"},
                               startingIn(dir.folder));
    // One unreadable or silent file is enough for status 1, yet the other files still get their
    // lines, in argument order.
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 5) << run.output;
    EXPECT_EQ(lines[0], "a3.wav\tA3\t440.02\t1.000");
    EXPECT_EQ(lines[1], "sharp.flac\tA3 +39c\t450.02\t0.511"); // sounding: 22 blocks of 1024
    EXPECT_EQ(lines[2], "silence.wav\terror: silence.wav is silent or too short");
    EXPECT_EQ(lines[3], "noise.txt\terror: Couldn't read noise.txt");
    EXPECT_EQ(lines[4], "noise.wav\tUnpitched\t-\t0.500");

    const auto good = runNimbel({"analyze", "a3.wav"}, startingIn(dir.folder));
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.output.trimEnd(), "a3.wav\tA3\t440.02\t1.000");
}

TEST(AnalyzeCommand, ExplainsItsUsage)
{
    const TempFolder dir;
    const auto help = runNimbel({"analyze", "--help"}, startingIn(dir.folder));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.contains("usage: nimbel analyze FILE...")) << help.output;
    const auto top = runNimbel({"--help"}, startingIn(dir.folder));
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_TRUE(top.output.contains("analyze FILE...")) << top.output;
    // Naming no file is an error, not an empty success.
    EXPECT_NE(runNimbel({"analyze"}, startingIn(dir.folder)).exitCode, 0);
}
