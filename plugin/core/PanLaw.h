#pragma once
// The constant-power pan of oscillators, drums and grains: position -1 (left) .. 1 (right), both gains
// sqrt(2) * cos/sin of the quarter turn, so the centre keeps unit gain on each side.

#include <algorithm>
#include <cmath>

namespace hx
{
inline void panGains(float position, float& left, float& right)
{
    constexpr float kSqrt2 = 1.41421356237f;
    constexpr float kQuarterPi = 0.785398163397f;
    const float angle = (std::clamp(position, -1.0f, 1.0f) + 1.0f) * kQuarterPi;
    left = kSqrt2 * std::cos(angle);
    right = kSqrt2 * std::sin(angle);
}
} // namespace hx
