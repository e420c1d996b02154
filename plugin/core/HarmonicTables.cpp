#include "HarmonicTables.h"

#include "BoundedExp.h"
#include "HarmonicFade.h"
#include "WideVectors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hx
{
namespace
{
constexpr int kHarmonics = AnalyzedSample::kHarmonics;

constexpr int kMipHarmonics[kMipLevels] = {512, 362, 256, 181, 128, 91, 64, 45, 32, 23,
                                           16,  11,  8,   6,   4,   3,  2,  1,  1};

// sum[h] += w * (a[h] + (b[h] - a[h]) * f) over the first n harmonics of two analysis frames.
[[gnu::always_inline]] inline void accumulateLerp(const float* __restrict a, const float* __restrict b,
                                                  float f, float w, float* __restrict sum, int n)
{
    for (int h = 0; h < n; ++h)
        sum[h] += w * (a[h] + (b[h] - a[h]) * f);
}

// sum[h] = max(sum[h], relative * (a[h] + (b[h] - a[h]) * f)).
[[gnu::always_inline]] inline void maxLerp(const float* __restrict a, const float* __restrict b, float f,
                                           float relative, float* __restrict sum)
{
    for (int h = 0; h < kHarmonics; ++h)
        sum[h] = std::max(sum[h], relative * (a[h] + (b[h] - a[h]) * f));
}

// The phase of (re, im) with magnitude m; a harmonic without phase (|c| <= 1e-12) gets (m, 0). Written
// with selects and a divisor that is never 0, so that it runs as vector code (the file is built without
// errno and trap semantics); m / 1 and 0 / 1 are exact, so the values are those of a branch.
[[gnu::always_inline]] inline void phaseTimesMagnitude(const float* __restrict re, const float* __restrict im,
                                                       const float* __restrict m, float* __restrict outRe,
                                                       float* __restrict outIm, int n)
{
    for (int h = 0; h < n; ++h)
    {
        const float c = std::sqrt(re[h] * re[h] + im[h] * im[h]);
        const float reM = re[h] * m[h], imM = im[h] * m[h];
        const bool phased = c > 1e-12f;
        const float divisor = phased ? c : 1.0f;
        outRe[h] = (phased ? reM : m[h]) / divisor;
        outIm[h] = (phased ? imM : 0.0f) / divisor;
    }
}
} // namespace

void fillTiltCurve(float tilt, float* tiltCurve)
{
    const float e = (std::isfinite(tilt) ? juce::jlimit(-1.0f, 1.0f, tilt) : 0.0f) * 0.8f;
    tiltCurve[0] = 0.0f;
    for (int k = 1; k < kSpectrumSize; ++k)
        tiltCurve[k] = std::pow(static_cast<float>(k), e);
}

namespace
{
// The blend with the phases of harmonics 1..n only (n in 1..512) and the rest of the spectrum 0. Every
// harmonic ends with magnitude m[h] (times its tilt), so the level comes from the magnitudes of all 512
// without their phases, and harmonics 1..n are the same for every n.
[[gnu::always_inline]] inline void
blendSpectrumBody(const std::array<std::shared_ptr<const AnalyzedSample>, 4>& samples, const float* weights,
                  float position, int fusion, const float* tiltCurve, int n, Spectrum& spectrum)
{
    float* outRe = spectrum.re.data();
    float* outIm = spectrum.im.data();
    outRe[0] = outIm[0] = 0.0f;
    std::fill(outRe + n + 1, outRe + kSpectrumSize, 0.0f);
    std::fill(outIm + n + 1, outIm + kSpectrumSize, 0.0f);

    // Hand-made records without harmonic frames would be read out of bounds, so they count as empty.
    bool active[4] = {};
    bool anyActive = false;
    float wmax = 0.0f;
    for (size_t s = 0; s < 4; ++s)
    {
        active[s] = samples[s] != nullptr && weights[s] > 0.0001f && samples[s]->hasHarmonicFrames();
        if (active[s])
        {
            anyActive = true;
            wmax = std::max(wmax, weights[s]);
        }
    }

    // Index 0 unused, as in the spectrum.
    std::array<float, kSpectrumSize> mag;
    if (!anyActive)
    {
        for (int h = 1; h <= kHarmonics; ++h)
            mag[static_cast<size_t>(h)] = 1.0f / static_cast<float>(h);
        for (int h = 1; h <= n; ++h)
        {
            outRe[h] = 0.0f;
            outIm[h] = -mag[static_cast<size_t>(h)];
        }
    }
    else
    {
        const float p = (std::isfinite(position) ? juce::jlimit(0.0f, 1.0f, position) : 0.0f) * 31.0f;
        const int a = juce::jlimit(0, 31, static_cast<int>(p));
        const int b = std::min(a, 30) + 1;
        const float f = p - static_cast<float>(a);
        const size_t offA = static_cast<size_t>(a) * kHarmonics, offB = static_cast<size_t>(b) * kHarmonics;
        const int mode = (fusion == kFusionMultiply || fusion == kFusionMax) ? fusion : kFusionBlend;

        std::array<float, kSpectrumSize> sumRe, sumIm, sumLog;
        std::fill_n(sumRe.data() + 1, n, 0.0f);
        std::fill_n(sumIm.data() + 1, n, 0.0f);
        std::fill_n((mode == kFusionMultiply ? sumLog : mag).data() + 1, kHarmonics, 0.0f);
        for (size_t s = 0; s < 4; ++s)
        {
            if (!active[s])
                continue;
            const auto& smp = *samples[s];
            // One plain loop per quantity, so each runs as vector code; the arithmetic is the same.
            accumulateLerp(smp.harmonicRe.data() + offA, smp.harmonicRe.data() + offB, f, weights[s],
                           sumRe.data() + 1, n);
            accumulateLerp(smp.harmonicIm.data() + offA, smp.harmonicIm.data() + offB, f, weights[s],
                           sumIm.data() + 1, n);
            if (mode == kFusionBlend)
                accumulateLerp(smp.harmonicMag.data() + offA, smp.harmonicMag.data() + offB, f, weights[s],
                               mag.data() + 1, kHarmonics);
            else if (mode == kFusionMultiply)
                accumulateLerp(smp.harmonicLogMag.data() + offA, smp.harmonicLogMag.data() + offB, f,
                               weights[s], sumLog.data() + 1, kHarmonics);
            else
                maxLerp(smp.harmonicMag.data() + offA, smp.harmonicMag.data() + offB, f, weights[s] / wmax,
                        mag.data() + 1);
        }

        if (mode == kFusionMultiply)
            for (size_t h = 1; h <= static_cast<size_t>(kHarmonics); ++h)
                mag[h] = std::max(0.0f, boundedExp(sumLog[h]) - 0.0001f);
        phaseTimesMagnitude(sumRe.data() + 1, sumIm.data() + 1, mag.data() + 1, outRe + 1, outIm + 1, n);
    }

    // The energy of every harmonic from its magnitude, as a vector pass; only the sum runs one harmonic
    // after the other, in harmonic order.
    std::array<double, kSpectrumSize> power;
    for (size_t h = 1; h <= static_cast<size_t>(kHarmonics); ++h)
    {
        const float m = mag[h] * tiltCurve[h];
        power[h] = static_cast<double>(m) * m;
    }
    double energy = 0.0;
    for (size_t h = 1; h <= static_cast<size_t>(kHarmonics); ++h)
        energy += power[h];
    // The phases of a harmonic can overflow where its magnitude does not; that spectrum is cleared too.
    int finite = 1;
    for (int h = 1; h <= n; ++h)
    {
        outRe[h] *= tiltCurve[h];
        outIm[h] *= tiltCurve[h];
        finite &= static_cast<int>(std::abs(outRe[h]) <= std::numeric_limits<float>::max()) &
                  static_cast<int>(std::abs(outIm[h]) <= std::numeric_limits<float>::max());
    }
    // Written as a plain clear rather than a multiply by 0, so a non-finite tilt cannot leave NaN behind.
    if (energy > 1e-20 && std::isfinite(energy) && finite != 0)
    {
        const auto g = static_cast<float>(0.25 / std::sqrt(energy * 0.5));
        for (int h = 1; h <= n; ++h)
        {
            outRe[h] *= g;
            outIm[h] *= g;
        }
    }
    else
    {
        std::fill_n(outRe + 1, n, 0.0f);
        std::fill_n(outIm + 1, n, 0.0f);
    }
}

#if HX_WIDE
HX_WIDE_TARGET void blendSpectrumWide(const std::array<std::shared_ptr<const AnalyzedSample>, 4>& samples,
                                      const float* weights, float position, int fusion,
                                      const float* tiltCurve, int n, Spectrum& spectrum)
{
    blendSpectrumBody(samples, weights, position, fusion, tiltCurve, n, spectrum);
}
#endif
} // namespace

void blendSpectrum(const std::array<std::shared_ptr<const AnalyzedSample>, 4>& samples, const float* weights,
                   float position, int fusion, const float* tiltCurve, Spectrum& spectrum)
{
    blendSpectrumUpTo(samples, weights, position, fusion, tiltCurve, kHarmonics, spectrum);
}

void blendSpectrumUpTo(const std::array<std::shared_ptr<const AnalyzedSample>, 4>& samples,
                       const float* weights, float position, int fusion, const float* tiltCurve,
                       int harmonics, Spectrum& spectrum)
{
    const int n = (harmonics < 1 || harmonics > kHarmonics) ? kHarmonics : harmonics;
#if HX_WIDE
    if (wideVectors())
        return blendSpectrumWide(samples, weights, position, fusion, tiltCurve, n, spectrum);
#endif
    blendSpectrumBody(samples, weights, position, fusion, tiltCurve, n, spectrum);
}

TableBuilder::TableBuilder() : work(static_cast<size_t>(kTableSize) * 2, 0.0f)
{
    work[2] = 1.0f;
    work[static_cast<size_t>(kTableSize - 1) * 2] = 1.0f;
    work[static_cast<size_t>(kTableSize - 1) * 2 + 1] = -0.0f;
    fft.performRealOnlyInverseTransform(work.data());
    float peak = 0.0f;
    for (int i = 0; i < kTableSize; ++i)
        peak = std::max(peak, std::abs(work[static_cast<size_t>(i)]));
    gain = peak > 0.0f ? 1.0f / peak : 1.0f;
    std::fill(work.begin(), work.end(), 0.0f);
}

void TableBuilder::build(const Spectrum& spectrum, int maxHarmonics, float* table)
{
    std::fill(work.begin(), work.end(), 0.0f);
    const HarmonicFade fade(maxHarmonics);
    float* bins = work.data();
    for (int h = 1; h <= fade.count; ++h)
    {
        const float d = fade.gain(h);
        const float re = spectrum.re[static_cast<size_t>(h)] * d,
                    im = spectrum.im[static_cast<size_t>(h)] * d;
        bins[h * 2] = re;
        bins[h * 2 + 1] = im;
        bins[(kTableSize - h) * 2] = re;
        bins[(kTableSize - h) * 2 + 1] = -im;
    }
    fft.performRealOnlyInverseTransform(bins);
    for (int i = 0; i < kTableSize; ++i)
        table[i] = bins[i] * gain;
    table[kTableSize] = table[0];
}

int mipHarmonics(int level)
{
    return kMipHarmonics[juce::jlimit(0, kMipLevels - 1, level)];
}

int chooseMipLevel(double frequencyHz, double sampleRate)
{
    const double room = sampleRate * 0.47 / std::max(frequencyHz, 1.0);
    for (int j = 0; j < kMipLevels; ++j)
        if (room >= kMipHarmonics[j])
            return j;
    return kMipLevels - 1;
}

WavetableMipSet::WavetableMipSet() : tables(static_cast<size_t>(kMipLevels) * 2 * kTableLength, 0.0f)
{
    for (int level = 0; level < kMipLevels; ++level)
    {
        auto& read = reads[static_cast<size_t>(level)];
        read.start = read.end = table(level, 0);
    }
}

void WavetableMipSet::shownTable(int level, float x, float* out) const
{
    const auto& read = reads[static_cast<size_t>(level)];
    if (x == 0.0f || x == 1.0f)
        std::copy_n(x == 0.0f ? read.start : read.end, kTableLength, out);
    else
        for (int i = 0; i < kTableLength; ++i)
            out[i] = read.start[i] + (read.end[i] - read.start[i]) * x;
}

void WavetableMipSet::reset()
{
    lastBuilt.fill(-10);
}
} // namespace hx
