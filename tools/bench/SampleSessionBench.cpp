// Cost of the engine as users play it: four loaded samples, the plug-in's own first patch (or the busy
// one), one note at a time, four- and twelve-note chords, and the silence after the last note. For
// stable figures run one case under callgrind and count the instructions per render call:
//   valgrind --tool=callgrind --toggle-collect='hx::FusionEngine::render(*'
//       build/nimbel_bench --benchmark_filter=BM_Samples --benchmark_min_time=0.2

#include "FusionEngine.h"
#include "PluginProcessor.h"
#include "SampleAnalysis.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// Four sources with clearly different spectra, like the demo material: a plucked string, a vowel-like
// tone, a noise hit and a bell.
const hx::SampleSlots& demoLikeSamples()
{
    static const hx::SampleSlots slots = []
    {
        hx::SampleSlots s;
        const double twoPi = 2.0 * juce::MathConstants<double>::pi;
        juce::Random random(5);
        for (int kind = 0; kind < 4; ++kind)
        {
            const int n = static_cast<int>(1.5 * kRate);
            std::vector<float> audio(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
            {
                const double t = i / kRate;
                double x = 0.0;
                if (kind == 0)
                    for (int h = 1; h <= 40; ++h)
                        x += std::exp(-t * h * 0.4) / h * std::sin(twoPi * 110.0 * h * t);
                else if (kind == 1)
                    for (int h = 1; h <= 30; ++h)
                        x += (1.0 / (1.0 + std::pow((h * 220.0 - 700.0) / 150.0, 2.0)) + 0.05) *
                             std::sin(twoPi * 220.0 * h * t);
                else if (kind == 2)
                    x = std::exp(-t / 0.09) * (random.nextFloat() * 2.0 - 1.0) +
                        0.6 * std::exp(-t / 0.05) * std::sin(twoPi * 180.0 * t);
                else
                    for (const double ratio : {1.0, 2.0, 2.76, 4.0, 5.4, 8.93})
                        x += std::exp(-t * ratio * 0.6) / ratio * std::sin(twoPi * 440.0 * ratio * t);
                audio[static_cast<size_t>(i)] = static_cast<float>(0.3 * x);
            }
            s[static_cast<size_t>(kind)] = hx::analyzeAudio(audio.data(), n, kRate, "demo-like");
        }
        return s;
    }();
    return slots;
}

const hx::SynthParams& firstPatch()
{
    static const hx::SynthParams params = []
    {
        HalvexAudioProcessor processor;
        return hx::SynthParams::fromState(processor.parameters);
    }();
    return params;
}

hx::SynthParams heavyPatch()
{
    auto p = firstPatch();
    p.unison = 7;
    p.texture = 0.6f;
    p.gate = 0.5f;
    p.gatePattern = 0xB6DB;
    p.crush = 0.25f;
    p.echo = 0.4f;
    p.space = 0.5f;
    return p;
}

// Notes of each scenario: one at a time (a new note every half second), or chords held for 1.5 s with
// 0.5 s rests, the same shapes the host comparison plays.
void scenarioEvents(juce::MidiBuffer& midi, std::int64_t start, int notes)
{
    static constexpr int kChord[12] = {0, 3, 7, 10, 12, 15, 19, 22, 24, 27, 31, 34};
    static constexpr int kRoots[4] = {45, 41, 48, 43};
    const auto period = static_cast<std::int64_t>((notes == 1 ? 0.5 : 2.0) * kRate);
    const auto held = static_cast<std::int64_t>((notes == 1 ? 0.45 : 1.5) * kRate);
    for (std::int64_t n = start / period; n * period < start + kBlock; ++n)
    {
        const int root = kRoots[n % 4] + (notes == 1 ? 12 : 0);
        const std::int64_t on = n * period, off = on + held;
        for (int k = 0; k < notes; ++k)
        {
            const int note = root + kChord[k];
            if (on >= start && on < start + kBlock)
                midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(96)),
                              static_cast<int>(on - start));
            if (off >= start && off < start + kBlock)
                midi.addEvent(juce::MidiMessage::noteOff(1, note, static_cast<juce::uint8>(0)),
                              static_cast<int>(off - start));
        }
    }
}

struct Player
{
    hx::FusionEngine engine;
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
    hx::ClockInfo clock;
    std::int64_t frame = 0;

