// Rendering of a tonal voice, alone or two side by side: unison wavetable oscillators weighted between
// the two tables of their level across the sub-block, the grain layer, the sub, the drive, the filter
// and the envelopes.

#include "FilterStep.h"
#include "FusionVoice.h"
#include "PanLaw.h"
#include "TableRead.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace hx
{
namespace
{
constexpr int kMaxBlock = 64;
constexpr double kGrainUnit = 4294967296.0; // one source sample in a grain's fixed-point position
// The fade (j + 1) / n across a full sub-block: multiples of 1/64, so exactly the quotients.
constexpr std::array<float, kMaxBlock> kFullFade = []
{
    std::array<float, kMaxBlock> fade{};
    for (int j = 0; j < kMaxBlock; ++j)
        fade[static_cast<size_t>(j)] = static_cast<float>(j + 1) / static_cast<float>(kMaxBlock);
    return fade;
}();

struct GrainSettings
{
    double frequency = 0.0; // the note's frequency
    int length = 64;        // Lg
    double spacing = 16.0;  // Sg
};

// One grain-start decision: when a grain is free and a slot is chosen, start it; always schedule the
// next decision.
void startGrain(FusionVoice& voice, const VoiceContext& context, const SynthParams& params,
                const GrainSettings& settings)
{
    Grain* freeGrain = nullptr;
    for (auto& grain : voice.grains)
        if (!grain.active)
        {
            freeGrain = &grain;
            break;
        }

    if (freeGrain != nullptr)
    {
        const int slot = chooseWeightedSlot(*context.samples, context.weights, nextRandom(voice.rng));
        if (slot >= 0)
        {
            const float r1 = nextRandom(voice.rng);
            const float r2 = nextRandom(voice.rng);
            const auto& sample = *(*context.samples)[static_cast<size_t>(slot)];
            const int len = static_cast<int>(sample.audio.size());
            if (len > 3)
            {
                const float r3 = nextRandom(voice.rng);
                double rate = std::exp2((r1 - 0.5) * 30.0 * params.spray / 1200.0) *
                              (settings.frequency / sample.rootHz) * (sample.sampleRate / context.sampleRate);
                rate = std::clamp(rate, 1.0 / 16.0, 8.0);
                Grain& grain = *freeGrain;
                grain.slot = slot;
                grain.length = settings.length;
                const double span = grain.length * rate;
                const double regionLength = std::max(sample.regionEnd - sample.regionStart, 1);
                const double start = sample.regionStart +
                                     std::max(regionLength - span, 0.0) * context.scanValue +
                                     (r2 - 0.5) * params.spray * 0.3 * regionLength;
                const double readPos = std::clamp(start, 0.0, std::max(len - span - 2.0, 0.0));
                // A grain longer than the sample is shortened to end with it, so its window has closed
                // when the audio runs out.
                if (readPos + span > len - 2.0)
                    grain.length = std::max(1, static_cast<int>((len - 2.0 - readPos) / rate));
                grain.position = static_cast<std::uint64_t>(readPos * kGrainUnit);
                grain.step = static_cast<std::uint64_t>(std::round(rate * kGrainUnit));
                panGains((2.0f * r3 - 1.0f) * params.width, grain.gainL, grain.gainR);
                grain.age = 0;
                grain.active = true;
            }
        }
    }

    const float r4 = nextRandom(voice.rng);
    voice.grainCountdown += (0.75 + 0.5 * r4) * settings.spacing;
}

using drive::Lanes;

// The neighbouring entries of four reads, {p[0], p[1], q[0], q[1]} and likewise for r and s, taken
// apart into the four first entries and the four second ones: each pair is one 8-byte load straight
// into the vector (a trip through the stack would cost a store and a reload per pair).
struct PairLanes
{
    Lanes first, second;
};
#if defined(__GNUC__) || defined(__clang__)
inline Lanes twoPairs(const float* p, const float* q)
{
    using Halves = double __attribute__((vector_size(16)));
    double a, b;
    std::memcpy(&a, p, sizeof(a));
    std::memcpy(&b, q, sizeof(b));
    const Halves h = {a, b};
    return __builtin_bit_cast(Lanes, h);
}
inline PairLanes fourPairs(const float* p, const float* q, const float* r, const float* s)
{
    const Lanes x = twoPairs(p, q), y = twoPairs(r, s);
#if defined(__clang__)
    return {__builtin_shufflevector(x, y, 0, 2, 4, 6), __builtin_shufflevector(x, y, 1, 3, 5, 7)};
#else
    return {__builtin_shuffle(x, y, drive::LaneMask{0, 2, 4, 6}),
            __builtin_shuffle(x, y, drive::LaneMask{1, 3, 5, 7})};
#endif
}
#else
inline PairLanes fourPairs(const float* p, const float* q, const float* r, const float* s)
{
    return {{p[0], q[0], r[0], s[0]}, {p[1], q[1], r[1], s[1]}};
}
#endif
inline Lanes lanesAt(const float* from)
{
    Lanes v;
    std::memcpy(&v, from, sizeof(v));
    return v;
}
inline void storeLanes(float* to, Lanes v)
{
    std::memcpy(to, &v, sizeof(v));
}

// The fraction past the whole sample, to float's 24 bits (the four-lane pass works it out in lanes).
[[maybe_unused]] inline float fractionOf(std::uint64_t position)
{
    return static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(position) >> 8)) *
           (1.0f / 16777216.0f);
}

