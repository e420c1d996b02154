#pragma once
// One sample of the voices' state-variable filter (the trapezoidal form, coefficients a1..a3 from
// computeFilterCoeffs); the two integrator states live with the caller. T is a float, or a vector of
// floats when several filters step side by side (each lane the same arithmetic as a float).

namespace hx
{
template <typename T> struct FilterOutputs
{
    T band, low;
};

template <typename T> inline FilterOutputs<T> filterStep(T x, T a1, T a2, T a3, T& ic1, T& ic2)
{
    const T d = x - ic2;
    const T band = a1 * ic1 + a2 * d;
    const T low = ic2 + a2 * ic1 + a3 * d;
    ic1 = 2.0f * band - ic1;
    ic2 = 2.0f * low - ic2;
    return {band, low};
}
} // namespace hx
