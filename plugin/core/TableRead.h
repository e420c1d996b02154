#pragma once
// Reading audio and wavetables between their samples: linear interpolation, and the crossfade a voice
// makes across a sub-block from the previous table of its level to the newest.

namespace hx
{
// data[i] .. data[i + 1] at position i + frac; the caller keeps position + 1 inside the data.
inline float readLinear(const float* data, double position)
{
    const int i = static_cast<int>(position);
    const float frac = static_cast<float>(position - i);
    return data[i] + (data[i + 1] - data[i]) * frac;
}

// Both tables read at the same phase, then faded from the old value (fade 0) to the new (fade 1).
inline float readCrossfaded(const float* oldTable, const float* newTable, double phase, float fade)
{
    const int p = static_cast<int>(phase);
    const float frac = static_cast<float>(phase - p);
    const float o = oldTable[p] + (oldTable[p + 1] - oldTable[p]) * frac;
    const float n = newTable[p] + (newTable[p + 1] - newTable[p]) * frac;
    return o + fade * (n - o);
}
} // namespace hx
