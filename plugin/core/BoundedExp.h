#pragma once
// e^x in float, written as plain arithmetic and selects so that a loop over it runs as vector code
// (std::exp stays a call per value). Within 2 ulp of std::exp on -87..88, and finite for every input.

#include <cstdint>
#include <cstring>

namespace hx
{
// e^x for -87 <= x <= 88; 0 below (and for NaN), e^88 above.
[[gnu::always_inline]] inline float boundedExp(float x)
{
    const bool tiny = !(x >= -87.0f);
    float c = x > -87.0f ? x : -87.0f;
    c = c < 88.0f ? c : 88.0f;
    // x = n ln2 + r with |r| <= ln2 / 2: n rounded by the add-and-subtract of 1.5 * 2^23, and ln2 in two
    // parts, the first short enough that n * part is exact.
    const float n = (c * 1.44269504f + 12582912.0f) - 12582912.0f;
    const float r = (c - n * 0.693359375f) - n * -2.12194440e-4f;
    // Minimax polynomial for e^r on [-ln2 / 2, ln2 / 2].
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * (r * r) + r + 1.0f;
    // 2^n straight into the exponent bits; -126 <= n <= 127 on the clamped range.
    const std::int32_t bits = (static_cast<std::int32_t>(n) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return tiny ? 0.0f : p * scale;
}
} // namespace hx
