#pragma once
// The voices' drive: the soft clipper x (x^2 + 27) / (9 x^2 + 27), flat beyond |x| = 4.5, run at twice the
// sample rate with first-order antiderivative anti-aliasing, so a hard drive keeps its curve without
// folding its upper harmonics back down as inharmonic tones. Plain state, no allocation: it runs on the
// audio thread. Both sides of a voice and both half-band branches run side by side in one four-float
// vector, so a doubled sample pair of both sides costs one pass through the arithmetic.

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hx
{
// The curve itself, for an input already multiplied by the drive gain.
inline float softClip(float x)
{
    x = std::min(std::max(x, -4.5f), 4.5f);
    return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f);
}

namespace drive
{
// Four floats side by side: the compilers' vector type where there is one (each operation is then one
// vector instruction), four plain floats elsewhere.
#if defined(__GNUC__) || defined(__clang__)
using Lanes = float __attribute__((vector_size(16)));
inline Lanes minOf(Lanes a, Lanes b)
{
    return a < b ? a : b;
}
inline Lanes maxOf(Lanes a, Lanes b)
{
    return a > b ? a : b;
}
inline Lanes nonZeroOrOne(Lanes d)
{
    return d != 0.0f ? d : Lanes{} + 1.0f;
}
#else
struct Lanes
{
    float v[4];
    float& operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
};
template <typename F> inline Lanes eachLane(Lanes a, Lanes b, F f)
{
    return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}
inline Lanes splat(float x)
{
    return {x, x, x, x};
}
inline Lanes operator+(Lanes a, Lanes b)
{
    return eachLane(a, b, [](float x, float y) { return x + y; });
}
inline Lanes operator-(Lanes a, Lanes b)
{
    return eachLane(a, b, [](float x, float y) { return x - y; });
}
inline Lanes operator*(Lanes a, Lanes b)
{
    return eachLane(a, b, [](float x, float y) { return x * y; });
}
inline Lanes operator/(Lanes a, Lanes b)
{
    return eachLane(a, b, [](float x, float y) { return x / y; });
}
inline Lanes operator+(float a, Lanes b)
{
    return splat(a) + b;
}
inline Lanes operator+(Lanes a, float b)
{
    return a + splat(b);
}
inline Lanes operator-(Lanes a, float b)
{
    return a - splat(b);
}
inline Lanes operator*(float a, Lanes b)
{
    return splat(a) * b;
}
inline Lanes operator*(Lanes a, float b)
{
    return a * splat(b);
}
inline Lanes operator/(float a, Lanes b)
{
    return splat(a) / b;
}
inline Lanes minOf(Lanes a, Lanes b)
{
    return eachLane(a, b, [](float x, float y) { return std::min(x, y); });
}
inline Lanes maxOf(Lanes a, Lanes b)
{
    return eachLane(a, b, [](float x, float y) { return std::max(x, y); });
}
inline Lanes operator-(Lanes a)
{
    return {-a[0], -a[1], -a[2], -a[3]};
}
inline Lanes nonZeroOrOne(Lanes d)
{
    return {d[0] != 0.0f ? d[0] : 1.0f, d[1] != 0.0f ? d[1] : 1.0f, d[2] != 0.0f ? d[2] : 1.0f,
            d[3] != 0.0f ? d[3] : 1.0f};
}
#endif
// As the vector forms, lane by lane (so also where a NaN meets them), and so the compiler can turn a loop
// of them into vector code.
inline float minOf(float a, float b)
{
    return a < b ? a : b;
}
inline float maxOf(float a, float b)
{
    return a > b ? a : b;
}
inline float nonZeroOrOne(float d)
{
    return d != 0.0f ? d : 1.0f;
}

// Lane moves: each doubled sample's predecessor {a1, b0, a3, b2}
// from the samples before (a) and now (b); the decimator's sums {w0 + a1, w2 + a3, ...} of both sides.
#if defined(__clang__)
inline Lanes predecessors(Lanes a, Lanes b)
{
    return __builtin_shufflevector(a, b, 1, 4, 3, 6);
}
inline Lanes sideSums(Lanes w, Lanes a)
{
    const Lanes t = __builtin_shufflevector(w, a, 0, 2, 5, 7);
    return t + __builtin_shufflevector(t, t, 2, 3, 0, 1);
}
#elif defined(__GNUC__)
using LaneMask = int __attribute__((vector_size(16)));
inline Lanes predecessors(Lanes a, Lanes b)
{
    return __builtin_shuffle(a, b, LaneMask{1, 4, 3, 6});
}
inline Lanes sideSums(Lanes w, Lanes a)
{
    const Lanes t = __builtin_shuffle(w, a, LaneMask{0, 2, 5, 7});
    return t + __builtin_shuffle(t, LaneMask{2, 3, 0, 1});
}
#else
inline Lanes predecessors(Lanes a, Lanes b)
{
    return {a[1], b[0], a[3], b[2]};
}
inline Lanes sideSums(Lanes w, Lanes a)
{
    return {w[0] + a[1], w[2] + a[3], 0.0f, 0.0f};
}
#endif

constexpr float kEdge = 4.5f;

template <typename T> inline T clampToEdge(T x)
{
    const T edge = T{} + kEdge;
    return minOf(maxOf(x, -edge), edge);
}
// The flat value beyond the edge over the edge itself: the flat value is then c times this.
constexpr float kEdgeSlope = (kEdge * kEdge + 27.0f) / (9.0f * kEdge * kEdge + 27.0f);

// The curve averaged over the straight segment from c0 to c1, both inside the edge: the difference
// quotient of its antiderivative x^2 / 18 + 4/3 ln(x^2 + 3). The log difference is written as 2 atanh(z)
// with z = (c1 - c0)(c1 + c0) / (c0^2 + c1^2 + 6), so the (c1 - c0) cancels exactly and nothing is
// ill-conditioned as the two inputs meet. atanh(z) / z is a polynomial in w = z^2 (w <= 0.596 inside the
// edge), exact at w = 0 and within 3e-6 everywhere.
template <typename T> inline T averagedInside(T c0, T c1)
{
    const T s = c0 + c1;
    const T r = 1.0f / (c0 * c0 + c1 * c1 + 6.0f);
    const T z = (c1 - c0) * s * r;
    const T w = z * z;
    const T w2 = w * w; // Estrin's order: a shorter chain of dependent steps than Horner's
    const T g = (0.333335581f + 0.199632002f * w) +
                w2 * ((0.152466609f + 0.0196671132f * w) +
                      w2 * ((0.48822344f - 0.744258559f * w) + w2 * 0.762549137f));
    return s * (1.0f / 18.0f + (8.0f / 3.0f) * r * (1.0f + w * g));
}

// The same over any segment from x0 to x1. The parts beyond the edge weigh in the flat value by their
// length; those weights are exactly 0 inside, so no case needs a branch.
template <typename T> inline T averagedClip(T x0, T x1)
{
    const T c0 = clampToEdge(x0), c1 = clampToEdge(x1);
    const T inner = averagedInside(c0, c1);
    const T outside = (c0 - x0) * (c0 * kEdgeSlope - inner) + (x1 - c1) * (c1 * kEdgeSlope - inner);
    return inner + outside / nonZeroOrOne(x1 - x0);
}

// Elliptic polyphase half-band at the doubled rate: passband to 0.24, at least 40 dB down from 0.26
// (with the averaging, aliasing ends up over 30 dB below the base-rate clipper's; more sections bought
// little).
// Branch 0 takes the even coefficients, branch 1 the odd; each section is (a + z^-1) / (1 + a z^-1) at the
// base rate.
constexpr int kSections = 2;
constexpr float kBranch0[kSections] = {0.1865419299f, 0.7902005964f};
constexpr float kBranch1[kSections] = {0.5323494423f, 0.9416750596f};

// kSections allpass sections on the four lanes (left branch 0, left branch 1, right branch 0, right
// branch 1). The input a section saw last is the output of the section before it, so one array holds both:
// last[0] the chain's last input, last[s + 1] section s's last output.
struct AllpassLanes
{
    Lanes last[kSections + 1] = {};

