#pragma once
// Offline rendering of the preview loop and of a single note with a private engine, plus the WAV writer
// and the never-overwriting export names. Pure in its inputs: the editor, the command line and the tests
// all call these.

#include "NoteEvent.h"
#include "Params.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

namespace hx
{
struct AnalyzedSample;

constexpr float kExportPeak = 0.89f; // exported files peak here, leaving headroom for the host
constexpr int kRenderChunk = 512;    // samples per engine call
constexpr double kOneShotMaxSeconds = 14.0;
constexpr int kOneShotVelocity = 114;

// Everything a render reads besides the notes.
struct RenderInputs
{
    SynthParams params; // including the gate pattern
    std::array<std::shared_ptr<const AnalyzedSample>, 4> samples;
    double sampleRate = 44100.0; // not positive: 44100
    double bpm = 120.0;          // 1 or less: 120, as the engine's own clock does
};

// The rate and tempo a render really uses once out-of-range inputs are replaced.
double renderSampleRate(const RenderInputs& in);
double renderBpm(const RenderInputs& in);

// Length of one loop pass in samples: loopBeats at the tempo, rounded to the nearest sample.
int loopLengthSamples(double loopBeats, double bpm, double sampleRate);

// Renders one pass of the pattern from silence and then its tail (notes, echo and reverb ringing past the
// end) until it has died away, adding the tail onto the start: the file is one continuous cycle that loops
// seamlessly. Slow motion is fitted to the loop length. Normalised to kExportPeak. Empty when loopBeats is
// not positive.
juce::AudioBuffer<float> renderLoop(const RenderInputs& in, const std::vector<NoteEvent>& events,
                                    double loopBeats);

// The one-shot's note for a sound type and key (the note sent), the note heard (with the octave a tonal
// voice plays), and the time its key is held.
int oneShotNote(int type, int key);
int oneShotSoundingNote(const SynthParams& params);
double oneShotHoldSeconds(int type);
struct OneShotTiming
{
    int noteOffSample = 0; // the key is released here
    int maxSamples = 0;    // the render stops here at the latest (kOneShotMaxSeconds)
    int quietSamples = 0;  // once released, this long below 60 dB under the peak counts as decayed
};
// bpm sets the echo's repeat time.
OneShotTiming oneShotTiming(const SynthParams& params, double sampleRate, double bpm = 120.0);

// One note of the current sound, rendered until it has decayed (at most kOneShotMaxSeconds): silent tail
// trimmed, 10 ms fade-out, normalised to kExportPeak.
juce::AudioBuffer<float> renderOneShot(const RenderInputs& in);

// Scales the buffer so its largest absolute sample equals targetPeak; silence is left alone.
void normaliseTo(juce::AudioBuffer<float>& buffer, float targetPeak);

// Writes a 24-bit WAV with the buffer's channels, replacing any existing file. True when every sample
// reached the file.
bool writeWav(const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file);

// A file in folder named fileName (made legal), or, when that exists, the first free name with " (2)",
// " (3)", ... before the extension. Empty when the folder is unset or no free name is found.
juce::File freeExportFile(const juce::File& folder, const juce::String& fileName);
} // namespace hx
