// Cost of the fusion engine at 48 kHz in 256-sample blocks. The "RTF" counter is the real-time factor:
// seconds of audio rendered per second of CPU time on one core (above 12.5 means under 8 % of a core).

#include "FusionEngine.h"
#include "PluginProcessor.h"
#include "SampleAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// Four different sources, analysed as a user's samples would be: a bright saw, a hollow square, a
// decaying bell-like tone and a breathy noise-plus-tone.
hx::SampleSlots synthesisedSamples()
{
    hx::SampleSlots slots;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const int n = static_cast<int>(kRate * 1.5);
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (int s = 0; s < 4; ++s)
    {
        std::vector<float> audio(static_cast<size_t>(n));
        const double hz = 110.0 * (s + 1);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / kRate;
            double x = 0.0;
            for (int h = 1; h <= 24; ++h)
            {
                double a = 1.0 / h;
                if (s == 1 && h % 2 == 0)
                    a = 0.0;
                if (s == 2)
                    a = std::exp(-t * h * 0.7) / h;
                x += a * std::sin(twoPi * hz * h * (s == 2 ? 1.0 + 0.002 * h : 1.0) * t);
            }
            if (s == 3)
                x = 0.4 * x + 0.6 * noise(random);
            audio[static_cast<size_t>(i)] = static_cast<float>(0.3 * x);
        }
        slots[static_cast<size_t>(s)] = hx::analyzeAudio(audio.data(), n, kRate, "bench");
    }
    return slots;
}

hx::SynthParams busyPatch()
{
    hx::SynthParams p;
    p.type = 1;
    p.unison = 7;
    p.detune = 0.35f;
    p.texture = 0.6f;
    p.movement = 0.5f;
    p.gate = 0.5f;
    p.gatePattern = 0xB6DB;
    p.crush = 0.25f;
    p.echo = 0.4f;
    p.space = 0.5f;
    p.sub = 0.3f;
    p.sustain = 1.0f;
    p.release = 0.5f;
    return p;
}

void runEngine(benchmark::State& state, hx::FusionEngine& engine, const hx::SynthParams& params,
               const std::function<void(juce::MidiBuffer&, std::int64_t)>& midiForBlock)
{
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    hx::ClockInfo clock;
    clock.bpm = 120.0;
    clock.playing = true;
    std::int64_t block = 0;
    for (auto _ : state)
    {
        midi.clear();
        midiForBlock(midi, block);
        engine.render(buffer, midi, params, clock);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[kBlock - 1]);
        clock.ppqPosition += kBlock * clock.bpm / 60.0 / kRate;
        ++block;
    }
    state.counters["RTF"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate,
                                               benchmark::Counter::kIsRate);
}

// (a) Twelve held notes across three octaves with everything on.
void BM_TwelveNoteChordEverythingOn(benchmark::State& state)
{
    hx::FusionEngine engine;
    engine.prepare(kRate, kBlock);
    engine.samples = synthesisedSamples();
    const auto params = busyPatch();
    static constexpr int kNotes[12] = {48, 51, 55, 58, 60, 63, 67, 70, 72, 75, 79, 84};
    runEngine(state, engine, params,
              [](juce::MidiBuffer& midi, std::int64_t block)
              {
                  if (block == 0)
                      for (const int note : kNotes)
                          midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
              });
}
BENCHMARK(BM_TwelveNoteChordEverythingOn)->MinTime(2.0);
// A fixed count of blocks, so instruction counts under callgrind compare between builds.
BENCHMARK(BM_TwelveNoteChordEverythingOn)->Iterations(375);

// (b) One plain note: one oscillator on the fallback table.
void BM_OneNoteNoSamples(benchmark::State& state)
{
    hx::FusionEngine engine;
    engine.prepare(kRate, kBlock);
    hx::SynthParams params;
    params.unison = 1;
    params.sustain = 1.0f;
    runEngine(state, engine, params,
              [](juce::MidiBuffer& midi, std::int64_t block)
              {
                  if (block == 0)
                      midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
              });
}
BENCHMARK(BM_OneNoteNoSamples)->MinTime(1.0);

// (c) A percussion type struck twelve times per beat at 120 bpm (every 2000 samples), samples loaded.
void BM_DrumRoll(benchmark::State& state)
{
    hx::FusionEngine engine;
    engine.prepare(kRate, kBlock);
    engine.samples = synthesisedSamples();
    hx::SynthParams params = busyPatch();
    params.type = static_cast<int>(state.range(0));
    params.texture = 0.5f;
    runEngine(state, engine, params,
              [](juce::MidiBuffer& midi, std::int64_t block)
              {
                  const std::int64_t first = block * kBlock, last = first + kBlock;
                  for (std::int64_t hit = (first + 1999) / 2000 * 2000; hit < last; hit += 2000)
                  {
                      const int note = 36 + static_cast<int>((hit / 2000) % 5) * 7;
                      midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(110)),
                                    static_cast<int>(hit - first));
                  }
              });
}
BENCHMARK(BM_DrumRoll)->DenseRange(8, 12)->MinTime(1.0);
// (d) The plug-in's own first patch (what a host gets on loading it) playing a 12-note chord.
void BM_DefaultPatchChord(benchmark::State& state)
{
    HalvexAudioProcessor processor;
    const auto params = hx::SynthParams::fromState(processor.parameters);
    hx::FusionEngine engine;
    engine.prepare(kRate, kBlock);
    static constexpr int kNotes[12] = {48, 52, 55, 59, 60, 64, 67, 71, 72, 76, 79, 83};
    runEngine(state, engine, params,
              [](juce::MidiBuffer& midi, std::int64_t block)
              {
                  if (block == 0)
                      for (const int note : kNotes)
                          midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
              });
}
BENCHMARK(BM_DefaultPatchChord)->MinTime(1.0);
} // namespace
// main() is the benchmark binary's shared one (RenderBench.cpp).