// One grain's reads over a pass, worked out ahead by vector passes: the whole sample index, the fraction
// past it and the window entry of each of its samples.
struct GrainReads
{
    int index[kMaxBlock], windowIndex[kMaxBlock];
    float frac[kMaxBlock];
    const float* audio = nullptr;
    float gainL = 0.0f, gainR = 0.0f;
    int count = 0;
};

// Works out a grain's reads for up to `samples` samples and steps it past them; a grain that reaches
// its end or runs out of audio stops.
void prepareGrain(Grain& grain, const AnalyzedSample& sample, int samples, GrainReads& reads)
{
    const int len = static_cast<int>(sample.audio.size());
    const int length = grain.length;
    const int age = grain.age;
    const std::uint64_t pos = grain.position;
    const std::uint64_t step = grain.step;
    // The whole index reaching len - 1 leaves no second entry to interpolate with.
    const std::uint64_t lastStart = len > 1 ? static_cast<std::uint64_t>(len - 1) << 32 : 0;
    const int limit = std::min(samples, std::max(length - age, 1));
    int count = limit;
    // The position only grows: when even the last step stays a sample short of the end, every step
    // plays; otherwise the steps before the end are counted at once.
    if (pos + step * static_cast<std::uint64_t>(limit) + (std::uint64_t{1} << 32) >= lastStart)
    {
        if (pos >= lastStart)
            count = 0;
        else if (step > 0)
            count = static_cast<int>(
                std::min<std::uint64_t>(static_cast<std::uint64_t>(limit), (lastStart - pos - 1) / step + 1));
    }
#if (defined(__GNUC__) || defined(__clang__)) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Four reads at a time (the arrays have room for a last partial four): the positions' halves are
    // the whole indices and the fractions' bits. The window entry is the whole quotient
    // age * kGrainWindowSize / length (see grainWindowIndex), so it steps with its remainder in ints.
    using Wide = std::uint64_t __attribute__((vector_size(16)));
    using Words = std::uint32_t __attribute__((vector_size(16)));
    using Ints = std::int32_t __attribute__((vector_size(16)));
    Wide early = {pos, pos + step}, late = {pos + 2 * step, pos + 3 * step};
    const Wide stride = Wide{} + 4 * step;
    // The first age's quotient and remainder, and the next three's by steps of one age.
    const auto scaled = static_cast<std::int64_t>(age) * kGrainWindowSize;
    const auto q0 = static_cast<std::int32_t>(scaled / length),
               r0 = static_cast<std::int32_t>(scaled % length);
    const std::int32_t q = kGrainWindowSize / length, r = kGrainWindowSize % length;
    const std::int32_t r1 = r0 + r >= length ? r0 + r - length : r0 + r;
    const std::int32_t q1 = q0 + q + (r0 + r >= length ? 1 : 0);
    const std::int32_t r2 = r1 + r >= length ? r1 + r - length : r1 + r;
    const std::int32_t q2 = q1 + q + (r1 + r >= length ? 1 : 0);
    const std::int32_t r3 = r2 + r >= length ? r2 + r - length : r2 + r;
    const std::int32_t q3 = q2 + q + (r2 + r >= length ? 1 : 0);
    Ints entry = {q0, q1, q2, q3}, rest = {r0, r1, r2, r3};
    const Ints entryStep = Ints{} + 4 * kGrainWindowSize / length;
    const Ints restStep = Ints{} + 4 * kGrainWindowSize % length;
    const Ints lengths = Ints{} + length, lastRest = lengths - 1;
    for (int k = 0; k < count; k += 4)
    {
        const Words e = reinterpret_cast<Words>(early), l = reinterpret_cast<Words>(late);
#if defined(__clang__)
        const Ints whole = reinterpret_cast<Ints>(__builtin_shufflevector(e, l, 1, 3, 5, 7));
        const Words low = __builtin_shufflevector(e, l, 0, 2, 4, 6);
#else
        const Ints whole = reinterpret_cast<Ints>(__builtin_shuffle(e, l, Words{1, 3, 5, 7}));
        const Words low = __builtin_shuffle(e, l, Words{0, 2, 4, 6});
#endif
        const Lanes frac =
            __builtin_convertvector(reinterpret_cast<Ints>(low >> 8u), Lanes) * (1.0f / 16777216.0f);
        std::memcpy(reads.index + k, &whole, sizeof(whole));
        std::memcpy(reads.frac + k, &frac, sizeof(frac));
        std::memcpy(reads.windowIndex + k, &entry, sizeof(entry));
        early += stride;
        late += stride;
        entry += entryStep;
        rest += restStep;
        const Ints carry = rest > lastRest; // -1 where the remainder reached a whole length
        entry -= carry;
        rest -= carry & lengths;
    }
#else
    const auto scale = grainWindowScale(length);
    std::uint64_t at = pos;
    for (int k = 0; k < count; ++k)
    {
        reads.index[k] = static_cast<int>(at >> 32);
        reads.frac[k] = fractionOf(at);
        reads.windowIndex[k] = grainWindowIndex(age + k, scale);
        at += step;
    }
#endif
    reads.audio = sample.audio.data();
    reads.gainL = grain.gainL;
    reads.gainR = grain.gainR;
    reads.count = count;
    grain.position = pos + step * static_cast<std::uint64_t>(count);
    grain.age = age + count;
    if (count < limit || grain.age >= length)
        grain.active = false;
}

