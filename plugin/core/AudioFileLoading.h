#pragma once
// Reading an audio file the way a sample slot does: at most the first 20 seconds, channels averaged to
// mono. Shared by the sample slots, the loop slicer, the session loader and the command line. Files are
// checked before a decoder sees them, so a damaged or hostile header ends in an error, never a hang, a
// crash or an allocation the file cannot back.

#include "SampleAnalysis.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace hx
{
constexpr double kMaxSampleSeconds = 20.0;

struct MonoAudio
{
    std::vector<float> samples; // may be empty for a file that holds no frames
    double sampleRate = 0.0;
    juce::String error; // "Couldn't read " + file name; empty on success

    bool ok() const { return error.isEmpty(); }
};

// WAV, AIFF, FLAC, Ogg Vorbis or MP3 (told apart by content, not by extension), at most maxSeconds,
// every channel / channel count summed (non-finite values count as 0). Runs on the caller's thread.
MonoAudio readMonoAudioFile(const juce::File& file, double maxSeconds = kMaxSampleSeconds);
// The same reading of a file's bytes from any stream (null for a file that could not be opened);
// fileName names it in the error text.
MonoAudio readMonoAudio(std::unique_ptr<juce::InputStream> stream, const juce::String& fileName,
                        double maxSeconds = kMaxSampleSeconds);

struct SampleFileResult
{
    std::shared_ptr<const AnalyzedSample> sample; // named after the file without its extension
    juce::String error; // "Couldn't read " + name, or name + " is silent or too short"; empty on success
};

// Reads and analyses a file for a slot.
SampleFileResult loadSampleFile(const juce::File& file);
// The analysis half of it, for audio read from the file named fileName.
SampleFileResult analyzeSampleAudio(const MonoAudio& audio, const juce::String& fileName);
} // namespace hx
