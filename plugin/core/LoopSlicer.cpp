/*
 * Finds three cut points near the quarter points of a mono loop and analyses the four parts
 * between them. Loudness is measured in short frames, and around each quarter point the strongest
 * rise, weighted by closeness, wins. sliceLoop checks the input first, then passes each pair of
 * neighbouring cuts on as a start and a length, so the cuts must never descend or leave the
 * signal.
 */
#include "LoopSlicer.h"

#include "SampleAnalysis.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace hx
{
std::array<int, 5> findSliceCuts(const float* mono, int numSamples, double sampleRate)
{
    const int length = juce::jmax(1, numSamples);
    int hop = static_cast<int>(0.01 * sampleRate); // 10 ms frames
    if (hop < 2)
        hop = 1;
    // Whole frames only, so a leftover shorter than a hop is not measured. With no samples the
    // count is 0 and mono is not read.
    const int frames = numSamples > 0 ? length / hop : 0;

    // Rises of loudness from one frame to the next mark the hits.
    std::vector<double> flux(static_cast<size_t>(juce::jmax(frames, 1)), 0.0);
    double previousRms = 0.0;
    for (int k = 0; k < frames; ++k)
    {
        double sum = 0.0;
        for (int i = k * hop; i < (k + 1) * hop; ++i)
            sum += static_cast<double>(mono[i]) * mono[i];
        const double rms = std::sqrt(sum / hop);
        if (k > 0)
            flux[static_cast<size_t>(k)] = juce::jmax(rms - previousRms, 0.0);
        previousRms = rms;
    }

    std::array<int, 5> cuts{};
    // At 44100 Hz a 4 s loop has 400 frames, so the radius is 50 and the first cut, expected at
    // frame 100, is sought from 50 to 150.
    const int radius = juce::jmax(1, frames / 8);
    for (int i = 1; i <= 3; ++i)
    {
        const int expected = static_cast<int>(i * length * 0.25) / hop;
        const int lo = juce::jmax(expected - radius, 1);
        const int hi = juce::jmin(expected + radius, frames - 1);

        // A hit on the quarter point counts fully, one at the edge of the search half.
        int winner = expected;
        // With a start of 0 and a strict comparison, the cut stays on the quarter point when no
        // rise is found.
        double best = 0.0;
        for (int j = lo; j <= hi; ++j)
        {
            const double score = flux[static_cast<size_t>(j)] *
                                 (1.0 - 0.5 * std::abs(j - expected) / static_cast<double>(radius));
            if (score > best)
            {
                best = score;
                winner = j;
            }
        }

        // Half a hop before the rise, and every part at least one hop long.
        int cut = juce::jmax(0, winner * hop - hop / 2);
        if (cut < cuts[static_cast<size_t>(i - 1)] + hop)
            cut = cuts[static_cast<size_t>(i - 1)] + hop;
        else
            cut = juce::jmin(cut, length - hop);
        // In a signal of only a few hops the later cuts can reach the length, which leaves their
        // parts empty.
        cuts[static_cast<size_t>(i)] = juce::jmin(cut, length);
    }
    cuts[4] = length;
    return cuts;
}

SliceResult sliceLoop(const float* mono, int numSamples, double sampleRate, const juce::String& baseName)
{
    SliceResult result;
    const float silence = 0.0f;
    if (numSamples < 1 || mono == nullptr)
    {
        mono = &silence;
        numSamples = 1;
    }
    // The negated comparison also catches a NaN rate. At 44100 Hz fewer than 17640 samples return
    // here, with the cuts still zero and the parts null.
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || numSamples / sampleRate < kSliceMinSeconds)
    {
        result.outcome = SliceOutcome::TooShort;
        return result;
    }

    result.cuts = findSliceCuts(mono, numSamples, sampleRate);
    bool anyPart = false;
    for (size_t i = 0; i < 4; ++i)
    {
        const int start = result.cuts[i];
        const int partLength = juce::jmax(0, result.cuts[i + 1] - start);
        const auto name = baseName + " " + juce::String(static_cast<int>(i) + 1) + "/4";
        result.parts[i] = analyzeAudio(mono + start, partLength, sampleRate, name);
        // One analysed part is enough for Sliced; the others stay null in their slots.
        anyPart = anyPart || result.parts[i] != nullptr;
    }
    result.outcome = anyPart ? SliceOutcome::Sliced : SliceOutcome::Silent;
    return result;
}

juce::String sliceOutcomeMessage(SliceOutcome outcome, const juce::String& fileName)
{
    switch (outcome)
    {
    case SliceOutcome::Unreadable:
        return "Couldn't read " + fileName;
    case SliceOutcome::TooShort:
        return fileName + " is too short to slice";
    case SliceOutcome::Silent:
        return fileName + " is silent";
    case SliceOutcome::Sliced:
        break;
    }
    return "Sliced " + fileName + " into the 4 slots - hit GENERATE to fuse its parts.";
}
} // namespace hx
