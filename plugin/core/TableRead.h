#pragma once
// Reading audio and wavetables between their samples: linear interpolation, and the crossfade a voice
// makes across a sub-block from the previous table of its level to the newest.

namespace hx
{
// Between two neighbouring entries at frac (0 .. 1).
inline float interpolate(float a0, float a1, float frac)
{
    return a0 + (a1 - a0) * frac;
}

// data[i] .. data[i + 1] at position i + frac; the caller keeps position + 1 inside the data.
inline float readLinear(const float* data, double position)
{
    const int i = static_cast<int>(position);
    const float frac = static_cast<float>(position - i);
    return interpolate(data[i], data[i + 1], frac);
}

// The two neighbouring entries of each table interpolated at frac, then faded from the old value
// (fade 0) to the new (fade 1).
inline float crossfadeBetween(float old0, float old1, float new0, float new1, float frac, float fade)
{
    const float o = interpolate(old0, old1, frac);
    const float n = interpolate(new0, new1, frac);
    return o + fade * (n - o);
}

// Both tables read at the same phase, then crossfaded.
inline float readCrossfaded(const float* oldTable, const float* newTable, double phase, float fade)
{
    const int p = static_cast<int>(phase);
    const float frac = static_cast<float>(phase - p);
    return crossfadeBetween(oldTable[p], oldTable[p + 1], newTable[p], newTable[p + 1], frac, fade);
}
} // namespace hx