    explicit Player(bool withSamples)
    {
        engine.prepare(kRate, kBlock);
        if (withSamples)
            engine.samples = demoLikeSamples();
        midi.ensureSize(4096);
        clock.bpm = 120.0;
        clock.playing = true;
    }

    void block(const hx::SynthParams& params, int notes)
    {
        midi.clear();
        if (notes > 0)
            scenarioEvents(midi, frame, notes);
        engine.render(buffer, midi, params, clock);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[kBlock - 1]);
        clock.ppqPosition += kBlock * clock.bpm / 60.0 / kRate;
        frame += kBlock;
    }
};

void reportRate(benchmark::State& state)
{
    state.counters["ns/frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): notes at a time (1, 4 or 12); range(1): 1 for the busy patch. "worst/mean" is the slowest
// block's time over the mean block's (timed, so noisy). Instructions per block are the stable figure:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='hx::FusionEngine::render(*'
//       --dump-after='*FusionEngine::render(*' build/nimbel_bench
//       --benchmark_filter='BM_SamplesPlaying/1/0/it'
// writes one profile per block (its "summary:" line).
void BM_SamplesPlaying(benchmark::State& state)
{
    Player player(true);
    const auto notes = static_cast<int>(state.range(0));
    const auto params = state.range(1) != 0 ? heavyPatch() : firstPatch();
    double worst = 0.0, total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        player.block(params, notes);
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, spent);
        total += spent;
    }
    reportRate(state);
    if (total > 0.0)
        state.counters["worst/mean"] = worst * static_cast<double>(state.iterations()) / total;
}
BENCHMARK(BM_SamplesPlaying)->Args({1, 0})->Args({4, 0})->Args({12, 0})->Args({12, 1})->MinTime(1.0);
// 375 blocks (2 s: four single notes, or one whole chord with its release), so instruction counts under
// callgrind compare between builds.
BENCHMARK(BM_SamplesPlaying)->Args({1, 0})->Args({12, 0})->Args({12, 1})->Iterations(375);

[[gnu::noinline]] void restingEngineBlock(Player& player, const hx::SynthParams& params)
{
    player.block(params, 0);
}

// The silence long after a busy chord: no voice left, echo and reverb tails long gone; the gate and the
// crusher still run.
void BM_SamplesIdleTail(benchmark::State& state)
{
    Player player(true);
    const auto params = heavyPatch();
    for (int b = 0; b < static_cast<int>(1.5 * kRate / kBlock); ++b)
        player.block(params, 12);
    player.engine.allNotesOff(false);
    for (int b = 0; b < static_cast<int>(30.0 * kRate / kBlock); ++b)
        player.block(params, 0);
    for (auto _ : state)
        restingEngineBlock(player, params);
    reportRate(state);
}
BENCHMARK(BM_SamplesIdleTail)->MinTime(0.5);
// Fixed count for callgrind: --toggle-collect='*restingEngineBlock*' counts the resting blocks alone.
BENCHMARK(BM_SamplesIdleTail)->Iterations(1000);
} // namespace

namespace
{
// The whole audio callback at rest: the processor with its first patch and four samples, long after
// its last note (the preview pattern off), as a host calls it in an idle project.
[[gnu::noinline]] void restingBlock(HalvexAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                    juce::MidiBuffer& midi)
{
    midi.clear();
    processor.processBlock(buffer, midi);
    benchmark::DoNotOptimize(buffer.getReadPointer(0)[kBlock - 1]);
}

void BM_SamplesProcessorIdle(benchmark::State& state)
{
    HalvexAudioProcessor processor;
    std::array<std::shared_ptr<const hx::AnalyzedSample>, hx::kNumSlots> slots;
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = demoLikeSamples()[i];
    processor.installSlots(slots);
    processor.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 57, static_cast<juce::uint8>(100)), 0);
    processor.processBlock(buffer, midi);
    midi.clear();
    midi.addEvent(juce::MidiMessage::noteOff(1, 57, static_cast<juce::uint8>(0)), 0);
    for (int b = 0; b < static_cast<int>(30.0 * kRate / kBlock); ++b)
    {
        processor.processBlock(buffer, midi);
        midi.clear();
    }
    for (auto _ : state)
        restingBlock(processor, buffer, midi);
    reportRate(state);
}
BENCHMARK(BM_SamplesProcessorIdle)->MinTime(0.5);
// Fixed count for callgrind: --toggle-collect='*restingBlock*' counts the resting blocks alone.
BENCHMARK(BM_SamplesProcessorIdle)->Iterations(1000);
} // namespace