    Lanes run(Lanes v)
    {
        for (int s = 0; s < kSections; ++s)
        {
            const Lanes a = {kBranch0[s], kBranch1[s], kBranch0[s], kBranch1[s]};
            const Lanes y = a * (v - last[s + 1]) + last[s];
            last[s] = v;
            v = y;
        }
        last[kSections] = v;
        return v;
    }
};
} // namespace drive

// One voice's drive. A tonal voice runs both sides through process(); a drum uses processMono(), which
// keeps to the left lanes.
struct DriveStage
{
    static constexpr int kMaxSamples = 64;

    drive::AllpassLanes up, down;
    drive::Lanes lastUp = {};   // the up-sampler's last output: its odd lanes come before the next block
    drive::Lanes lastDown = {}; // the decimator's last output: its branch 1 lanes lag one doubled sample
    bool beyondEdge = false;    // the last block reached past the edge

    // In place on n samples per side, already multiplied by the drive gain; the result is scaled by
    // outputGain.
    void process(float* left, float* right, int n, float outputGain)
    {
        const float half = 0.5f * outputGain;
        for (int from = 0; from < n; from += kMaxSamples)
        {
            const int count = std::min(n - from, kMaxSamples);
            float outL[kMaxSamples], outR[kMaxSamples];
            runBlock<1>(left + from, right + from, outL, outR, count, half);
            std::memcpy(left + from, outL, sizeof(float) * static_cast<size_t>(count));
            std::memcpy(right + from, outR, sizeof(float) * static_cast<size_t>(count));
        }
    }

