#pragma once
// What the blend pad and wave display tests share: analysed test samples and a processor whose engine
// has rendered one block, so its live blend and scan values are those of the parameters.

#include "PluginProcessor.h"
#include "SampleAnalysis.h"

#include <cmath>
#include <memory>
#include <vector>

namespace nztest
{
// One second of a tone with these harmonic amplitudes (harmonic 1 first) over a 110 Hz root.
inline std::shared_ptr<const hx::AnalyzedSample> harmonicSample(const juce::String& name,
                                                                std::initializer_list<float> amplitudes)
{
    constexpr double rate = 44100.0;
    std::vector<float> s(44100);
    for (size_t i = 0; i < s.size(); ++i)
    {
        double v = 0.0;
        int h = 1;
        for (float a : amplitudes)
            v += a * std::sin(2.0 * juce::MathConstants<double>::pi * 110.0 * h++ * (double)i / rate);
        s[i] = (float)(0.5 * v);
    }
    return hx::analyzeAudio(s.data(), (int)s.size(), rate, name);
}

// Sets the blend and motion parameters and lets the engine render one silent block.
inline void settleBlend(HalvexAudioProcessor& processor, float x, float y, float movement = 0.0f)
{
    processor.setParameterPlain("morphX", x);
    processor.setParameterPlain("morphY", y);
    processor.setParameterPlain("movement", movement);
    processor.prepareToPlay(44100.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}
} // namespace nztest