// A grain's samples k to k + 3: interpolated and windowed, as a sample-by-sample loop would.
inline Lanes grainLanes(const float* audio, const GrainReads& r, const float* window, int k)
{
    const PairLanes a =
        fourPairs(audio + r.index[k], audio + r.index[k + 1], audio + r.index[k + 2], audio + r.index[k + 3]);
    const Lanes w = {window[r.windowIndex[k]], window[r.windowIndex[k + 1]], window[r.windowIndex[k + 2]],
                     window[r.windowIndex[k + 3]]};
    return (a.first + (a.second - a.first) * lanesAt(r.frac + k)) * w;
}
inline float grainSample(const float* audio, const GrainReads& r, const float* window, int k)
{
    const float* pair = audio + r.index[k];
    return interpolate(pair[0], pair[1], r.frac[k]) * window[r.windowIndex[k]];
}

// Adds samples [k, count) of one grain.
void addGrain(const GrainReads& r, const float* window, float* left, float* right, int k)
{
    const float* audio = r.audio;
    const float gl = r.gainL, gr = r.gainR;
    const int count = r.count;
    for (; k + 4 <= count; k += 4)
    {
        const Lanes value = grainLanes(audio, r, window, k);
        storeLanes(left + k, lanesAt(left + k) + value * gl);
        storeLanes(right + k, lanesAt(right + k) + value * gr);
    }
    for (; k < count; ++k)
    {
        const float value = grainSample(audio, r, window, k);
        left[k] += value * gl;
        right[k] += value * gr;
    }
}

// Adds two grains in one pass, so each output is loaded and stored once for both; each sample still
// gets the first grain's share before the second's.
void addGrains(const GrainReads& a, const GrainReads& b, const float* window, float* left, float* right)
{
    const float* audioA = a.audio;
    const float* audioB = b.audio;
    const float al = a.gainL, ar = a.gainR, bl = b.gainL, br = b.gainR;
    const int both = std::min(a.count, b.count);
    int k = 0;
    for (; k + 4 <= both; k += 4)
    {
        const Lanes x = grainLanes(audioA, a, window, k), y = grainLanes(audioB, b, window, k);
        storeLanes(left + k, (lanesAt(left + k) + x * al) + y * bl);
        storeLanes(right + k, (lanesAt(right + k) + x * ar) + y * br);
    }
    for (; k < both; ++k)
    {
        const float x = grainSample(audioA, a, window, k), y = grainSample(audioB, b, window, k);
        left[k] = (left[k] + x * al) + y * bl;
        right[k] = (right[k] + x * ar) + y * br;
    }
    // The longer one's rest alone.
    addGrain(a, window, left, right, k);
    addGrain(b, window, left, right, k);
}

} // namespace

