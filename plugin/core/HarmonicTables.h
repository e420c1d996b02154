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

// The engine's wavetable levels, two buffers each: the newest table and the one before it, so a voice
// can crossfade from one to the other across a sub-block. The engine's level refresh fills them.
struct WavetableMipSet
{
    WavetableMipSet();                                // allocates all tables
    WavetableMipSet(const WavetableMipSet&) = delete; // the buffers may point into its own tables
    WavetableMipSet& operator=(const WavetableMipSet&) = delete;

    // Forget what was built, so each level's next refresh fills both of its buffers (lastBuilt = -10).
    void reset();

    // A buffer's own storage; writing there makes it what the buffer holds (see own).
    float* table(int level, int buffer) { return tables.data() + (level * 2 + buffer) * kTableLength; }
    const float* table(int level, int buffer) const
    {
        return tables.data() + (level * 2 + buffer) * kTableLength;
    }
    // The table a buffer holds: its own storage, or a table kept elsewhere that it shows without a copy.
    const float* held(int level, int buffer) const
    {
        return shown[static_cast<size_t>(level)][static_cast<size_t>(buffer)];
    }
    // The buffer's own storage, to be written, from now on what it holds.
    float* own(int level, int buffer)
    {
        float* t = table(level, buffer);
        shown[static_cast<size_t>(level)][static_cast<size_t>(buffer)] = t;
        return t;
    }
    // The buffer holds this table (which must stay unchanged while it does).
    void show(int level, int buffer, const float* t)
    {
        shown[static_cast<size_t>(level)][static_cast<size_t>(buffer)] = t;
    }
    const float* newest(int level) const { return held(level, currentBuffer[static_cast<size_t>(level)]); }
    const float* previous(int level) const
    {
        return held(level, 1 - currentBuffer[static_cast<size_t>(level)]);
    }

    std::vector<float> tables;                        // 19 levels x 2 buffers x 2049 floats
    std::array<int, kMipLevels> currentBuffer{};      // which buffer of each level holds the newest table
    std::array<std::int64_t, kMipLevels> lastBuilt{}; // the sub-block each level was last refreshed in
    std::int64_t blockCounter = 1;                    // sub-blocks started; the engine increments it
    // Per level, set by each refresh: both buffers hold the very same table, so a crossfade between them
    // gives the table itself.
    std::array<bool, kMipLevels> sameTables{};

private:
    std::array<std::array<const float*, 2>, kMipLevels> shown{}; // what each buffer holds
};
} // namespace hx
