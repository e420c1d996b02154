#pragma once
// The fusion of up to four analysed samples into one harmonic spectrum, and the band-limited wavetables
// built from it. The engine blends and builds tables on the audio thread every 64 samples, so nothing
// here allocates after construction.

#include "SampleAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace hx
{
constexpr int kSpectrumSize = 513; // index 0 is DC (always 0), 1..512 the harmonics
constexpr int kTableSize = 2048;   // samples in one cycle
constexpr int kTableLength = 2049; // one cycle plus a copy of sample 0, so interpolation never wraps
constexpr int kMipLevels = 19;

// Harmonic h as a complex amplitude: it adds re * cos(2 pi h t) - im * sin(2 pi h t), i.e. A cos(2 pi h t +
// phi) with re = A cos phi, im = A sin phi.
struct Spectrum
{
    std::array<float, kSpectrumSize> re{};
    std::array<float, kSpectrumSize> im{};
};

// Fusion modes, the values of the fusion parameter; anything else blends.
enum FusionMode
{
    kFusionBlend = 0,
    kFusionMultiply = 1,
    kFusionMax = 2
};

// Fills the 513-entry harmonic gain curve from the tilt parameter: entry 0 is 0, entry k is
// k^(0.8 * clamp(tilt, -1, 1)). Does not allocate.
void fillTiltCurve(float tilt, float* tiltCurve);

// Fuses the samples' harmonic frames at scan position (0..1) with the four weights (0 for empty slots)
// in the given fusion mode, applies the tilt curve (513 entries) and sets the level to an RMS of 0.25.
// No active slot gives a sawtooth. Does not allocate.
void blendSpectrum(const std::array<std::shared_ptr<const AnalyzedSample>, 4>& samples, const float* weights,
                   float position, int fusion, const float* tiltCurve, Spectrum& spectrum);

// The same blend for a caller reading harmonics 1..harmonics only (outside 1..512: all 512): those come
// out exactly as blendSpectrum gives them, the rest are 0. The level is still set from all 512
// harmonics, but only their magnitudes are needed for it, so fewer harmonics cost less. (A phase too
// large to square above the limit, which no analysis makes, silences only blendSpectrum.) Does not
// allocate.
void blendSpectrumUpTo(const std::array<std::shared_ptr<const AnalyzedSample>, 4>& samples,
                       const float* weights, float position, int fusion, const float* tiltCurve,
                       int harmonics, Spectrum& spectrum);

// Turns a spectrum into one 2049-float cycle by inverse FFT. Create once and reuse: build() only
// overwrites its own work buffer.
struct TableBuilder
{
    TableBuilder();

    // Writes one wavetable of kTableLength floats with harmonics 1..maxHarmonics, the top quarter faded
    // towards the limit. maxHarmonics >= 512 or negative means 512; 0 gives a silent table.
    void build(const Spectrum& spectrum, int maxHarmonics, float* table);

    juce::dsp::FFT fft{11};
    std::vector<float> work; // 4096 floats: interleaved re/im of bins 0..2047
    float gain = 1.0f;       // makes a unit-amplitude harmonic 1 peak at 1.0
};

// Most harmonics a mip level holds: max(1, round(512 * 2^(-level / 2))); level clamped to 0..18.
int mipHarmonics(int level);

// The first level whose harmonics all stay below 47 % of the sample rate at this frequency; 18 when none.
int chooseMipLevel(double frequencyHz, double sampleRate);

// The engine's wavetable levels, two tables each (the first and last of the span the engine's level
// refresh is in), and how the voices read each level in the current sub-block.
struct WavetableMipSet
{
    WavetableMipSet();                                // allocates all tables
    WavetableMipSet(const WavetableMipSet&) = delete; // the reads point into its own tables
    WavetableMipSet& operator=(const WavetableMipSet&) = delete;

    // Forget what was built, so each level's next refresh starts afresh (lastBuilt = -10).
    void reset();

    float* table(int level, int slot) { return tables.data() + (level * 2 + slot) * kTableLength; }
    const float* table(int level, int slot) const
    {
        return tables.data() + (level * 2 + slot) * kTableLength;
    }

    // A level across one sub-block: sample j of n reads start + w (end - start) at the weight
    // w = x0 + (j + 1) / n (x1 - x0), so the level moves from its table at x0, where the sub-block before
    // ended, to the one at x1. While the blend moves, both lie on the straight way between two tables,
    // and no mix of them is built.
    struct Read
    {
        const float* start = nullptr;
        const float* end = nullptr;
        float x0 = 0.0f, x1 = 1.0f;
    };

    // The table a level shows at weight x of its read: start or end itself at 0 or 1, their straight mix
    // between; kTableLength floats into out. previous and newest are where the sub-block starts and ends.
    void shownTable(int level, float x, float* out) const;
    void previous(int level, float* out) const
    {
        shownTable(level, reads[static_cast<size_t>(level)].x0, out);
    }
    void newest(int level, float* out) const { shownTable(level, reads[static_cast<size_t>(level)].x1, out); }

    std::vector<float> tables;                        // 19 levels x 2 tables x 2049 floats
    std::array<Read, kMipLevels> reads{};             // set by each refresh of the level
    std::array<std::int64_t, kMipLevels> lastBuilt{}; // the sub-block each level was last refreshed in
    std::int64_t blockCounter = 1;                    // sub-blocks started; the engine increments it
    // Per level, set by each refresh: start and end hold the very same table, so every weight gives the
    // start table itself.
    std::array<bool, kMipLevels> sameTables{};
};
} // namespace hx
