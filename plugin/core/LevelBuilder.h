#pragma once
// Builds the engine's band-limited wavetables: the same tables as TableBuilder::build (harmonics up to
// the level's limit, the top quarter faded), computed with FFTW's SIMD real transform when the system
// library is there, since the engine rebuilds several levels every 64 samples. Without FFTW it hands
// the work to TableBuilder.

#include "HarmonicTables.h"

#include <memory>

namespace hx
{
class LevelBuilder
{
public:
    LevelBuilder(); // loads FFTW and plans on first use: construct on the message thread
    ~LevelBuilder();

    // Writes kTableLength floats with harmonics 1..min(maxHarmonics, 512). Allocates nothing.
    void build(const Spectrum& spectrum, int maxHarmonics, float* table);

    bool usesFftw() const { return bins != nullptr; }
    // Builds through TableBuilder from now on, as on a system without FFTW, so the two can be compared.
    // Message thread only.
    void useFallback();

private:
    TableBuilder fallback;
    void* plan = nullptr;
    void (*execute)(void*, void*, float*) = nullptr;
    float* bins = nullptr;   // 1025 interleaved complex bins, aligned for FFTW
    float* output = nullptr; // 2048 samples
    float gain = 1.0f;

    LevelBuilder(const LevelBuilder&) = delete;
    LevelBuilder& operator=(const LevelBuilder&) = delete;
};
} // namespace hx
