#pragma once
// Shared pieces of the engine tests: hand-made slot samples, a quiet reference patch, MIDI helpers,
// an offline player and a few measurements on rendered audio.

#include "FusionEngine.h"
#include "SampleAnalysis.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace nztest
{
// A slot sample whose audio is a sine at hz and whose 32 frames hold harmonic 1 only (plus an optional
// weaker second harmonic), so the fused wavetable is a known shape.
inline std::shared_ptr<const hx::AnalyzedSample> makeToneSample(double hz, double sampleRate, double seconds,
                                                                float secondHarmonic = 0.0f)
{
    auto s = std::make_shared<hx::AnalyzedSample>();
    s->name = "tone";
    s->sampleRate = sampleRate;
    const int n = static_cast<int>(seconds * sampleRate);
    s->audio.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        s->audio[static_cast<size_t>(i)] =
            static_cast<float>(0.9 * std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate));
    s->regionStart = 0;
    s->regionEnd = n;
    s->pitched = true;
    s->rootHz = static_cast<float>(hz);
    s->analysisHz = s->rootHz;
    const auto values = static_cast<size_t>(hx::AnalyzedSample::kValues);
    s->harmonicRe.assign(values, 0.0f);
    s->harmonicIm.assign(values, 0.0f);
    s->harmonicMag.assign(values, 0.0f);
    s->harmonicLogMag.assign(values, std::log(0.0001f));
    const float norm = 1.0f / std::sqrt(1.0f + secondHarmonic * secondHarmonic);
    for (int k = 0; k < hx::AnalyzedSample::kFrames; ++k)
    {
        const auto base = static_cast<size_t>(k * hx::AnalyzedSample::kHarmonics);
        s->harmonicRe[base] = s->harmonicMag[base] = norm;
        s->harmonicLogMag[base] = std::log(norm + 0.0001f);
        if (secondHarmonic > 0.0f)
        {
            s->harmonicIm[base + 1] = s->harmonicMag[base + 1] = secondHarmonic * norm;
            s->harmonicLogMag[base + 1] = std::log(secondHarmonic * norm + 0.0001f);
        }
    }
    s->overview.assign(256, 0.9f);
    return s;
}

// A patch that sounds its table plainly: one oscillator, no motion, grains, sub, drive colour, filter
// sweep or effects, fast envelopes, full sustain.
inline hx::SynthParams plainPatch()
{
    hx::SynthParams p;
    p.type = 1;
    p.unison = 1;
    p.detune = 0.0f;
    p.width = 0.0f;
    p.movement = 0.0f;
    p.texture = 0.0f;
    p.sub = 0.0f;
    p.drive = 0.0f;
    p.tone = 1.0f;
    p.resonance = 0.0f;
    p.envAmount = 0.0f;
    p.attack = 0.001f;
    p.decay = 0.01f;
    p.sustain = 1.0f;
    p.release = 0.05f;
    p.space = 0.0f;
    p.echo = 0.0f;
    p.crush = 0.0f;
    p.gate = 0.0f;
    p.volume = -12.0f;
    return p;
}

inline void addNoteOn(juce::MidiBuffer& midi, int note, int velocity, int position)
{
    midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(velocity)), position);
}
inline void addNoteOff(juce::MidiBuffer& midi, int note, int position)
{
    midi.addEvent(juce::MidiMessage::noteOff(1, note, static_cast<juce::uint8>(0)), position);
}
inline void addController(juce::MidiBuffer& midi, int controller, int value, int position)
{
    midi.addEvent(juce::MidiMessage::controllerEvent(1, controller, value), position);
}

struct Stereo
{
    std::vector<float> left, right;
    int size() const { return static_cast<int>(left.size()); }
};

// Drives one engine block by block, with MIDI placed at absolute sample times.
struct Player
{
    explicit Player(double rate = 48000.0, int block = 256) : sampleRate(rate), blockSize(block)
    {
        engine.prepare(sampleRate, blockSize);
        clock.bpm = 120.0;
    }

    void at(int sample, const juce::MidiMessage& message) { pending.addEvent(message, sample); }
    void noteOn(int sample, int note, int velocity = 100)
    {
        at(sample, juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(velocity)));
    }
    void noteOff(int sample, int note)
    {
        at(sample, juce::MidiMessage::noteOff(1, note, static_cast<juce::uint8>(0)));
    }
    void controller(int sample, int number, int value)
    {
        at(sample, juce::MidiMessage::controllerEvent(1, number, value));
    }

    // Renders the next numSamples, appending to `out` (when given).
    void run(int numSamples, Stereo* out = nullptr)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        int done = 0;
        while (done < numSamples)
        {
            const int n = std::min(blockSize, numSamples - done);
            buffer.setSize(2, n, false, false, true);
            midi.clear();
            midi.addEvents(pending, now, n, -now);
            engine.render(buffer, midi, params, clock);
            if (clock.playing)
                clock.ppqPosition += n * clock.bpm / 60.0 / sampleRate;
            if (out != nullptr)
            {
                out->left.insert(out->left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
                out->right.insert(out->right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + n);
            }
            now += n;
            done += n;
        }
    }

    Stereo record(int numSamples)
    {
        Stereo out;
        run(numSamples, &out);
        return out;
    }

    int seconds(double s) const { return static_cast<int>(s * sampleRate); }

    double sampleRate;
    int blockSize;
    int now = 0;
    hx::FusionEngine engine;
    hx::SynthParams params = plainPatch();
    hx::ClockInfo clock;
    juce::MidiBuffer pending;
};

inline double rms(const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
    return to > from ? std::sqrt(sum / (to - from)) : 0.0;
}

inline float peak(const std::vector<float>& x, int from, int to)
{
    float p = 0.0f;
    for (int i = from; i < to; ++i)
        p = std::max(p, std::abs(x[static_cast<size_t>(i)]));
    return p;
}

// Power of one frequency over a stretch (Goertzel, Hann-windowed), normalised so a sine of amplitude A
// gives about A^2 / 4 whatever the length.
inline double tonePower(const std::vector<float>& x, int from, int to, double hz, double sampleRate)
{
    const int n = to - from;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / (n - 1));
        const double s0 = x[static_cast<size_t>(from + i)] * window + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return power / (0.25 * n * n);
}

// The frequency between loHz and hiHz with the most power, found on a 10 Hz grid and refined to 0.5 Hz.
inline double strongestFrequency(const std::vector<float>& x, int from, int to, double sampleRate,
                                 double loHz, double hiHz)
{
    const auto search = [&](double lo, double hi, double step)
    {
        double best = lo, bestPower = -1.0;
        for (double f = lo; f <= hi; f += step)
        {
            const double p = tonePower(x, from, to, f, sampleRate);
            if (p > bestPower)
            {
                bestPower = p;
                best = f;
            }
        }
        return best;
    };
    const double coarse = search(loHz, hiHz, 10.0);
    return search(coarse - 10.0, coarse + 10.0, 0.5);
}
} // namespace nztest
