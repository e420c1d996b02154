#include "LevelBuilder.h"

#include "HarmonicFade.h"
#include "WideVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace hx
{
namespace
{
constexpr int kBins = kTableSize / 2 + 1;

// The handful of FFTW entry points used, loaded from the system library at run time so the plug-in
// neither requires nor links it. One plan serves every builder: executing a plan is thread-safe,
// planning is not, so it happens once.
struct Fftw
{
    using Plan = void*;
    Plan (*planC2r)(int, void*, float*, unsigned) = nullptr;
    void (*executeC2r)(Plan, void*, float*) = nullptr;
    void* (*allocate)(std::size_t) = nullptr;
    void (*release)(void*) = nullptr;
    Plan plan = nullptr;
    juce::DynamicLibrary library;

    static constexpr unsigned kEstimate = 1u << 6; // deterministic planning: the same tables every run

    static Fftw* get()
    {
        // Never destroyed: the shared plan lives as long as the process; unloading the library at exit
        // would orphan it.
        static Fftw* const instance = []
        {
            auto* f = new Fftw();
            f->load();
            return f;
        }();
        return instance->plan != nullptr ? instance : nullptr;
    }

    void load()
    {
        if (!library.open("libfftw3f.so.3") && !library.open("libfftw3f.so"))
            return;
        planC2r = reinterpret_cast<Plan (*)(int, void*, float*, unsigned)>(
            library.getFunction("fftwf_plan_dft_c2r_1d"));
        executeC2r =
            reinterpret_cast<void (*)(Plan, void*, float*)>(library.getFunction("fftwf_execute_dft_c2r"));
        allocate = reinterpret_cast<void* (*)(std::size_t)>(library.getFunction("fftwf_malloc"));
        release = reinterpret_cast<void (*)(void*)>(library.getFunction("fftwf_free"));
        if (planC2r == nullptr || executeC2r == nullptr || allocate == nullptr || release == nullptr)
            return;
        auto* in = static_cast<float*>(allocate(sizeof(float) * 2 * kBins));
        auto* out = static_cast<float*>(allocate(sizeof(float) * kTableSize));
        if (in != nullptr && out != nullptr)
            plan = planC2r(kTableSize, in, out, kEstimate);
        release(in);
        release(out);
    }
};
} // namespace

LevelBuilder::LevelBuilder()
{
    auto* fftw = Fftw::get();
    if (fftw == nullptr)
        return;
    plan = fftw->plan;
    execute = fftw->executeC2r;
    bins = static_cast<float*>(fftw->allocate(sizeof(float) * 2 * kBins));
    output = static_cast<float*>(fftw->allocate(sizeof(float) * kTableSize));
    if (bins == nullptr || output == nullptr)
    {
        fftw->release(bins);
        fftw->release(output);
        bins = output = nullptr;
        return;
    }
    // The same calibration as TableBuilder: a unit harmonic 1 peaks at 1.0.
    std::fill(bins, bins + 2 * kBins, 0.0f);
    bins[2] = 1.0f;
    execute(plan, bins, output);
    float peak = 0.0f;
    for (int i = 0; i < kTableSize; ++i)
        peak = std::max(peak, std::abs(output[i]));
    gain = peak > 0.0f ? 1.0f / peak : 1.0f;
}

LevelBuilder::~LevelBuilder()
{
    useFallback();
}

void LevelBuilder::useFallback()
{
    if (auto* fftw = Fftw::get(); fftw != nullptr)
    {
        fftw->release(bins);
        fftw->release(output);
    }
    bins = output = nullptr;
}

namespace
{
// The bins of the level's harmonics (the rest zero), the transform, the calibration gain.
[[gnu::always_inline]] inline void buildBody(const Spectrum& spectrum, int maxHarmonics,
                                             float* __restrict bins, float* __restrict output, float gain,
                                             void* plan, void (*execute)(void*, void*, float*),
                                             float* __restrict table)
{
    const HarmonicFade fade(maxHarmonics);
    const int n = fade.count;
    bins[0] = bins[1] = 0.0f;
    for (int h = 1; h <= n; ++h)
    {
        const float d = fade.gain(h);
        bins[h * 2] = spectrum.re[static_cast<size_t>(h)] * d;
        bins[h * 2 + 1] = spectrum.im[static_cast<size_t>(h)] * d;
    }
    std::fill(bins + 2 * (n + 1), bins + 2 * kBins, 0.0f);
    execute(plan, bins, output);
    for (int i = 0; i < kTableSize; ++i)
        table[i] = output[i] * gain;
    table[kTableSize] = table[0];
}

#if HX_WIDE
HX_WIDE_TARGET void buildWide(const Spectrum& spectrum, int maxHarmonics, float* __restrict bins,
                              float* __restrict output, float gain, void* plan,
                              void (*execute)(void*, void*, float*), float* __restrict table)
{
    buildBody(spectrum, maxHarmonics, bins, output, gain, plan, execute, table);
}
#endif
} // namespace

void LevelBuilder::build(const Spectrum& spectrum, int maxHarmonics, float* table)
{
    if (bins == nullptr)
    {
        fallback.build(spectrum, maxHarmonics, table);
        return;
    }
#if HX_WIDE
    if (wideVectors())
        return buildWide(spectrum, maxHarmonics, bins, output, gain, plan, execute, table);
#endif
    buildBody(spectrum, maxHarmonics, bins, output, gain, plan, execute, table);
}

} // namespace hx
