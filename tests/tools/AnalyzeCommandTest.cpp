#include "core/AudioFixtures.h"

#include <gtest/gtest.h>

using namespace nztest;

namespace
{
struct Run
{
    juce::String out;
    int exitCode = -1;
};

// Runs the built tool with its working directory set to `dir` (relative paths stay as given).
Run runNimbel(const juce::File& dir, const juce::StringArray& args)
{
    juce::StringArray command{juce::String(NZ_BINARY_DIR) + "/nimbel"};
    command.addArray(args);
    const auto previous = juce::File::getCurrentWorkingDirectory();
    dir.setAsCurrentWorkingDirectory();
    juce::ChildProcess process;
    Run run;
    if (process.start(command, juce::ChildProcess::wantStdOut))
    {
        run.out = process.readAllProcessOutput();
        process.waitForProcessToFinish(30000);
        run.exitCode = (int)process.getExitCode();
    }
    previous.setAsCurrentWorkingDirectory();
    return run;
}
} // namespace

TEST(AnalyzeCommand, PrintsOneTabSeparatedLinePerFileAndFailsOnBadOnes)
{
    const TempFolder dir;
    dir.write("a3.wav", encode("wav", tone(2, 44100, 44100.0, {{440.0, 0.5f}}), 44100.0, 16));
    auto halfSecond = tone(1, 44100, 44100.0, {{450.0, 0.5f}});
    halfSecond.clear(22050, 22050);
    dir.write("sharp.flac", encode("flac", halfSecond, 44100.0, 16));
    dir.write("silence.wav", pcmWav(1, 44100, 16, Bytes(20000, 0)));
    dir.write("noise.txt", randomBytes(3000, 5));
    juce::Random r(3);
    juce::AudioBuffer<float> noise(1, 22050);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample(0, i, r.nextFloat() - 0.5f);
    dir.write("noise.wav", encode("wav", noise, 44100.0, 16));

    const auto run =
        runNimbel(dir.folder, {"analyze", "a3.wav", "sharp.flac", "silence.wav", "noise.txt", "noise.wav"});
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = juce::StringArray::fromLines(run.out.trimEnd());
    ASSERT_EQ(lines.size(), 5) << run.out;
    EXPECT_EQ(lines[0], "a3.wav\tA3\t440.02\t1.000");
    EXPECT_EQ(lines[1], "sharp.flac\tA3 +39c\t450.02\t0.511"); // sounding: 22 blocks of 1024
    EXPECT_EQ(lines[2], "silence.wav\terror: silence.wav is silent or too short");
    EXPECT_EQ(lines[3], "noise.txt\terror: Couldn't read noise.txt");
    EXPECT_EQ(lines[4], "noise.wav\tUnpitched\t-\t0.500");

    const auto good = runNimbel(dir.folder, {"analyze", "a3.wav"});
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.out.trimEnd(), "a3.wav\tA3\t440.02\t1.000");
}

TEST(AnalyzeCommand, ExplainsItsUsage)
{
    const TempFolder dir;
    const auto help = runNimbel(dir.folder, {"analyze", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("usage: nimbel analyze FILE...")) << help.out;
    const auto top = runNimbel(dir.folder, {"--help"});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_TRUE(top.out.contains("analyze FILE...")) << top.out;
    EXPECT_NE(runNimbel(dir.folder, {"analyze"}).exitCode, 0);
}
