// Offline export speed: the drag tiles block the message thread while they render, so a 16-beat loop at
// 120 bpm (one 8-second pass and its tail) with four loaded samples must stay well under a second.

#include "ExportRender.h"
#include "PluginProcessor.h"
#include "SampleAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
std::shared_ptr<const hx::AnalyzedSample> benchSample(int kind)
{
    constexpr double sr = 44100.0;
    std::vector<float> x(44100);
    juce::Random random(kind + 1);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / sr;
        const double decay = std::exp(-t * (1.0 + kind));
        switch (kind)
        {
        case 0: // saw-like
            x[i] = static_cast<float>(decay * (2.0 * std::fmod(110.0 * t, 1.0) - 1.0));
            break;
        case 1: // two sines
            x[i] = static_cast<float>(decay *
                                      (std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 660 * t)));
            break;
        case 2: // noise
            x[i] = static_cast<float>(decay * (random.nextFloat() * 2.0f - 1.0f));
            break;
        default: // bell-like
            x[i] = static_cast<float>(decay *
                                      (std::sin(2 * M_PI * 440 * t) + 0.4 * std::sin(2 * M_PI * 1214 * t)));
            break;
        }
    }
    return hx::analyzeAudio(x.data(), static_cast<int>(x.size()), sr, "bench " + juce::String(kind));
}

void BM_RenderLoop16Beats120Bpm(benchmark::State& state)
{
    HalvexAudioProcessor processor;
    for (int i = 0; i < 4; ++i)
        processor.installSlot(i, benchSample(i));
    processor.setParameterPlain("bpm", 120.0f);
    processor.applyGeneration(processor.currentSeed());

    double beats = 0.0;
    state.counters["notes"] = static_cast<double>(processor.playingEvents(beats).size());
    for (auto _ : state)
    {
        auto loop = hx::renderLoopAudio(processor);
        benchmark::DoNotOptimize(loop.getReadPointer(0));
    }
    state.counters["seconds_out"] = 8.0;
}
BENCHMARK(BM_RenderLoop16Beats120Bpm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RenderOneShotPad(benchmark::State& state)
{
    hx::RenderInputs in;
    for (int i = 0; i < 4; ++i)
        in.samples[static_cast<size_t>(i)] = benchSample(i);
    in.params.type = 2;
    in.params.release = 8.0f;
    in.params.space = 1.0f;
    for (auto _ : state)
    {
        auto shot = hx::renderOneShot(in);
        benchmark::DoNotOptimize(shot.getReadPointer(0));
    }
}
BENCHMARK(BM_RenderOneShotPad)->Unit(benchmark::kMillisecond);
} // namespace

int runBareWindow(bool withTooltip); // EditorBench.cpp

// The one main of the benchmark binary: processors need JUCE's message manager.
int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc == 2 && juce::String(argv[1]).startsWith("--bare-window"))
        return runBareWindow(juce::String(argv[1]) == "--bare-window-tooltip"); // the idle benchmark's floor
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