// Two grains per pass, with the same arithmetic and order of additions as a sample-by-sample loop over
// the grains.
void renderGrains(FusionVoice& voice, const VoiceContext& context, float* outL, float* outR, int from, int to)
{
    if (from >= to)
        return;
    GrainReads reads[2];
    int pending = 0;
    const float* window = context.grainWindow;
    float* left = outL + from;
    float* right = outR + from;
    for (auto& grain : voice.grains)
    {
        if (!grain.active)
            continue;
        const auto& sample = (*context.samples)[static_cast<size_t>(grain.slot)];
        if (sample == nullptr)
        {
            grain.active = false;
            continue;
        }
        prepareGrain(grain, *sample, to - from, reads[pending]);
        if (reads[pending].count > 0 && ++pending == 2)
        {
            addGrains(reads[0], reads[1], window, left, right);
            pending = 0;
        }
    }
    if (pending == 1)
        addGrain(reads[0], window, left, right, 0);
}

namespace
{

// The grain layer of one sub-block: start decisions interleaved with rendering, so a grain that ends
// frees its place for the next start exactly as sample-by-sample processing would.
void renderGrainLayer(FusionVoice& voice, const VoiceContext& context, const SynthParams& params,
                      const GrainSettings& settings, float* outL, float* outR, int numSamples)
{
    int rendered = 0; // samples [0, rendered) have their grains rendered
    int next = 0;     // the next sample whose countdown step is pending
    for (;;)
    {
        // The countdown drops by 1 per sample, and each drop is exact (its fraction needs no more bits
        // than it had), so the sample where it first reaches 0 is known ahead: after max(1, ceil(c)) drops.
        int startAt = numSamples;
        const double countdown = voice.grainCountdown;
        const double drops = countdown <= 1.0 ? 1.0 : std::ceil(countdown);
        if (drops <= static_cast<double>(numSamples - next))
        {
            startAt = next + static_cast<int>(drops) - 1;
            next = startAt;
            voice.grainCountdown = countdown - drops;
        }
        else
        {
            voice.grainCountdown = countdown - static_cast<double>(numSamples - next);
            next = numSamples;
        }
        renderGrains(voice, context, outL, outR, rendered, startAt);
        rendered = startAt;
        if (startAt >= numSamples)
            break;
        startGrain(voice, context, params, settings);
        ++next;
    }
}

// The velocity's gain per sample: its target at once, or the rest of a re-trigger's straight glide to it.
void glideVelocityGain(FusionVoice& voice, float target, int n, float* gain)
{
    int from = 0;
    if (voice.velocityGlideLeft > 0)
    {
        const int glided = std::min(n, voice.velocityGlideLeft);
        const float step = (target - voice.velocityGain) / static_cast<float>(voice.velocityGlideLeft);
        float g = voice.velocityGain;
        for (; from < glided; ++from)
        {
            g += step;
            gain[from] = g;
        }
        voice.velocityGlideLeft -= glided;
    }
    std::fill(gain + from, gain + n, target);
    voice.velocityGain = gain[n - 1];
}

// sin(2 pi x) for x in [0, 1]: folded to a quarter turn, where a degree-11 odd polynomial is accurate to
// float precision. Unlike std::sin it vectorises: the fold is x, 0.5 - x or x - 1 (each exact where it
// is chosen), picked by min and max rather than branches.
inline float sinTwoPi(float x)
{
    const float r = std::max(std::min(x, 0.5f - x), x - 1.0f);
    const float t = r * 6.28318530718f;
    const float t2 = t * t;
    return t * (1.0f +
                t2 * (-1.0f / 6.0f +
                      t2 * (1.0f / 120.0f +
                            t2 * (-1.0f / 5040.0f + t2 * (1.0f / 362880.0f + t2 * (-1.0f / 39916800.0f))))));
}

// The unison oscillators for one sub-block, one oscillator at a time: the fixed-point phase gives each
// sample's table entry and fraction without a serial step (it wraps by itself), a gather pass fetches
// the table entries, and the interpolation, the weighting between the two tables and the pan run as
// plain array passes the compiler vectorises. The sums over the oscillators keep their order. When both
// tables are the same, s + w (e - s) is s itself, so one table is read: the sums start at +0, where a -0
// from the weighting's s + 0 and the table's own -0 add alike.
void runOscillators(FusionVoice& voice, const float* startTable, const float* endTable, bool sameTables,
                    const float* weight, int n, float* oscL, float* oscR)
{
    std::fill(oscL, oscL + n, 0.0f);
    std::fill(oscR, oscR + n, 0.0f);
    constexpr std::uint32_t kFractionMask = (1u << kPhaseFractionBits) - 1u;
    constexpr float kFractionScale = 1.0f / static_cast<float>(1u << kPhaseFractionBits);
    std::int32_t index[kMaxBlock];
    float frac[kMaxBlock];
    for (int i = 0; i < voice.unisonCount; ++i)
    {
        const auto u = static_cast<size_t>(i);
        const std::uint32_t inc = voice.increment[u];
        std::uint32_t phase = voice.phase[u];
        for (int j = 0; j < n; ++j)
        {
            index[j] = static_cast<std::int32_t>(phase >> kPhaseFractionBits);
            frac[j] = static_cast<float>(static_cast<std::int32_t>(phase & kFractionMask)) * kFractionScale;
            phase += inc;
        }
        voice.phase[u] = phase;
        const float gl = voice.gainL[u], gr = voice.gainR[u];
        int j = 0;
        if (sameTables)
        {
            for (; j + 4 <= n; j += 4)
            {
                const PairLanes o = fourPairs(startTable + index[j], startTable + index[j + 1],
                                              startTable + index[j + 2], startTable + index[j + 3]);
                const Lanes value = o.first + (o.second - o.first) * lanesAt(frac + j);
                storeLanes(oscL + j, lanesAt(oscL + j) + value * gl);
                storeLanes(oscR + j, lanesAt(oscR + j) + value * gr);
            }
            for (; j < n; ++j)
            {
                const float* o = startTable + index[j];
                const float value = interpolate(o[0], o[1], frac[j]);
                oscL[j] += value * gl;
                oscR[j] += value * gr;
            }
            continue;
        }
        for (; j + 4 <= n; j += 4)
        {
            const PairLanes a = fourPairs(startTable + index[j], startTable + index[j + 1],
                                          startTable + index[j + 2], startTable + index[j + 3]);
            const PairLanes b = fourPairs(endTable + index[j], endTable + index[j + 1],
                                          endTable + index[j + 2], endTable + index[j + 3]);
            const Lanes fr = lanesAt(frac + j);
            const Lanes from = a.first + (a.second - a.first) * fr;
            const Lanes to = b.first + (b.second - b.first) * fr;
            const Lanes value = from + lanesAt(weight + j) * (to - from);
            storeLanes(oscL + j, lanesAt(oscL + j) + value * gl);
            storeLanes(oscR + j, lanesAt(oscR + j) + value * gr);
        }
        for (; j < n; ++j)
        {
            const float* a = startTable + index[j];
            const float* b = endTable + index[j];
            const float value = crossfadeBetween(a[0], a[1], b[0], b[1], frac[j], weight[j]);
            oscL[j] += value * gl;
            oscR[j] += value * gr;
        }
    }
}

// The sub's phase (sub[j] before its step) and the envelopes that ramp, stepped in one loop (each is a
// serial chain, so their latencies overlap) up to the first sample that ends a ramp; returns that sample.
template <int Ramps>
int stepTogether(VoiceEnvelope::Ramp* ramps, float* const* outs, double& phase, double subStep, int n,
                 float* sub)
{
    int j = 0;
    for (; j < n; ++j)
    {
        float next[Ramps > 0 ? Ramps : 1];
        bool ends = false;
        for (int e = 0; e < Ramps; ++e)
        {
            next[e] = ramps[e].level + ramps[e].step;
            ends = ends || ramps[e].ends(next[e]);
        }
        if (ends)
            break;
        for (int e = 0; e < Ramps; ++e)
            ramps[e].level = outs[e][j] = next[e];
        sub[j] = static_cast<float>(phase);
        phase += subStep;
        if (phase >= 1.0)
            phase -= std::floor(phase);
    }
    return j;
}

// The sub's phase and both envelopes for n samples. A held level (sustain, idle) is a plain fill; the
// ramps step with the sub until one ends its stage, and from there each finishes alone with the same
// steps.
void stepChains(FusionVoice& voice, double subStep, int n, float* sub, float* mod, float* amp)
{
    VoiceEnvelope* envelopes[2];
    VoiceEnvelope::Ramp ramps[2];
    float* outs[2];
    int count = 0;
    for (auto [envelope, out] : {std::pair{&voice.ampEnv, amp}, std::pair{&voice.modEnv, mod}})
    {
        if (envelope->ramp(ramps[count]))
        {
            envelopes[count] = envelope;
            outs[count++] = out;
        }
        else
            envelope->render(out, n);
    }
    double phase = voice.subPhase;
    const int j = count == 2   ? stepTogether<2>(ramps, outs, phase, subStep, n, sub)
                  : count == 1 ? stepTogether<1>(ramps, outs, phase, subStep, n, sub)
                               : stepTogether<0>(ramps, outs, phase, subStep, n, sub);
    for (int e = 0; e < count; ++e)
    {
        envelopes[e]->keepRamp(ramps[e]);
        envelopes[e]->render(outs[e] + j, n - j);
    }
    for (int i = j; i < n; ++i)
    {
        sub[i] = static_cast<float>(phase);
        phase += subStep;
        if (phase >= 1.0)
            phase -= std::floor(phase);
    }
    voice.subPhase = phase;
}

// One voice's sub-block up to the drive: its sources mixed into interleaved pairs (left, right of each
// sample, already multiplied by the drive gain), its envelopes, and what its filter is set from.
struct VoiceFront
{
    float pairs[2 * kMaxBlock];
    float mod[kMaxBlock], amp[kMaxBlock], velocityGain[kMaxBlock];
    float compensation = 1.0f, baseCutoff = 0.0f, k = 2.0f;
};

void renderFront(FusionVoice& voice, const VoiceContext& context, const SynthParams& params, int n,
                 VoiceFront& front)
{
    const double sr = context.sampleRate;

    const double pitch = static_cast<double>(context.pitchBend) + 12.0 * params.octave + voice.note - 69.0;
    if (!(pitch == voice.incrementPitch && sr == voice.incrementRate))
    {
        voice.incrementPitch = pitch;
        voice.incrementRate = sr;
        voice.frequency = 440.0 * std::exp2(pitch / 12.0);
        const double tableStep = voice.frequency * 2048.0 / sr;
        for (int i = 0; i < voice.unisonCount; ++i)
            voice.increment[static_cast<size_t>(i)] = fixedTableStep(
                std::exp2(static_cast<double>(voice.detuneCents[static_cast<size_t>(i)]) / 1200.0) *
                tableStep);
    }
    const double f = voice.frequency;

    setTonalEnvelopes(voice, params);

    const float t = context.anySample ? params.texture : 0.0f;
    const float oscLevel = (1.0f - t) / std::sqrt(static_cast<float>(voice.unisonCount));
    const float grainLevel = 0.6f * t;
    const float subLevel = 0.6f * params.sub;
    const float drive = 1.0f + 9.0f * params.drive;
    front.compensation = 1.0f / std::pow(drive, 0.6f);
    front.k = 2.0f - 1.9f * params.resonance;
    front.baseCutoff = static_cast<float>(20.0 * std::exp2(10.0 * params.tone) * std::sqrt(f / 261.63));
    GrainSettings grains;
    grains.frequency = f;
    grains.length = std::max(
        64, static_cast<int>((std::pow(params.grainSize, 1.5f) * 0.38f + 0.02f) * static_cast<float>(sr)));
    grains.spacing = grains.length * 0.25;
    glideVelocityGain(voice, 0.35f + 0.65f * voice.velocity, n, front.velocityGain);

    const int level = std::clamp(voice.mipLevel, 0, kMipLevels - 1);
    const auto& read = context.tables->reads[static_cast<size_t>(level)];

    // Each sample's weight between the level's two tables: from x0 to x1 across the sub-block.
    float weight[kMaxBlock];
    const float x0 = read.x0, dx = read.x1 - read.x0;
    if (n == kMaxBlock)
        for (int j = 0; j < n; ++j)
            weight[j] = x0 + kFullFade[static_cast<size_t>(j)] * dx;
    else
        for (int j = 0; j < n; ++j)
            weight[j] = x0 + static_cast<float>(j + 1) / static_cast<float>(n) * dx;

    float oscL[kMaxBlock], oscR[kMaxBlock];
    runOscillators(voice, read.start, read.end, context.tables->sameTables[static_cast<size_t>(level)],
                   weight, n, oscL, oscR);

    float grainL[kMaxBlock], grainR[kMaxBlock];
    std::fill(grainL, grainL + n, 0.0f);
    std::fill(grainR, grainR + n, 0.0f);
    if (t > 0.001f)
        renderGrainLayer(voice, context, params, grains, grainL, grainR, n);

    // Everything before the filter has no feedback, so it runs as plain (vectorisable) array passes; the
    // serial chains (the sub's phase, both envelopes) step together.
    float sub[kMaxBlock];
    stepChains(voice, 0.5 * f / sr, n, sub, front.mod, front.amp);
    if (subLevel > 0.0f)
        for (int j = 0; j < n; ++j)
            sub[j] = sinTwoPi(sub[j]) * subLevel;
    else
        std::fill(sub, sub + n, 0.0f);

    // Left and right of each sample side by side from here on: the drive and the filter step both
    // sides as one vector.
    for (int j = 0; j < n; ++j)
    {
        front.pairs[2 * j] = (sub[j] + oscL[j] * oscLevel + grainL[j] * grainLevel) * drive;
        front.pairs[2 * j + 1] = (sub[j] + oscR[j] * oscLevel + grainR[j] * grainLevel) * drive;
    }

    voice.modValue = front.mod[n - 1];
}

// The filter's coefficients hold over runs: from sample j they are refreshed from the filter envelope
// when due (every eighth sample); returns the end of the run they then hold for.
[[gnu::always_inline]] inline int filterRun(FusionVoice& voice, const VoiceFront& front, float envAmount,
                                            float motion, double sr, int j, int n)
{
    int end = j;
    if (voice.filterCountdown < 2)
    {
        voice.filterCountdown = 8;
        const float exponent = front.mod[j] * envAmount * 6.0f + motion;
        if (!(exponent == voice.filterExponent && front.baseCutoff == voice.filterBase &&
              front.k == voice.filterK && sr == voice.filterRate))
        {
            computeFilterCoeffs(voice, front.baseCutoff * std::exp2(exponent), front.k, sr);
            voice.filterExponent = exponent;
            voice.filterBase = front.baseCutoff;
            voice.filterK = front.k;
            voice.filterRate = sr;
        }
        ++end;
    }
    const int held = std::min(n - end, voice.filterCountdown - 1);
    voice.filterCountdown -= held;
    return end + held;
}

#if defined(__clang__)
inline Lanes leftRightOfBoth(Lanes a, Lanes b)
{
    return __builtin_shufflevector(a, b, 0, 1, 4, 5);
}
#elif defined(__GNUC__)
inline Lanes leftRightOfBoth(Lanes a, Lanes b)
{
    return __builtin_shuffle(a, b, drive::LaneMask{0, 1, 4, 5});
}
#else
inline Lanes leftRightOfBoth(Lanes a, Lanes b)
{
    return {a[0], a[1], b[0], b[1]};
}
#endif
} // namespace

