#pragma once
// One analysed slot sample: cleaned mono audio, its sounding length, its detected root and 32 frames of
// 512 harmonic amplitudes and phases. Built once by analyzeAudio and never changed afterwards, so any
// thread may read it through a shared_ptr<const AnalyzedSample>.

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace hx
{
struct AnalyzedSample
{
    static constexpr int kFrames = 32;                   // analysis frames from start to end of the sound
    static constexpr int kHarmonics = 512;               // harmonics 1..512 per frame
    static constexpr int kValues = kFrames * kHarmonics; // harmonic h of frame k at k * kHarmonics + (h - 1)
    static constexpr int kOverviewSize = 256;

    juce::String name;
    std::vector<float> audio; // DC removed, peak 0.95, leading silence cut
    double sampleRate = 44100.0;
    int regionStart = 0;
    int regionEnd = 0; // one past the last sample that still sounds
    bool pitched = false;
    float rootHz = 130.81f;
    float analysisHz = 55.0f; // rootHz when pitched, else 55
    std::vector<float> harmonicRe;
    std::vector<float> harmonicIm;
    std::vector<float> harmonicMag;    // per frame normalised to unit energy
    std::vector<float> harmonicLogMag; // ln(mag + 0.0001)
    std::vector<float> overview;       // 256 peaks of |audio|

    // Note name with cents (e.g. "A3 +15c"), or "Unpitched".
    juce::String describeRoot() const;

    // True when the four harmonic arrays hold all kValues entries (always so for analyzeAudio's records).
    bool hasHarmonicFrames() const;
};

// Analyses one channel of audio (copied; the caller keeps its buffer). Non-finite input samples count as
// silence. Returns empty for null input, fewer than 64 samples, a non-positive (or non-finite) sample
// rate, silence or pure DC, or a sound that leaves no more than 32 samples after its onset.
std::shared_ptr<const AnalyzedSample> analyzeAudio(const float* samples, int numSamples, double sampleRate,
                                                   const juce::String& name);
} // namespace hx
