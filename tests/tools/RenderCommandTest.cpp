// `nimbel render` and `nimbel slice` as a user runs them: the built tool in a child process, writing
// into a scratch folder.

#include "OfflineRender.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using nztest::mergingErrors;
using nztest::readWav;
using nztest::runNimbel;
using nztest::ScratchFolder;

namespace
{
// A sine of n samples at 44100 Hz with a peak of 0.7.
std::vector<float> tone(int n, double hz)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] =
            0.7f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / 44100.0));
    return x;
}

// Writes a decaying thump at each start in a silent buffer of n samples. The step of 0.012 radians
// per sample is about 84 Hz at 44100 Hz.
std::vector<float> kicks(int n, std::initializer_list<int> at)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    // A hit is cut at 8000 samples, where the decay has fallen to about 0.002, or at the end of
    // the buffer. Samples are assigned, not summed, so a hit starting within another's 8000
    // samples would replace its tail.
    for (const int start : at)
        for (int i = 0; i < 8000 && start + i < n; ++i)
            x[static_cast<size_t>(start + i)] =
                0.9f * static_cast<float>(std::exp(-i / 1300.0) * std::sin(0.012 * i));
    return x;
}
} // namespace

TEST(RenderCommand, RendersALoopFromSlotFilesAndNeverOverwrites)
{
    ScratchFolder scratch;
    const auto a = scratch.wav("tone.wav", tone(44100, 220.0));
    const auto b = scratch.wav("hit.wav", kicks(22050, {0}));
    // Not created here, so the command has to make the folder. Without a file name in --out, the
    // tool picks one itself.
    const auto out = scratch.folder.getChildFile("exports");
    const juce::StringArray args{"render",
                                 "--slot1",
                                 a.getFullPathName(),
                                 "--slot3",
                                 b.getFullPathName(),
                                 "--type",
                                 "bass",
                                 "--key",
                                 "A",
                                 "--scale",
                                 "Minor Pent",
                                 "--bpm",
                                 "120",
                                 "--seed",
                                 "42",
                                 "--set",
                                 "space=0.1",
                                 "--out",
                                 out.getFullPathName()};

    const auto first = runNimbel(args);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_EQ(first.lines().size(), 1) << "standard output is the path alone";
    const juce::File file(first.lines()[0]);
    EXPECT_EQ(file.getParentDirectory(), out);
    EXPECT_TRUE(file.getFileName().startsWith("Nimbel Zentrel "));
    // The name carries key, scale and tempo; Minor Pent on A shortens to Am.
    EXPECT_TRUE(file.getFileName().endsWith(" Am 120bpm Loop.wav")) << file.getFileName();

    const auto info = readWav(file);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bits, 24);
    // 352800 frames are 8 s at 44100 Hz, which is 16 beats of half a second at 120 bpm.
    EXPECT_EQ(info.frames, 352800);
    EXPECT_NEAR(info.peak, hx::kExportPeak, 1e-3f);

    const auto second = runNimbel(args);
    ASSERT_EQ(second.exitCode, 0);
    // Same arguments and seed lead to the same name, so the second file must get a number instead
    // of replacing the first.
    EXPECT_EQ(juce::File(second.lines()[0]).getFileName(), file.getFileNameWithoutExtension() + " (2).wav");
}

TEST(RenderCommand, RendersAOneShotToTheFileNamed)
{
    ScratchFolder scratch;
    // A path ending in .wav is taken as the file itself, and the printed path must equal it.
    const auto target = scratch.folder.getChildFile("kick.wav");
    const auto run =
        runNimbel({"render", "--oneshot", "--type", "Kick", "--key", "D", "--out", target.getFullPathName()});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines()[0], target.getFullPathName());
    const auto info = readWav(target);
    EXPECT_GT(info.frames, 0);
    // A one-shot has no fixed length; the bound is 14 s, or 617400 frames.
    EXPECT_LE(info.frames, 14 * 44100);
    EXPECT_NEAR(info.peak, hx::kExportPeak, 1e-3f);
}