void renderTonalVoice(FusionVoice& voice, const VoiceContext& context, float* left, float* right,
                      int startSample, int numSamples, const SynthParams& params)
{
    const int n = std::min(numSamples, kMaxBlock);
    if (n <= 0)
        return;
    VoiceFront front;
    renderFront(voice, context, params, n, front);
    float clipped[4 * kMaxBlock];
    voice.drive.clipPairs(front.pairs, n, clipped);

    // The drive's decimator and the filter in one loop (their serial chains overlap), in runs of constant
    // filter coefficients.
    auto decimator = voice.drive.decimator(front.compensation);
    Lanes ic1 = {voice.filterState[0], voice.filterState[1], voice.filterState[0], voice.filterState[1]};
    Lanes ic2 = {voice.filterState[2], voice.filterState[3], voice.filterState[2], voice.filterState[3]};
    float low[2 * kMaxBlock];
    for (int j = 0; j < n;)
    {
        const int end =
            filterRun(voice, front, params.envAmount, context.motionLfo, context.sampleRate, j, n);
        const Lanes a1 = Lanes{} + voice.filterCoeffs[0];
        const Lanes a2 = Lanes{} + voice.filterCoeffs[1];
        const Lanes a3 = Lanes{} + voice.filterCoeffs[2];
        for (; j < end; ++j)
        {
            // Both sides twice over, as the decimator gives them.
            const Lanes x = decimator.step(clipped + 4 * j);
            const Lanes y = filterStep(x, a1, a2, a3, ic1, ic2).low;
            std::memcpy(low + 2 * j, &y, 2 * sizeof(float));
        }
    }
    voice.filterState = {ic1[0], ic1[1], ic2[0], ic2[1]};
    voice.drive.keep(decimator);

    float* outL = left + startSample;
    float* outR = right + startSample;
    for (int j = 0; j < n; ++j)
    {
        const float e = front.amp[j] * front.velocityGain[j];
        outL[j] += e * low[2 * j];
        outR[j] += e * low[2 * j + 1];
    }

    if (!voice.ampEnv.isActive())
        voice.active = false;
}

