#pragma once
// Which harmonics a wavetable holds and how the top ones fade: harmonics 1..count, the top quarter
// ramped down towards the limit so a level change does not switch a harmonic on or off at full level.

#include "HarmonicTables.h"

namespace hx
{
struct HarmonicFade
{
    // maxHarmonics >= 512 or negative means all 512; tables of fewer than 8 harmonics do not fade.
    explicit HarmonicFade(int maxHarmonics)
        : count((maxHarmonics < 0 || maxHarmonics >= kMost) ? kMost : maxHarmonics),
          fadeStart(count < 8 ? count : static_cast<int>(count * 0.75))
    {
    }

    // The gain of harmonic h, 1 <= h <= count.
    float gain(int h) const
    {
        return h <= fadeStart ? 1.0f
                              : static_cast<float>(count - h + 1) / static_cast<float>(count - fadeStart + 1);
    }

    static constexpr int kMost = kSpectrumSize - 1;
    int count;
    int fadeStart;
};
} // namespace hx