TEST(RenderCommand, PrintsTheOneShotNoteThatSounds)
{
    // Styles that shift the octave: the printed note is the one heard, not the one sent.
    struct Case
    {
        const char* style;
        const char* note;
        double hz;
    };
    // The same key and type throughout, so the style alone moves the octave: Free gives 220 Hz,
    // Bleep doubles it and Demonic halves it. Notes are named so that A3 is 440 Hz.
    const Case cases[] = {{"Bleep", "A3", 440.0}, {"Demonic", "A1", 110.0}, {"Free", "A2", 220.0}};
    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        const auto target = scratch.folder.getChildFile("shot.wav");
        const auto run = runNimbel({"render", "--oneshot", "--style", c.style, "--type", "Lead", "--key", "A",
                                    "--set", "unison=1", "--set", "sub=0", "--out", target.getFullPathName()},
                                   mergingErrors());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(run.output.contains(juce::String("(note ") + c.note + ")"))
            << c.style << ": " << run.output;

        // Heard at that note: its frequency is stronger than an octave below and not far under an octave
        // above (a note an octave higher would leave almost nothing there).
        const auto info = readWav(target);
        // The measurement below reads samples 2000 to 10819, so a shorter file has to stop the
        // test before the pointer runs past the end.
        ASSERT_GT(info.frames, 13000);
        // Goertzel's algorithm: the power at one frequency, found with a two-term recurrence
        // instead of a full transform.
        const auto power = [&info](double hz)
        {
            const auto* x = info.audio.getReadPointer(0, 2000);
            const double coeff = 2.0 * std::cos(2.0 * juce::MathConstants<double>::pi * hz / 44100.0);
            double s1 = 0.0, s2 = 0.0;
            // 8820 samples are 0.2 s. The frequencies compared are multiples of 55 Hz and 55 Hz
            // makes 11 full cycles in that time, so a steady partial at one of them hardly leaks
            // into another.
            for (int i = 0; i < 8820; ++i)
            {
                const double s0 = x[i] + coeff * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            return s1 * s1 + s2 * s2 - coeff * s1 * s2;
        };
        // Four times the power is twice the amplitude.
        EXPECT_GT(power(c.hz), 4.0 * power(c.hz * 0.5)) << c.style << " sounds an octave lower";
        // The octave above may be up to ten times stronger in power, since a bright sound can have
        // a second harmonic louder than its fundamental.
        EXPECT_GT(power(c.hz), 0.1 * power(c.hz * 2.0)) << c.style << " sounds an octave higher";
    }
}

TEST(RenderCommand, FailsWithAClearMessage)
{
    ScratchFolder scratch;
    const auto junk = scratch.folder.getChildFile("notes.wav");
    ASSERT_TRUE(junk.replaceWithText("not audio"));
    // A plain file where a folder is needed, so x.wav can't be created beneath it.
    const auto blocker = scratch.folder.getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    const auto silentLoop = scratch.wav("Quiet.wav", std::vector<float>(88200, 0.0f));
    const auto out = scratch.folder.getChildFile("out");

    // A wrong command line exits with 2, a render that fails with 1.
    struct Case
    {
        juce::StringArray args;
        juce::String message;
        int exitCode;
    };
    // Input files that can't be used and an output that can't be written give 1; unknown names,
    // unknown options and bad values give 2.
    const Case cases[] = {
        {{"--slot1", scratch.folder.getChildFile("missing.wav").getFullPathName()},
         "Couldn't read missing.wav",
         1},
        {{"--slot2", junk.getFullPathName()}, "Couldn't read notes.wav", 1},
        {{"--slice", silentLoop.getFullPathName()}, "Quiet.wav is silent", 1},
        {{"--type", "Flute"}, "unknown type 'Flute'", 2},
        {{"--style", "Polka"}, "unknown style 'Polka'", 2},
        {{"--key", "H"}, "unknown key 'H'", 2},
        {{"--set", "wobble=1"}, "unknown parameter 'wobble'", 2},
        {{"--set", "space=7"}, "out of range", 2},
        {{"--energy", "lots"}, "needs a number", 2},
        {{"--loudly"}, "unknown option '--loudly'", 2},
        {{"--out", blocker.getChildFile("x.wav").getFullPathName()}, "couldn't write", 1},
    };
    for (const auto& c : cases)
    {
        juce::StringArray args{"render"};
        args.addArray(c.args);
        // Cases without an output of their own share one folder that the test never creates, so
        // the check after the loop catches a write by any of them.
        if (!c.args.contains("--out"))
            args.addArray({"--out", out.getFullPathName()});
        const auto run = runNimbel(args, mergingErrors());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.joinIntoString(" ");
        EXPECT_TRUE(run.output.contains(c.message)) << run.output;
    }
    EXPECT_FALSE(out.exists()) << "a failed render writes nothing";
}

