#pragma once
// The voices' drive: the soft clipper x (x^2 + 27) / (9 x^2 + 27), flat beyond |x| = 4.5, run at twice
// the sample rate with first-order antiderivative anti-aliasing. A hard drive then keeps its curve
// without folding its upper harmonics back down as inharmonic tones. One DriveChannel per side of a
// voice; everything is plain state, so it runs on the audio thread.

#include <algorithm>
#include <cmath>

namespace hx
{
// The clipper itself, for an input already multiplied by the drive gain.
inline float softClip(float x)
{
    x = std::clamp(x, -4.5f, 4.5f);
    return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f);
}

// An antiderivative of softClip: (x^2 / 2 + 12 ln(x^2 + 3)) / 9, continued linearly past 4.5.
inline double softClipIntegral(double x)
{
    constexpr double kEdge = 4.5;
    const double a = std::abs(x);
    const double inside = std::min(a, kEdge);
    const double value = (0.5 * inside * inside + 12.0 * std::log(inside * inside + 3.0)) / 9.0;
    if (a <= kEdge)
        return value;
    const double edgeSlope = kEdge * (kEdge * kEdge + 27.0) / (9.0 * kEdge * kEdge + 27.0);
    return value + edgeSlope * (a - kEdge);
}

// The clipper averaged over the straight segment from x0 to x1 (its antiderivative's difference
// quotient). Written so that it stays exact as x1 approaches x0: with u = (x1^2 - x0^2) / (x0^2 + 3), the
// quotient is (m + 24 m ln(1 + u) / u / (x0^2 + 3)) / 9 for the midpoint m.
inline float softClipAveraged(float x0, float x1)
{
    if (std::abs(x0) <= 4.5f && std::abs(x1) <= 4.5f)
    {
        const float m = 0.5f * (x0 + x1);
        const float den = x0 * x0 + 3.0f;
        const float u = (x1 - x0) * (x1 + x0) / den;
        const float lnRatio = std::abs(u) < 1e-3f ? 1.0f - u * (0.5f - u * (1.0f / 3.0f)) : std::log1p(u) / u;
        return (m + 24.0f * m * lnRatio / den) * (1.0f / 9.0f);
    }
    const double d = static_cast<double>(x1) - x0;
    if (std::abs(d) < 1e-5)
        return softClip(0.5f * (x0 + x1));
    return static_cast<float>((softClipIntegral(x1) - softClipIntegral(x0)) / d);
}

// Four first-order allpass sections in a row, a (x - y[n-1]) + x[n-1] each: one branch of the half-band.
struct AllpassChain
{
    float x1[4] = {}, y1[4] = {};

    float run(float x, const float* a)
    {
        for (int i = 0; i < 4; ++i)
        {
            const float y = a[i] * (x - y1[i]) + x1[i];
            x1[i] = x;
            y1[i] = y;
            x = y;
        }
        return x;
    }
};

// One side of a voice's drive at twice the rate: an elliptic polyphase half-band (two allpass branches)
// up, the averaged clipper on both doubled samples, the same half-band down.
struct DriveChannel
{
    // Passband to 0.23 and stopband from 0.27 of the doubled rate, at least 81 dB down; branch 0 takes
    // the even entries, branch 1 the odd.
    static constexpr float kHalfband[8] = {0.0575171854f, 0.2059330315f, 0.3922044347f, 0.5693387833f,
                                           0.7139114284f, 0.8229583565f, 0.9042701537f, 0.9694581539f};
    static constexpr float kBranch0[4] = {kHalfband[0], kHalfband[2], kHalfband[4], kHalfband[6]};
    static constexpr float kBranch1[4] = {kHalfband[1], kHalfband[3], kHalfband[5], kHalfband[7]};

    AllpassChain up0, up1, down0, down1;
    float lastInput = 0.0f;  // the previous doubled-rate sample into the clipper
    float downBranch1 = 0.0f; // branch 1 of the decimator lags one doubled sample

    // x: the drive stage's input already multiplied by the drive gain.
    float process(float x)
    {
        const float a = up0.run(x, kBranch0);
        const float b = up1.run(x, kBranch1);
        const float ca = softClipAveraged(lastInput, a);
        const float cb = softClipAveraged(a, b);
        lastInput = b;
        const float out = 0.5f * (down0.run(ca, kBranch0) + downBranch1);
        downBranch1 = down1.run(cb, kBranch1);
        return out;
    }
};
} // namespace hx
