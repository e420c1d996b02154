#pragma once
// The processor's side of export and slicing: gathers the processor's inputs for the core renderers and
// the slicer, writes the files and installs sliced parts in the slots. Message thread only.

#include "LoopSlicer.h"
#include "OfflineRender.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

class HalvexAudioProcessor;

namespace hx
{
// The snapshot, gate pattern, slot samples, sample rate and tempo a render of this processor reads.
RenderInputs renderInputsFrom(const HalvexAudioProcessor& processor);

// The preview loop (pattern or chain) and one note of the current sound, rendered from the processor.
juce::AudioBuffer<float> renderLoopAudio(const HalvexAudioProcessor& processor);
juce::AudioBuffer<float> renderOneShotAudio(const HalvexAudioProcessor& processor);

// Renders and writes under a fresh name (" Loop.wav" / " OneShot.wav" after the export base name) in the
// export folder, or in `folder` when one is given. Returns the file, or an empty File on failure.
juce::File renderLoopFile(HalvexAudioProcessor& processor, const juce::File& folder = {});
juce::File renderOneShotFile(HalvexAudioProcessor& processor, const juce::File& folder = {});

// One loop file cut into four analysed parts. `mono` is the loop as read (at most 20 s, folded to mono)
// at `sampleRate`; `message` is the status line for the outcome.
struct SliceFileResult
{
    SliceResult slice;
    std::vector<float> mono;
    double sampleRate = 0.0;
    juce::String message;
    bool installed = false; // the parts went into the processor's slots
};

// Reads and slices without touching any processor.
SliceFileResult sliceFile(const juce::File& loopFile);

// Slices and installs the four parts in the slots (replacing all four) unless every part analysed empty.
SliceFileResult sliceLoopFile(HalvexAudioProcessor& processor, const juce::File& loopFile);
} // namespace hx