TEST(CommandLine, UsageErrorsExitWithTwoFailedOperationsWithOne)
{
    ScratchFolder scratch;
    const auto missing = scratch.folder.getChildFile("missing.wav").getFullPathName();
    struct Case
    {
        juce::StringArray args;
        int exitCode;
    };
    // The line between the codes is whether the arguments make sense: slice without a file, with
    // two files or with an --out lacking its value gives 2, while slice with one missing file is
    // well formed and fails later with 1. An empty command line counts as a usage error, and
    // asking for help succeeds.
    const Case cases[] = {
        {{}, 2},
        {{"compose"}, 2},
        {{"slice"}, 2},
        {{"slice", "a.wav", "b.wav"}, 2},
        {{"slice", "a.wav", "--out"}, 2},
        {{"slice", missing}, 1},
        {{"demo", "--colour"}, 2},
        {{"analyze"}, 2},
        {{"analyze", missing}, 1},
        {{"design", "--seed", "x"}, 2},
        {{"render", "--seed"}, 2},
        {{"render", "--slot4", missing}, 1},
        {{"design", "--help"}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runNimbel(c.args, mergingErrors()).exitCode, c.exitCode) << c.args.joinIntoString(" ");
}

TEST(CommandLine, NamesAreLookedUpAlikeInEveryCommand)
{
    // By name in any case, or by index; a flat names its sharp.
    const auto byName =
        runNimbel({"design", "--style", "acid", "--type", "BASS", "--key", "Bb", "--seed", "5"});
    // Counting from 0, style 7 is Acid, type 0 Bass and key 10 A#, which is what Bb has to resolve
    // to.
    const auto byIndex = runNimbel({"design", "--style", "7", "--type", "0", "--key", "10", "--seed", "5"});
    // The exit codes are checked as well, because two runs failing with the same message would
    // also compare equal.
    ASSERT_EQ(byName.exitCode, 0) << byName.output;
    EXPECT_EQ(byIndex.exitCode, 0) << byIndex.output;
    EXPECT_EQ(byName.output, byIndex.output);
}

TEST(SliceCommand, PrintsTheCutsThenOnePartFilePerLine)
{
    ScratchFolder scratch;
    const auto loop = scratch.wav("Break.wav", kicks(88200, {0, 22050, 44100, 66150}));
    const auto out = scratch.folder.getChildFile("parts");
    const auto run = runNimbel({"slice", loop.getFullPathName(), "--out", out.getFullPathName()});
    ASSERT_EQ(run.exitCode, 0);
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 5);
    // Five boundaries for four parts, running from 0 to the length of the loop. The inner cuts
    // fall 220 samples, about 5 ms, before the hits at 22050, 44100 and 66150, so the attacks stay
    // whole.
    EXPECT_EQ(lines[0], "0 21830 43880 65930 88200");

    const int cuts[] = {0, 21830, 43880, 65930, 88200};
    for (int i = 0; i < 4; ++i)
    {
        const juce::File part(lines[i + 1]);
        EXPECT_EQ(part.getParentDirectory(), out);
        const auto info = readWav(part);
        // Neighbouring parts share a boundary with no gap or overlap: 21830, 22050, 22050 and
        // 22270 frames add up to 88200.
        EXPECT_EQ(info.frames, cuts[i + 1] - cuts[i]);
        // A silent part would mean its hit was lost or landed in another part.
        EXPECT_GT(info.peak, 0.1f);
    }
}

TEST(SliceCommand, SpeaksTheSlicersOwnWordsOnFailure)
{
    ScratchFolder scratch;
    // 13230 samples are 0.3 s. The whole output is compared, so nothing may be printed around the
    // message.
    const auto shortLoop = scratch.wav("Short.wav", kicks(13230, {0}));
    const auto run = runNimbel(
        {"slice", shortLoop.getFullPathName(), "--out", scratch.folder.getFullPathName()}, mergingErrors());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.output.trim(), "Short.wav is too short to slice");
}

TEST(RenderCommand, SliceFillsTheSlotsFromOneLoop)
{
    ScratchFolder scratch;
    const auto loop = scratch.wav("Break.wav", kicks(88200, {0, 22050, 44100, 66150}));
    // The loop is the sole audio source given, and --out names an existing folder, so the path of
    // the finished file is learned from the first printed line.
    const auto run = runNimbel({"render", "--slice", loop.getFullPathName(), "--oneshot", "--out",
                                scratch.folder.getFullPathName()});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(juce::File(run.lines()[0]).existsAsFile());
}
