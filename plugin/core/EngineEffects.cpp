#include "EngineEffects.h"

#include "DriveStage.h"
#include "Params.h"
#include "Styles.h"
#include "WideVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace hx
{
void StepGate::prepare(double sampleRate)
{
    coeff = static_cast<float>(1.0 - std::exp(-1.0 / (0.003 * sampleRate)));
    gain = 1.0f;
}

namespace
{
template <bool scaleAudio>
void glide(StepGate& g, float* left, float* right, int numSamples, double beat, double beatsPerSample,
           float amount, std::uint16_t pattern)
{
    const float dipped = 1.0f - 0.7f * amount; // the last 30 % of a playing step
    const float closed = 1.0f - amount;        // a step that is off
    const float coeff = g.coeff;
    float gain = g.gain;
    for (int j = 0; j < numSamples; ++j)
    {
        const double q = (beat + j * beatsPerSample) * 4.0;
        const double whole = std::floor(q);
        const auto step = static_cast<int>(static_cast<std::int64_t>(whole) & 15); // also right below 0
        float target = closed;
        if ((pattern >> step) & 1u)
            target = (q - whole) < 0.7 ? 1.0f : dipped;
        gain += (target - gain) * coeff;
        if constexpr (scaleAudio)
        {
            left[j] *= gain;
            right[j] *= gain;
        }
    }
    g.gain = gain;
}
} // namespace

void StepGate::process(float* left, float* right, int numSamples, double beat, double beatsPerSample,
                       float amount, std::uint16_t pattern)
{
    if (resting(amount))
    {
        gain = 1.0f;
        return;
    }
    glide<true>(*this, left, right, numSamples, beat, beatsPerSample, amount, pattern);
}

bool StepGate::processSilence(float* left, float* right, int numSamples, double beat, double beatsPerSample,
                              float amount, std::uint16_t pattern)
{
    // Targets of at least 1 - amount >= 0 keep a gain that is not negative so (+0 times it is +0).
    if (!(amount <= 1.0f) || std::signbit(gain))
    {
        process(left, right, numSamples, beat, beatsPerSample, amount, pattern);
        return false;
    }
    if (resting(amount))
        gain = 1.0f;
    else
        glide<false>(*this, left, right, numSamples, beat, beatsPerSample, amount, pattern);
    return true;
}

void DcBlocker::prepare(double sampleRate)
{
    pole = static_cast<float>(std::exp(-2.0 * juce::MathConstants<double>::pi * kCutoffHz / sampleRate));
    reset();
}

void DcBlocker::reset()
{
    inL = inR = outL = outR = 0.0f;
}

void DcBlocker::process(float* left, float* right, int numSamples)
{
    // The state in locals: the buffers could alias the members, which would keep it in memory.
    float xl = inL, xr = inR, yl = outL, yr = outR;
    const float p = pole;
    // In chunks: the input differences first as a vector pass, then the two one-poles, each sample the
    // same (x - previous x) + pole * y as one step at a time.
    constexpr int kChunk = 64;
    float dl[kChunk], dr[kChunk];
    for (int from = 0; from < numSamples; from += kChunk)
    {
        const int n = std::min(kChunk, numSamples - from);
        float* const l = left + from;
        float* const r = right + from;
        dl[0] = l[0] - xl;
        dr[0] = r[0] - xr;
        for (int i = 1; i < n; ++i)
        {
            dl[i] = l[i] - l[i - 1];
            dr[i] = r[i] - r[i - 1];
        }
        xl = l[n - 1];
        xr = r[n - 1];
        for (int i = 0; i < n; ++i)
        {
            yl = dl[i] + p * yl;
            yr = dr[i] + p * yr;
            l[i] = yl;
            r[i] = yr;
        }
    }
    inL = xl;
    inR = xr;
    outL = yl;
    outR = yr;
}

namespace
{
float crusherHold(float amount)
{
    return 1.0f / (15.0f * amount * amount + 1.0f);
}
} // namespace

void Crusher::process(float* left, float* right, int numSamples, float amount)
{
    if (amount < 0.001f)
        return;
    const float levels = std::exp2(15.0f - 11.5f * amount);
    const float hold = crusherHold(amount);
    const float mix = std::min(3.0f * amount, 1.0f);
    for (int i = 0; i < numSamples; ++i)
    {
        phase += hold;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            holdL = std::round(left[i] * levels) / levels;
            holdR = std::round(right[i] * levels) / levels;
        }
        left[i] += (holdL - left[i]) * mix;
        right[i] += (holdR - right[i]) * mix;
    }
}

