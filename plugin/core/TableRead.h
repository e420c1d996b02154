#pragma once
// Reading audio and wavetables between their samples: linear interpolation, and the weighting a voice
// makes across a sub-block between the two tables of its level.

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

// The two neighbouring entries of each table interpolated at frac, then weighted from the start value
// (weight 0) to the end value (weight 1).
inline float crossfadeBetween(float start0, float start1, float end0, float end1, float frac, float weight)
{
    const float s = interpolate(start0, start1, frac);
    const float e = interpolate(end0, end1, frac);
    return s + weight * (e - s);
}

// Both tables read at the same phase, then weighted.
inline float readCrossfaded(const float* startTable, const float* endTable, double phase, float weight)
{
    const int p = static_cast<int>(phase);
    const float frac = static_cast<float>(phase - p);
    return crossfadeBetween(startTable[p], startTable[p + 1], endTable[p], endTable[p + 1], frac, weight);
}
} // namespace hx
