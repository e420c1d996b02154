// The drive as heard: a hard drive keeps its curve without folding harmonics back as inharmonic tones.

#include "FusionEngineTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

using namespace nztest;

namespace
{
// Energy away from the note's harmonics against the energy on them, in dB, over 65536 samples
// (Blackman-Harris window, so the window's own leakage stays far below what is measured).
double inharmonicDb(const std::vector<float>& x, int from, double f0, double sampleRate)
{
    constexpr int kOrder = 16, kSize = 1 << kOrder;
    std::vector<float> work(2 * kSize, 0.0f);
    for (int i = 0; i < kSize; ++i)
    {
        const double t = 2.0 * juce::MathConstants<double>::pi * i / (kSize - 1);
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        work[static_cast<size_t>(i)] = static_cast<float>(x[static_cast<size_t>(from + i)] * w);
    }
    juce::dsp::FFT(kOrder).performFrequencyOnlyForwardTransform(work.data());
    const double binHz = sampleRate / kSize;
    double harmonic = 0.0, other = 0.0;
    for (int k = 1; k < kSize / 2; ++k)
    {
        const double hz = k * binHz;
        const double p = static_cast<double>(work[static_cast<size_t>(k)]) * work[static_cast<size_t>(k)];
        const double h = std::round(hz / f0);
        if (h >= 1.0 && std::abs(hz - h * f0) < 6.0 * binHz)
            harmonic += p;
        else if (hz > 20.0)
            other += p;
    }
    return 10.0 * std::log10(other / harmonic);
}
} // namespace

TEST(FusionEngineDrive, FullDriveFoldsNoHarmonicsBack)
{
    // The fallback sawtooth through an open filter: the table alone is clean far below these limits, so
    // what is measured is the drive's own aliasing. With the clipper at the base rate it was -23.7 dB
    // (MIDI 91) and -29.7 dB (MIDI 67) at 48 kHz, -22.9 and -30.5 dB at 44.1 kHz, -19.6 dB at MIDI 103;
    // the limits ask for at least 20 dB less.
    struct Case
    {
        int note;
        double rate;
        double limitDb;
    };
    for (const auto& c : {Case{91, 48000.0, -45.0}, Case{67, 48000.0, -50.0}, Case{91, 44100.0, -43.0},
                          Case{67, 44100.0, -51.0}, Case{103, 48000.0, -40.0}})
    {
        Player player(c.rate, 256);
        player.params.drive = 1.0f;
        player.noteOn(0, c.note);
        const auto out = player.record(4800 + 65536);
        const double f0 = 440.0 * std::pow(2.0, (c.note - 69) / 12.0);
        const double measured = inharmonicDb(out.left, 4800, f0, c.rate);
        EXPECT_LT(measured, c.limitDb) << "MIDI " << c.note << " at " << c.rate;
    }
}