void Crusher::processSilence(float* left, float* right, int numSamples, float amount)
{
    // Above 1 the levels may run out (a hold of 0 / 0); a value still held would be mixed in.
    if (amount < 0.001f)
        return;
    if (!(amount <= 1.0f) || holdL != 0.0f || holdR != 0.0f)
    {
        process(left, right, numSamples, amount);
        return;
    }
    const float hold = crusherHold(amount);
    float p = phase;
    bool held = false;
    for (int i = 0; i < numSamples; ++i)
    {
        p += hold;
        if (p >= 1.0f)
        {
            p -= 1.0f;
            held = true;
        }
    }
    phase = p;
    if (held)
        holdL = holdR = 0.0f; // +0 held from +0
}

void PingPongEcho::prepare(double sampleRate)
{
    const auto length = static_cast<size_t>(2.5 * sampleRate);
    lineL.assign(length, 0.0f);
    lineR.assign(length, 0.0f);
    writeIndex = 0;
    tone = 0.0f;
}

int PingPongEcho::delaySamples(double bpm, double sampleRate, int lineLength)
{
    const auto delay = static_cast<int>(45.0 / bpm * sampleRate); // a dotted eighth
    return std::max(1, std::min(delay, lineLength - 1));
}

float PingPongEcho::wetLevel(float echo, float space, bool percussion)
{
    return std::min(0.55f * echo + (percussion ? 0.0f : 0.3f * space), 0.9f);
}

namespace
{
[[gnu::always_inline]] inline void echoBody(PingPongEcho& e, float* left, float* right, int numSamples,
                                            double bpm, double sampleRate, float echo, float space,
                                            bool percussion)
{
    auto& writeIndex = e.writeIndex;
    auto& tone = e.tone;
    const int length = static_cast<int>(e.lineL.size());
    if (length < 2)
        return;
    const int delay = PingPongEcho::delaySamples(bpm, sampleRate, length);
    const float feedback = std::min(0.45f * echo + 0.25f * space + 0.3f, 0.88f);
    const float wet = PingPongEcho::wetLevel(echo, space, percussion);
    float* const dl = e.lineL.data();
    float* const dr = e.lineR.data();
    // In chunks no longer than the delay, nothing a chunk reads was written in it: the reads, the writes
    // and the mix run as vector passes around the serial tone filter, with the same arithmetic.
    constexpr int kChunk = 64;
    float tl[kChunk], tr[kChunk], toned[kChunk];
    for (int from = 0; from < numSamples;)
    {
        const int n = std::min({kChunk, delay, numSamples - from});
        int read = writeIndex - delay;
        if (read < 0)
            read += length;
        const int firstRead = std::min(n, length - read);
        std::copy_n(dl + read, firstRead, tl);
        std::copy_n(dr + read, firstRead, tr);
        std::copy_n(dl, n - firstRead, tl + firstRead);
        std::copy_n(dr, n - firstRead, tr + firstRead);
        for (int i = 0; i < n; ++i)
        {
            tone += (tr[i] - tone) * 0.35f;
            toned[i] = tone;
        }
        float* const l = left + from;
        float* const r = right + from;
        for (int i = 0; i < n;)
        {
            const int span = std::min(n - i, length - writeIndex);
            float* const wl = dl + writeIndex;
            float* const wr = dr + writeIndex;
            for (int j = 0; j < span; ++j)
            {
                wl[j] = (l[i + j] + r[i + j]) * 0.5f + toned[i + j] * feedback;
                wr[j] = feedback * tl[i + j];
            }
            if ((writeIndex += span) == length)
                writeIndex = 0;
            i += span;
        }
        for (int i = 0; i < n; ++i)
        {
            l[i] += tl[i] * wet;
            r[i] += tr[i] * wet;
        }
        from += n;
    }
}

#if HX_WIDE
HX_WIDE_TARGET void echoWide(PingPongEcho& e, float* left, float* right, int numSamples, double bpm,
                             double sampleRate, float echo, float space, bool percussion)
{
    echoBody(e, left, right, numSamples, bpm, sampleRate, echo, space, percussion);
}
#endif
} // namespace

void PingPongEcho::process(float* left, float* right, int numSamples, double bpm, double sampleRate,
                           float echo, float space, bool percussion)
{
#if HX_WIDE
    if (wideVectors())
        return echoWide(*this, left, right, numSamples, bpm, sampleRate, echo, space, percussion);
#endif
    echoBody(*this, left, right, numSamples, bpm, sampleRate, echo, space, percussion);
}