    // The same on n interleaved pairs (left, right of each sample), in place.
    void processPairs(float* pairs, int n, float outputGain)
    {
        const float half = 0.5f * outputGain;
        for (int from = 0; from < n; from += kMaxSamples)
        {
            float* block = pairs + 2 * from;
            runBlock<2>(block, block + 1, block, block + 1, std::min(n - from, kMaxSamples), half);
        }
    }

    // One sample of one side, already multiplied by the drive gain.
    float processMono(float x)
    {
        const drive::Lanes v = up.run(drive::Lanes{x, x, 0.0f, 0.0f});
        const drive::Lanes from = {lastUp[1], v[0], 0.0f, 0.0f};
        const bool inside = std::abs(lastUp[1]) <= drive::kEdge && std::abs(v[0]) <= drive::kEdge &&
                            std::abs(v[1]) <= drive::kEdge;
        const drive::Lanes clipped = inside ? drive::averagedInside(from, v) : drive::averagedClip(from, v);
        lastUp = v;
        const drive::Lanes w = down.run(clipped);
        const float out = 0.5f * (w[0] + lastDown[1]);
        lastDown = w;
        return out;
    }

    // The decimator stepped one sample at a time, so a caller can run it inside its own per-sample loop
    // (its chain then overlaps the caller's): from decimator(), step() per sample on the doubled samples
    // clipPairs() left, keep() at the end.
    struct Decimator
    {
        drive::AllpassLanes state;
        drive::Lanes after; // the last output: its branch 1 lanes lag one doubled sample
        float half;

        // {left, right, left, right} of one sample, scaled by the output gain.
        drive::Lanes step(const float* clipped)
        {
            drive::Lanes v;
            std::memcpy(&v, clipped, sizeof(v));
            const drive::Lanes w = state.run(v);
            const drive::Lanes out = half * drive::sideSums(w, after);
            after = w;
            return out;
        }
    };
    Decimator decimator(float outputGain) const { return {down, lastDown, 0.5f * outputGain}; }
    void keep(const Decimator& d)
    {
        down = d.state;
        lastDown = d.after;
    }

    // The up-sampler and the clipper on n (at most kMaxSamples) interleaved pairs: the four clipped
    // doubled lanes of sample j go to clipped[4 j].
    void clipPairs(const float* pairs, int n, float* clipped) { clipBlock<2>(pairs, pairs + 1, n, clipped); }

    // clipPairs() of two voices at once (the same output and state as one after the other).
    static void clipPairsTwo(DriveStage& a, DriveStage& b, const float* pairsA, const float* pairsB, int n,
                             float* clippedA, float* clippedB)
    {
        if (a.beyondEdge)
        {
            if (b.beyondEdge)
                upAndClipTwo<true, true>(a, b, pairsA, pairsB, n, clippedA, clippedB);
            else
                upAndClipTwo<true, false>(a, b, pairsA, pairsB, n, clippedA, clippedB);
        }
        else if (b.beyondEdge)
            upAndClipTwo<false, true>(a, b, pairsA, pairsB, n, clippedA, clippedB);
        else
            upAndClipTwo<false, false>(a, b, pairsA, pairsB, n, clippedA, clippedB);
    }

private:
    template <bool Full> static void clipLanes(const float* from, const float* doubled, float* to)
    {
        drive::Lanes a, b;
        std::memcpy(&a, from, sizeof(a));
        std::memcpy(&b, doubled, sizeof(b));
        b = Full ? drive::averagedClip(a, b) : drive::averagedInside(a, b);
        std::memcpy(to, &b, sizeof(b));
    }

    // Inside the edge the clipper needs only half its arithmetic: a block runs the full clipper when it
    // or the block before it reached past the edge. The clipper runs in the up-sampler's loop, so its
    // arithmetic overlaps the up-sampler's serial chain; a block that turns out to reach past the edge
    // after the one before did not is clipped again in full. The states live in locals across the loop,
    // as the buffers could alias the members. Sample j of a side is at [Stride * j]; `clipped` holds
    // 4 n floats and is not the input.
    template <int Stride> void clipBlock(const float* left, const float* right, int n, float* clipped)
    {
        beyondEdge = beyondEdge ? upAndClip<Stride, true>(left, right, n, clipped)
                                : upAndClip<Stride, false>(left, right, n, clipped);
    }

