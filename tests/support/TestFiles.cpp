/*
 * Turns float samples into WAV files, reads WAV files back into a WavInfo, and runs the built tool
 * as a child process. An unreadable format or a tool that doesn't start yields the result's
 * default values instead of an exception, so callers check fields such as exitCode. Running the
 * tool may briefly change the working directory of the whole process, which other threads would
 * see too.
 */
#include "support/TestFiles.h"

#include "OfflineRender.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace nztest
{
juce::File ScratchFolder::wav(const juce::String& name, const std::vector<float>& samples, double sampleRate,
                              int channels) const
{
    juce::AudioBuffer<float> b(channels, static_cast<int>(samples.size()));
    // A new AudioBuffer's samples are uninitialised; this copy fills each channel over its full
    // length.
    for (int ch = 0; ch < channels; ++ch)
        b.copyFrom(ch, 0, samples.data(), b.getNumSamples());
    const auto file = folder.getChildFile(name);
    EXPECT_TRUE(hx::writeWav(b, sampleRate, file)) << file.getFullPathName();
    return file;
}

WavInfo readWav(const juce::File& file)
{
    WavInfo info;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return info;
    info.channels = static_cast<int>(reader->numChannels);
    info.bits = static_cast<int>(reader->bitsPerSample);
    info.sampleRate = reader->sampleRate;
    info.frames = reader->lengthInSamples;
    info.audio.setSize(info.channels, static_cast<int>(info.frames));
    reader->read(&info.audio, 0, static_cast<int>(info.frames), 0, true, true);
    // getMagnitude gives the largest absolute sample, so channels reaching -0.8 and 0.5 give a
    // peak of 0.8.
    for (int ch = 0; ch < info.channels; ++ch)
        info.peak = juce::jmax(info.peak, info.audio.getMagnitude(ch, 0, info.audio.getNumSamples()));
    return info;
}

juce::StringArray Run::lines() const
{
    // Trailing newlines go first, so "a\nb\n" gives two entries and no empty last one.
    return juce::StringArray::fromLines(output.trimEnd());
}

RunOptions startingIn(const juce::File& workingDirectory)
{
    RunOptions options;
    options.workingDirectory = workingDirectory;
    return options;
}

RunOptions mergingErrors()
{
    RunOptions options;
    options.withErrors = true;
    return options;
}

Run runNimbel(const juce::StringArray& args, const RunOptions& options)
{
    juce::StringArray command{NZ_BINARY_DIR "/nimbel"};
    // Arguments stay separate entries, so one with spaces needs no quoting.
    command.addArray(args);
    // The child inherits the working directory; ours is put back at once.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    if (options.workingDirectory != juce::File())
        options.workingDirectory.setAsCurrentWorkingDirectory();
    juce::ChildProcess process;
    const int streams =
        juce::ChildProcess::wantStdOut | (options.withErrors ? juce::ChildProcess::wantStdErr : 0);
    const bool started = process.start(command, streams);
    previous.setAsCurrentWorkingDirectory();

    Run run;
    if (!started)
        return run;
    // Drained before the wait: a child that fills the pipe blocks on its write and can't exit.
    run.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish(options.timeoutMs))
        run.exitCode = static_cast<int>(process.getExitCode());
    else
        process.kill(); // a hung tool must not outlive the test
    return run;
}
} // namespace nztest