BlockReverb::BlockReverb()
{
    setParameters({});
    setSampleRate(44100.0);
}

void BlockReverb::setParameters(const juce::Reverb::Parameters& p)
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue(p.dryLevel * 2.0f);
    wetGain1.setTargetValue(0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue(0.5f * wet * (1.0f - p.width));
    const bool frozen = p.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    damping.setTargetValue(frozen ? 0.0f : p.damping * 0.4f);
    feedback.setTargetValue(frozen ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

void BlockReverb::setSampleRate(double sampleRate)
{
    static constexpr int kCombTunings[kCombs] = {1116, 1188, 1277, 1356,
                                                 1422, 1491, 1557, 1617}; // at 44.1 kHz
    static constexpr int kAllPassTunings[kAllPasses] = {556, 441, 341, 225};
    constexpr int kStereoSpread = 23;
    const int rate = static_cast<int>(sampleRate);
    chunkLimit = kMaxChunk;
    const auto size = [this](Line& line, int length)
    {
        length = std::max(1, length); // absurdly low rates would leave a line empty
        chunkLimit = std::min(chunkLimit, length);
        if (static_cast<int>(line.buffer.size()) != length)
        {
            line.buffer.assign(static_cast<size_t>(length), 0.0f);
            line.index = 0;
        }
    };
    for (int side = 0; side < 2; ++side)
    {
        for (int i = 0; i < kCombs; ++i)
            size(comb[side][i], rate * (kCombTunings[i] + side * kStereoSpread) / 44100);
        for (int i = 0; i < kAllPasses; ++i)
            size(allPass[side][i], rate * (kAllPassTunings[i] + side * kStereoSpread) / 44100);
    }
    reset();
    for (auto* value : {&damping, &feedback, &dryGain, &wetGain1, &wetGain2})
        value->reset(sampleRate, 0.01);
}

void BlockReverb::reset()
{
    for (auto& side : comb)
        for (auto& line : side)
        {
            std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
            line.last = 0.0f;
        }
    for (auto& side : allPass)
        for (auto& line : side)
            std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
}

namespace
{
// JUCE's guard against denormal values, for a float or four side by side.
template <typename T> [[gnu::always_inline]] inline void undenormalise(T& x)
{
#if JUCE_INTEL
    x = x + 0.1f;
    x = x - 0.1f;
#else
    juce::ignoreUnused(x);
#endif
}
} // namespace

void BlockReverb::processStereo(float* left, float* right, int numSamples)
{
    for (int from = 0; from < numSamples; from += chunkLimit)
        processChunk(left + from, right + from, std::min(chunkLimit, numSamples - from));
}

// A chunk is never longer than the shortest line, so nothing it reads from a line was written in the same
// chunk: each filter's reads can be taken ahead and its writes made afterwards, sample for sample the
// same values as one step at a time.
namespace
{
using Lanes4 = drive::Lanes;
using Lanes8 = float __attribute__((vector_size(32))); // only in the AVX2 build

template <typename V> [[gnu::always_inline]] inline void loadLanes(V& v, const float* p)
{
    std::memcpy(&v, p, sizeof(v));
}

template <typename V> [[gnu::always_inline]] inline void storeLanes(float* p, const V& v)
{
    std::memcpy(p, &v, sizeof(v));
}

// A row of lanes from each comb, written out lane by lane: a loop here left the rows on the stack, and
// each vector read back from two half-width stores waited for them.
template <typename V, size_t... K>
[[gnu::always_inline]] inline void loadRows(V* v, float* const* p, int j, std::index_sequence<K...>)
{
    (loadLanes(v[K], p[K] + j), ...);
}

template <typename V, size_t... K>
[[gnu::always_inline]] inline void storeRows(float* const* p, int j, const V* v, std::index_sequence<K...>)
{
    (storeLanes(p[K] + j, v[K]), ...);
}

#if defined(__clang__)
#define HX_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define HX_SHUFFLE_MASK(...) (Mask{__VA_ARGS__})
#define HX_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, HX_SHUFFLE_MASK(__VA_ARGS__))
#endif

// Rows of four to columns of four (the transpose of a 4 x 4 block), by pairs of lanes.
[[gnu::always_inline]] inline void transposeBlock(Lanes4* v)
{
    using Mask [[maybe_unused]] = int __attribute__((vector_size(16)));
    const Lanes4 t0 = HX_SHUFFLE(v[0], v[1], 0, 4, 1, 5), t1 = HX_SHUFFLE(v[0], v[1], 2, 6, 3, 7),
                 t2 = HX_SHUFFLE(v[2], v[3], 0, 4, 1, 5), t3 = HX_SHUFFLE(v[2], v[3], 2, 6, 3, 7);
    v[0] = HX_SHUFFLE(t0, t2, 0, 1, 4, 5);
    v[1] = HX_SHUFFLE(t0, t2, 2, 3, 6, 7);
    v[2] = HX_SHUFFLE(t1, t3, 0, 1, 4, 5);
    v[3] = HX_SHUFFLE(t1, t3, 2, 3, 6, 7);
}

// The same for 8 x 8: pairs within each half, then quads, then the halves.
[[gnu::always_inline]] inline void transposeBlock(Lanes8* v)
{
    using Mask [[maybe_unused]] = int __attribute__((vector_size(32)));
    Lanes8 t[8], q[8];
    for (int k = 0; k < 8; k += 2)
    {
        t[k] = HX_SHUFFLE(v[k], v[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[k + 1] = HX_SHUFFLE(v[k], v[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int k = 0; k < 8; k += 4)
        for (int h = 0; h < 2; ++h)
        {
            q[k + h * 2] = HX_SHUFFLE(t[k + h], t[k + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            q[k + h * 2 + 1] = HX_SHUFFLE(t[k + h], t[k + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    for (int k = 0; k < 4; ++k)
    {
        v[k] = HX_SHUFFLE(q[k], q[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        v[k + 4] = HX_SHUFFLE(q[k], q[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}
#undef HX_SHUFFLE
#undef HX_SHUFFLE_MASK

// One sample of the combs of a group: their outputs in, what they store back out.
// Gains: steady ones as vectors, gliding ones per sample.
template <typename V> struct CombGains
{
    V keep, damp, feed;  // steady
    const float* keepAt; // gliding, per sample
    const float* dampAt;
    const float* feedAt;
};

// x in every lane, with no arithmetic (0 + x would turn -0 into +0).
template <typename V> [[gnu::always_inline]] inline void splat(V& v, float x)
{
    for (size_t k = 0; k < sizeof(V) / sizeof(float); ++k)
        v[k] = x;
}

template <typename V, bool kSteady>
[[gnu::always_inline]] inline void combStep(V& v, V& last, int x, const float* in, const CombGains<V>& g)
{
    if constexpr (kSteady)
        last = v * g.keep + last * g.damp;
    else
        last = v * (V{} + g.keepAt[x]) + last * (V{} + g.dampAt[x]);
    undenormalise(last);
    V input;
    splat(input, in[x]);
    V temp = kSteady ? input + last * g.feed : input + last * (V{} + g.feedAt[x]);
    undenormalise(temp);
    v = temp;
}

// The combs side by side, one lane each (four per vector, or all eight of a side in the AVX2 build), with
// JUCE's arithmetic per lane, in spans that no comb of the group wraps inside. kSteady: the gains at
// index 0 hold for the whole chunk.
template <typename V, bool kSteady>
[[gnu::always_inline]] inline void runCombs(BlockReverb& r, int n, const float* in, const CombGains<V>& g,
                                            float (*out)[BlockReverb::kMaxChunk])
{
    constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(float));
    using Rows = std::make_index_sequence<static_cast<size_t>(kLanes)>;
    for (int group = 0; group < 2 * BlockReverb::kCombs / kLanes; ++group)
    {
        BlockReverb::Line* lines =
            r.comb[group * kLanes / BlockReverb::kCombs] + group * kLanes % BlockReverb::kCombs;
        // The side's sum of comb outputs, from 0 in comb order as JUCE adds them: the first group of a
        // side starts it, a second one adds its combs on.
        float* const sum = out[group * kLanes / BlockReverb::kCombs];
        const bool firstOfSide = group * kLanes % BlockReverb::kCombs == 0;
        V last;
        for (int k = 0; k < kLanes; ++k)
            last[k] = lines[k].last;
        for (int i = 0; i < n;)
        {
            int span = n - i;
            float* p[kLanes];
            for (int k = 0; k < kLanes; ++k)
            {
                span = std::min(span, static_cast<int>(lines[k].buffer.size()) - lines[k].index);
                p[k] = lines[k].buffer.data() + lines[k].index;
            }
            int j = 0;
            // A block of samples of each comb at a time, turned into samples of all lanes and back: whole
            // vector loads and stores instead of one float per lane and sample.
            for (; j + kLanes <= span; j += kLanes)
            {
                V v[kLanes];
                loadRows(v, p, j, Rows{});
                V total = V{};
                if (!firstOfSide)
                    loadLanes(total, sum + i + j);
                for (int k = 0; k < kLanes; ++k)
                    total += v[k];
                storeLanes(sum + i + j, total);
                transposeBlock(v); // v[t]: the combs' outputs at sample j + t
                for (int t = 0; t < kLanes; ++t)
                    combStep<V, kSteady>(v[t], last, i + j + t, in, g);
                transposeBlock(v);
                storeRows(p, j, v, Rows{});
            }
            for (; j < span; ++j)
            {
                V output;
                for (int k = 0; k < kLanes; ++k)
                    output[k] = p[k][j];
                float total = firstOfSide ? 0.0f : sum[i + j];
                for (int k = 0; k < kLanes; ++k)
                    total += output[k];
                sum[i + j] = total;
                combStep<V, kSteady>(output, last, i + j, in, g);
                for (int k = 0; k < kLanes; ++k)
                    p[k][j] = output[k];
            }
            for (int k = 0; k < kLanes; ++k)
                if ((lines[k].index += span) == static_cast<int>(lines[k].buffer.size()))
                    lines[k].index = 0;
            i += span;
        }
        for (int k = 0; k < kLanes; ++k)
            lines[k].last = last[k];
    }
}

// The combs over the chunk, with the gains drawn first.
template <typename V>
[[gnu::always_inline]] inline void combsOverChunk(BlockReverb& r, const float* left, const float* right,
                                                  int n, float (*out)[BlockReverb::kMaxChunk])
{
    constexpr int kMax = BlockReverb::kMaxChunk;
    float in[kMax]; // the same input for every comb, broadcast where used
    for (int i = 0; i < n; ++i)
        in[i] = 0.0f + (left[i] + right[i]) * r.gain;
    // A value that is not gliding gives its target every sample without changing its state: steady
    // gains are used as they are, gliding ones are drawn into arrays first.
    CombGains<V> g{};
    if (!r.damping.isSmoothing() && !r.feedback.isSmoothing())
    {
        const float d = r.damping.getTargetValue();
        g.keep = V{} + (1.0f - d);
        g.damp = V{} + d;
        g.feed = V{} + r.feedback.getTargetValue();
        runCombs<V, true>(r, n, in, g, out);
        return;
    }
    float keep[kMax], damp[kMax], feed[kMax];
    for (int i = 0; i < n; ++i)
    {
        const float d = r.damping.getNextValue();
        keep[i] = 1.0f - d;
        damp[i] = d;
        feed[i] = r.feedback.getNextValue();
    }
    g.keepAt = keep;
    g.dampAt = damp;
    g.feedAt = feed;
    runCombs<V, false>(r, n, in, g, out);
}

// The all-passes in series, each over the whole chunk, then the dry/wet mix.
[[gnu::always_inline]] inline void allPassesAndMix(BlockReverb& r, float* left, float* right, int n,
                                                   float (*out)[BlockReverb::kMaxChunk])
{
    for (int side = 0; side < 2; ++side)
    {
        float* const sum = out[side];
        for (auto& line : r.allPass[side])
        {
            const int length = static_cast<int>(line.buffer.size());
            for (int i = 0; i < n;)
            {
                const int span = std::min(n - i, length - line.index);
                float* const buffer = line.buffer.data() + line.index;
                float* const s = sum + i;
                for (int j = 0; j < span; ++j)
                {
                    const float buffered = buffer[j];
                    float temp = s[j] + buffered * 0.5f;
                    undenormalise(temp);
                    buffer[j] = temp;
                    s[j] = buffered - s[j];
                }
                if ((line.index += span) == length)
                    line.index = 0;
                i += span;
            }
        }
    }

    if (!r.dryGain.isSmoothing() && !r.wetGain1.isSmoothing() && !r.wetGain2.isSmoothing())
    {
        const float dry = r.dryGain.getTargetValue(), wet1 = r.wetGain1.getTargetValue(),
                    wet2 = r.wetGain2.getTargetValue();
        for (int i = 0; i < n; ++i)
        {
            const float outL = out[0][i], outR = out[1][i];
            left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
            right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
        }
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float dry = r.dryGain.getNextValue();
        const float wet1 = r.wetGain1.getNextValue();
        const float wet2 = r.wetGain2.getNextValue();
        const float outL = out[0][i], outR = out[1][i];
        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

template <typename V>
[[gnu::always_inline]] inline void chunkBody(BlockReverb& r, float* left, float* right, int n)
{
    float out[2][BlockReverb::kMaxChunk];
    combsOverChunk<V>(r, left, right, n, out); // each side's comb outputs summed into out
    allPassesAndMix(r, left, right, n, out);
}

#if HX_WIDE
HX_WIDE_TARGET void chunkWide(BlockReverb& r, float* left, float* right, int n)
{
    chunkBody<Lanes8>(r, left, right, n);
}
#endif
} // namespace

void BlockReverb::processChunk(float* left, float* right, int n)
{
#if HX_WIDE
    if (wideVectors())
        return chunkWide(*this, left, right, n);
#endif
    chunkBody<Lanes4>(*this, left, right, n);
}

void SpaceReverb::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    reverb.setSampleRate(sampleRate);
    reverb.reset();
    lastSpace = -1.0f;
}

void SpaceReverb::process(float* left, float* right, int numSamples, float space)
{
    if (std::abs(space - lastSpace) > 0.002f)
    {
        juce::Reverb::Parameters p;
        p.roomSize = 0.4f * space + 0.55f;
        p.damping = 0.45f;
        p.wetLevel = 0.45f * space;
        p.dryLevel = 1.0f - 0.25f * space;
        p.width = 1.0f;
        p.freezeMode = 0.0f;
        reverb.setParameters(p);
        // The reverb glides its gains to new settings; the first settings after prepare apply at once,
        // or its dry gain would fade the first note in. Same rate: this allocates nothing.
        if (lastSpace < 0.0f)
            reverb.setSampleRate(sampleRate);
        lastSpace = space;
    }
    reverb.processStereo(left, right, numSamples);
}

void OutputStage::prepare(double sampleRate)
{
    current = target;
    remaining = 0;
    step = 0.0f;
    rampLength = static_cast<int>(std::floor(0.03 * sampleRate));
    settled = false;
}

float OutputStage::levelOffsetDb(int type, int style)
{
    if (isPercussionType(type))
    {
        static constexpr float kDrumOffsets[] = {9.0f, 7.0f, 4.0f, 7.0f, 3.0f}; // Kick .. Tops
        return kDrumOffsets[type - kFirstPercussionType];
    }
    float offset = type == kBleep ? 6.0f : (type == kBass ? 4.0f : 0.0f);
    offset += styleAt(style).levelOffsetDb;
    return offset;
}

float OutputStage::gainFor(float volumeDb, int type, int style)
{
    const float db = volumeDb + levelOffsetDb(type, style);
    return db <= -100.0f ? 0.0f : 0.5f * std::pow(10.0f, db / 20.0f);
}

void OutputStage::setTarget(float newTarget)
{
    // The first level after prepare is taken at once: a ramp from silence would fade in the first note.
    if (!settled)
    {
        settled = true;
        current = target = newTarget;
        remaining = 0;
        return;
    }
    if (newTarget == target)
        return;
    target = newTarget;
    if (rampLength < 1)
    {
        current = target;
        remaining = 0;
        return;
    }
    remaining = rampLength;
    step = (target - current) / static_cast<float>(remaining);
}

namespace
{
inline float softKnee(float y)
{
    const float a = std::abs(y);
    if (a > OutputStage::kKnee)
        y = std::copysign(OutputStage::kKnee + 0.2f * std::tanh((a - OutputStage::kKnee) / 0.2f), y);
    return std::isfinite(y) ? y : 0.0f;
}
} // namespace

void OutputStage::process(float* left, float* right, int numSamples)
{
    if (remaining <= 0)
    {
        // A steady level: scale as a vector pass, and leave the knee to the rare block that reaches it
        // or holds a value that is not finite (a comparison with NaN is false).
        const float gain = current;
        int outside = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = left[i] * gain, r = right[i] * gain;
            left[i] = l;
            right[i] = r;
            outside |= static_cast<int>(!(std::abs(l) <= kKnee)) | static_cast<int>(!(std::abs(r) <= kKnee));
        }
        if (outside != 0)
            for (int i = 0; i < numSamples; ++i)
            {
                left[i] = softKnee(left[i]);
                right[i] = softKnee(right[i]);
            }
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {

        if (remaining > 0)
        {
            if (--remaining > 0)
                current += step;
            else
                current = target;
        }
        left[i] = softKnee(left[i] * current);
        right[i] = softKnee(right[i] * current);
    }
}
} // namespace hx