    // A block's up-sampler state in locals (the buffers could alias the members), and its peaks.
    struct UpRun
    {
        drive::AllpassLanes state;
        drive::Lanes before;
        drive::Lanes high = {}, low = {};
    };
    UpRun upRun() const { return {up, lastUp}; }

    // One sample of both sides through the up-sampler and the clipper: {left even, left odd, right even,
    // right odd} at the doubled rate, and the sample before each. Built from the two floats: a half-width
    // copy into a vector would be a store the full-width load cannot be forwarded from, a stall on this
    // serial chain.
    template <bool Full>
    static void upStep(UpRun& run, float l, float r, float* doubled, float* from, float* clipped)
    {
        const drive::Lanes x = {l, l, r, r};
        const drive::Lanes v = run.state.run(x);
        const drive::Lanes w = drive::predecessors(run.before, v);
        std::memcpy(doubled, &v, sizeof(v));
        std::memcpy(from, &w, sizeof(w));
        clipLanes<Full>(from, doubled, clipped);
        run.high = drive::maxOf(run.high, v);
        run.low = drive::minOf(run.low, v);
        run.before = v;
    }

    // Keeps the run's state; returns whether the block reached past the edge, and when it did and Full is
    // off, clips it again in full.
    template <bool Full>
    bool finishUp(const UpRun& run, int n, const float* from, const float* doubled, float* clipped)
    {
        up = run.state;
        lastUp = run.before;
        const drive::Lanes high = run.high, low = run.low;
        const bool beyond = std::max(std::max(high[0], high[1]), std::max(high[2], high[3])) > drive::kEdge ||
                            std::min(std::min(low[0], low[1]), std::min(low[2], low[3])) < -drive::kEdge;
        if (!Full && beyond)
            for (int j = 0; j < 4 * n; j += 4)
                clipLanes<true>(from + j, doubled + j, clipped + j);
        return beyond;
    }

    // Returns whether the block reached past the edge; when it did and Full is off, `clipped` already
    // holds the full clipper's output.
    template <int Stride, bool Full>
    bool upAndClip(const float* left, const float* right, int n, float* clipped)
    {
        UpRun run = upRun();
        float doubled[4 * kMaxSamples], from[4 * kMaxSamples];
        for (int j = 0; j < n; ++j)
            upStep<Full>(run, left[Stride * j], right[Stride * j], doubled + 4 * j, from + 4 * j,
                         clipped + 4 * j);
        return finishUp<Full>(run, n, from, doubled, clipped);
    }

    // Two voices' up-samplers and clippers in one loop, so their serial chains overlap.
    template <bool FullA, bool FullB>
    static void upAndClipTwo(DriveStage& a, DriveStage& b, const float* pairsA, const float* pairsB, int n,
                             float* clippedA, float* clippedB)
    {
        UpRun runA = a.upRun(), runB = b.upRun();
        float doubledA[4 * kMaxSamples], fromA[4 * kMaxSamples];
        float doubledB[4 * kMaxSamples], fromB[4 * kMaxSamples];
        for (int j = 0; j < n; ++j)
        {
            upStep<FullA>(runA, pairsA[2 * j], pairsA[2 * j + 1], doubledA + 4 * j, fromA + 4 * j,
                          clippedA + 4 * j);
            upStep<FullB>(runB, pairsB[2 * j], pairsB[2 * j + 1], doubledB + 4 * j, fromB + 4 * j,
                          clippedB + 4 * j);
        }
        a.beyondEdge = a.finishUp<FullA>(runA, n, fromA, doubledA, clippedA);
        b.beyondEdge = b.finishUp<FullB>(runB, n, fromB, doubledB, clippedB);
    }

    // Sample j of a side is at [Stride * j]; every input is read before the first output is written, so
    // the output may be the input.
    template <int Stride>
    void runBlock(const float* left, const float* right, float* outL, float* outR, int n, float half)
    {
        float clipped[4 * kMaxSamples];
        clipBlock<Stride>(left, right, n, clipped);
        Decimator d{down, lastDown, half};
        for (int j = 0; j < n; ++j)
        {
            const drive::Lanes out = d.step(clipped + 4 * j);
            if constexpr (Stride == 2)
            {
                std::memcpy(outL + 2 * j, &out, 2 * sizeof(float));
            }
            else
            {
                outL[j] = out[0];
                outR[j] = out[1];
            }
        }
        keep(d);
    }
};
} // namespace hx