void renderTonalVoicePair(FusionVoice& a, FusionVoice& b, const VoiceContext& context, float* left,
                          float* right, int startSample, int numSamples, const SynthParams& params)
{
    const int n = std::min(numSamples, kMaxBlock);
    if (n <= 0)
        return;
    VoiceFront frontA, frontB;
    renderFront(a, context, params, n, frontA);
    renderFront(b, context, params, n, frontB);
    float clippedA[4 * kMaxBlock], clippedB[4 * kMaxBlock];
    DriveStage::clipPairsTwo(a.drive, b.drive, frontA.pairs, frontB.pairs, n, clippedA, clippedB);

    // Both decimators and one filter vector {left a, right a, left b, right b}; each voice keeps its own
    // coefficient runs, so a run here ends where either voice's does.
    auto decimatorA = a.drive.decimator(frontA.compensation);
    auto decimatorB = b.drive.decimator(frontB.compensation);
    Lanes ic1 = {a.filterState[0], a.filterState[1], b.filterState[0], b.filterState[1]};
    Lanes ic2 = {a.filterState[2], a.filterState[3], b.filterState[2], b.filterState[3]};
    float low[4 * kMaxBlock];
    int endA = 0, endB = 0;
    for (int j = 0; j < n;)
    {
        if (j == endA)
            endA = filterRun(a, frontA, params.envAmount, context.motionLfo, context.sampleRate, j, n);
        if (j == endB)
            endB = filterRun(b, frontB, params.envAmount, context.motionLfo, context.sampleRate, j, n);
        const int end = std::min(endA, endB);
        const Lanes a1 = {a.filterCoeffs[0], a.filterCoeffs[0], b.filterCoeffs[0], b.filterCoeffs[0]};
        const Lanes a2 = {a.filterCoeffs[1], a.filterCoeffs[1], b.filterCoeffs[1], b.filterCoeffs[1]};
        const Lanes a3 = {a.filterCoeffs[2], a.filterCoeffs[2], b.filterCoeffs[2], b.filterCoeffs[2]};
        for (; j < end; ++j)
        {
            const Lanes x =
                leftRightOfBoth(decimatorA.step(clippedA + 4 * j), decimatorB.step(clippedB + 4 * j));
            storeLanes(low + 4 * j, filterStep(x, a1, a2, a3, ic1, ic2).low);
        }
    }
    a.filterState = {ic1[0], ic1[1], ic2[0], ic2[1]};
    b.filterState = {ic1[2], ic1[3], ic2[2], ic2[3]};
    a.drive.keep(decimatorA);
    b.drive.keep(decimatorB);

    // Voice a's sample first, then b's, as one voice after the other adds them.
    float* outL = left + startSample;
    float* outR = right + startSample;
    for (int j = 0; j < n; ++j)
    {
        const float ea = frontA.amp[j] * frontA.velocityGain[j];
        const float eb = frontB.amp[j] * frontB.velocityGain[j];
        outL[j] = (outL[j] + ea * low[4 * j]) + eb * low[4 * j + 2];
        outR[j] = (outR[j] + ea * low[4 * j + 1]) + eb * low[4 * j + 3];
    }

    if (!a.ampEnv.isActive())
        a.active = false;
    if (!b.ampEnv.isActive())
        b.active = false;
}

bool renderVoices(FusionVoice* voices, int count, const VoiceContext& context, float* left, float* right,
                  int startSample, int numSamples, const SynthParams& params)
{
    bool any = false;
    FusionVoice* waiting = nullptr; // a tonal voice held back to render beside the next one
    for (int i = 0; i < count; ++i)
    {
        FusionVoice& v = voices[i];
        if (!v.active)
            continue;
        any = true;
        if (v.drumType >= 0)
        {
            if (waiting != nullptr)
                renderTonalVoice(*waiting, context, left, right, startSample, numSamples, params);
            waiting = nullptr;
            renderDrumVoice(v, context, left, right, startSample, numSamples, params);
        }
        else if (waiting != nullptr)
        {
            renderTonalVoicePair(*waiting, v, context, left, right, startSample, numSamples, params);
            waiting = nullptr;
        }
        else
            waiting = &v;
    }
    if (waiting != nullptr)
        renderTonalVoice(*waiting, context, left, right, startSample, numSamples, params);
    return any;
}
} // namespace hx
