#pragma once
// One sample of the voices' state-variable filter (the trapezoidal form, coefficients a1..a3 from
// computeFilterCoeffs); the two integrator states live with the caller.

namespace hx
{
struct FilterOutputs
{
    float band, low;
};

inline FilterOutputs filterStep(float x, float a1, float a2, float a3, float& ic1, float& ic2)
{
    const float d = x - ic2;
    const float band = a1 * ic1 + a2 * d;
    const float low = ic2 + a2 * ic1 + a3 * d;
    ic1 = 2.0f * band - ic1;
    ic2 = 2.0f * low - ic2;
    return {band, low};
}
} // namespace hx
