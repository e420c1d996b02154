// Cost of the spectral core: what the engine pays for a fresh blend (one blend plus one or two table
// builds), a bare 2048-point table build by the reference builder and by the engine's, and the one-off
// analysis of a 2 s and a 20 s sample.

#include "HarmonicTables.h"
#include "LevelBuilder.h"
#include "SampleAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;

// A bright, slightly inharmonic tone with a breath of noise, like a real instrument sample.
std::vector<float> sampleAudio(double seconds, double hz, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(seconds * kRate));
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (int h = 1; h <= 30; ++h)
            v += std::sin(twoPi * hz * h * (1.0 + 0.0005 * h) * t) / h;
        x[i] = static_cast<float>(0.3 * v * std::exp(-0.1 * t) + 0.02 * noise(random));
    }
    return x;
}

const std::array<std::shared_ptr<const hx::AnalyzedSample>, 4>& fourSamples()
{
    static const auto samples = []
    {
        std::array<std::shared_ptr<const hx::AnalyzedSample>, 4> s;
        for (int i = 0; i < 4; ++i)
        {
            const auto audio = sampleAudio(1.0, 110.0 * (i + 1), static_cast<unsigned>(i));
            s[static_cast<size_t>(i)] =
                hx::analyzeAudio(audio.data(), static_cast<int>(audio.size()), kRate, "bench");
        }
        return s;
    }();
    return samples;
}

// range(0): the fusion mode; range(1): the harmonics given their phases (512: the full blend, as the
// wave display makes it; 128 and 45: as the engine makes it for its usual levels, the level from all).
void BM_BlendSpectrum(benchmark::State& state)
{
    const auto& samples = fourSamples();
    const float weights[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::array<float, hx::kSpectrumSize> tilt{};
    hx::fillTiltCurve(-0.3f, tilt.data());
    hx::Spectrum spectrum;
    float position = 0.0f;
    for (auto _ : state)
    {
        hx::blendSpectrumUpTo(samples, weights, position, static_cast<int>(state.range(0)), tilt.data(),
                              static_cast<int>(state.range(1)), spectrum);
        benchmark::DoNotOptimize(spectrum);
        position = position > 0.99f ? 0.0f : position + 0.01f;
    }
}
BENCHMARK(BM_BlendSpectrum)
    ->Args({hx::kFusionBlend, 512})
    ->Args({hx::kFusionMultiply, 512})
    ->Args({hx::kFusionMax, 512})
    ->Args({hx::kFusionBlend, 128})
    ->Args({hx::kFusionMultiply, 128})
    ->Args({hx::kFusionMax, 128})
    ->Args({hx::kFusionMultiply, 45});

void BM_TableBuild(benchmark::State& state)
{
    hx::Spectrum spectrum;
    for (int h = 1; h <= 512; ++h)
        spectrum.im[static_cast<size_t>(h)] = -1.0f / static_cast<float>(h);
    hx::TableBuilder builder;
    std::vector<float> table(hx::kTableLength);
    for (auto _ : state)
    {
        builder.build(spectrum, static_cast<int>(state.range(0)), table.data());
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_TableBuild)->Arg(512)->Arg(45);

// The engine's builder (FFTW's transform when the library is there).
void BM_LevelBuild(benchmark::State& state)
{
    hx::Spectrum spectrum;
    for (int h = 1; h <= 512; ++h)
        spectrum.im[static_cast<size_t>(h)] = -1.0f / static_cast<float>(h);
    hx::LevelBuilder builder;
    state.SetLabel(builder.usesFftw() ? "fftw" : "fallback");
    std::vector<float> table(hx::kTableLength);
    for (auto _ : state)
    {
        builder.build(spectrum, static_cast<int>(state.range(0)), table.data());
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_LevelBuild)->Arg(512)->Arg(45);

// A fresh blend of the four samples and the tables of `levels` consecutive levels built from it.
void BM_SubBlockRefresh(benchmark::State& state)
{
    const auto& samples = fourSamples();
    const float weights[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    std::array<float, hx::kSpectrumSize> tilt{};
    hx::fillTiltCurve(0.0f, tilt.data());
    hx::Spectrum spectrum;
    hx::LevelBuilder builder;
    hx::WavetableMipSet mips;
    const int levels = static_cast<int>(state.range(0));
    float position = 0.0f;
    for (auto _ : state)
    {
        hx::blendSpectrum(samples, weights, position, hx::kFusionBlend, tilt.data(), spectrum);
        for (int j = 0; j < levels; ++j)
            builder.build(spectrum, hx::mipHarmonics(6 + j), mips.table(6 + j, 0));
        benchmark::DoNotOptimize(mips.tables.data());
        position = position > 0.99f ? 0.0f : position + 0.01f;
    }
}
BENCHMARK(BM_SubBlockRefresh)->Arg(1)->Arg(2);

void BM_AnalyzeAudio(benchmark::State& state)
{
    const auto audio = sampleAudio(static_cast<double>(state.range(0)), 196.0, 9);
    for (auto _ : state)
    {
        auto s = hx::analyzeAudio(audio.data(), static_cast<int>(audio.size()), kRate, "bench");
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_AnalyzeAudio)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);
} // namespace
