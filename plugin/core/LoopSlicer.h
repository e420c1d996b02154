#pragma once
// Cuts one drum loop into four parts at the hits nearest its quarter points and analyses each part, so
// one groove fills all four slots. Pure in its inputs; the editor and the command line wrap it.

#include "Constants.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace hx
{
struct AnalyzedSample;

constexpr double kSliceMinSeconds = 0.4;

enum class SliceOutcome
{
    Sliced,     // at least one part analysed
    Unreadable, // the file could not be read (reported by the file wrappers)
    TooShort,   // under kSliceMinSeconds
    Silent      // every part analysed empty
};

struct SliceResult
{
    SliceOutcome outcome = SliceOutcome::TooShort;
    std::array<int, 5> cuts{}; // 0, three interior cuts, the signal length (ascending)
    std::array<std::shared_ptr<const AnalyzedSample>, kNumSlots> parts; // empty where a part analysed empty
};

// The five cut points for a mono signal of at least one sample.
std::array<int, 5> findSliceCuts(const float* mono, int numSamples, double sampleRate);

// Cuts and analyses; the parts are named "<baseName> 1/4" to "<baseName> 4/4". numSamples below one is
// taken as a single silent sample. Cuts are only meaningful when the outcome is not TooShort.
SliceResult sliceLoop(const float* mono, int numSamples, double sampleRate, const juce::String& baseName);

// The status line for an outcome; fileName carries its extension.
juce::String sliceOutcomeMessage(SliceOutcome outcome, const juce::String& fileName);
} // namespace hx
