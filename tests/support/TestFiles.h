#pragma once
// Files and processes the file-writing and command-line tests share: a scratch folder that can hold
// test sounds, a WAV reader that reports what a written file holds, and a runner for the built tool.

#include "core/AudioFixtures.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace nztest
{
// A fresh temporary folder, deleted with all it holds when the object goes, that can also hold sounds.
struct ScratchFolder : TempFolder
{
    // Writes the samples as a WAV in the folder, the same on every channel; a failed write fails the test.
    juce::File wav(const juce::String& name, const std::vector<float>& samples, double sampleRate = 44100.0,
                   int channels = 1) const;
};

// What a WAV file holds; all zero (and no audio) when it can't be read.
struct WavInfo
{
    int channels = 0, bits = 0;
    double sampleRate = 0.0;
    juce::int64 frames = 0;
    float peak = 0.0f; // over every channel
    juce::AudioBuffer<float> audio;
};

WavInfo readWav(const juce::File& file);

// The outcome of one run of the command-line tool; exitCode stays -1 if it never started or finished.
struct Run
{
    int exitCode = -1;
    juce::String output;
    juce::StringArray lines() const;
};

struct RunOptions
{
    juce::File workingDirectory; // where the tool starts (so relative paths resolve there); unset: here
    bool withErrors = false;     // standard error merged into the output
    int timeoutMs = 60000;
};

RunOptions startingIn(const juce::File& workingDirectory);
RunOptions mergingErrors();

// Runs the built `nimbel` with these arguments.
Run runNimbel(const juce::StringArray& args, const RunOptions& options = {});
} // namespace nztest
