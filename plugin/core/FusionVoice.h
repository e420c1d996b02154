#pragma once
// One of the engine's twelve voices: a tonal voice (detuned wavetable oscillators, sub, grains, drive,
// filter, envelopes) or a one-shot drum hit. The engine picks the voice and shares its per-sub-block
// state through VoiceContext; everything here runs on the audio thread and allocates nothing.

#include "DriveStage.h"
#include "HarmonicTables.h"
#include "Params.h"
#include "VoiceEnvelope.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace hx
{
constexpr int kMaxUnison = 7;
constexpr int kMaxGrains = 12;
constexpr int kDrumPartials = 6;
constexpr int kGrainWindowSize = 1024; // the window table holds one more entry (0) at the end

using SampleSlots = std::array<std::shared_ptr<const AnalyzedSample>, kNumSlots>;

struct Grain
{
    bool active = false;
    int slot = 0;
    int length = 0; // samples
    int age = 0;    // samples played
    // Read position and step in fixed point, in 2^-32 source samples: the whole sample index is the top
    // half, so a block's positions need no serial double steps nor conversions.
    std::uint64_t position = 0;
    std::uint64_t step = 0;
    float gainL = 0.0f, gainR = 0.0f;
};

struct FusionVoice
{
    bool active = false;
    bool released = false;  // always true for a drum voice
    bool sustained = false; // the note-off came while the pedal was down
    int note = -1;
    int mipLevel = 0;
    int unisonCount = 1;
    float velocity = 1.0f;
    float velocityGain = 1.0f; // the gain the velocity gave the last sample (tonal voices)
    int velocityGlideLeft = 0; // samples left of a re-trigger's glide to the new velocity's gain
    std::uint32_t serial = 0;  // start order, higher is newer
    std::uint32_t rng = 1;

    // Oscillator read positions in fixed point: the top 11 bits are the table entry, the low 21 bits the
    // fraction past it, so a cycle of 2048 entries wraps by itself.
    std::array<std::uint32_t, kMaxUnison> phase{};
    std::array<std::uint32_t, kMaxUnison> increment{};
    // The pitch (semitones from A4) and rate the frequency and increments were worked out for, so a
    // held note skips the exp2s; NaN until the first sub-block of a note.
    double incrementPitch = std::numeric_limits<double>::quiet_NaN();
    double incrementRate = 0.0;
    double frequency = 0.0;
    std::array<float, kMaxUnison> detuneCents{};
    std::array<float, kMaxUnison> gainL{}, gainR{}; // a drum uses entry 0
    double subPhase = 0.0;                          // 0 <= phase < 1

    VoiceEnvelope ampEnv, modEnv;
    DriveStage drive;                   // both sides of a tonal voice, the left of a drum
    std::array<float, 4> filterState{}; // ic1 left, ic1 right, ic2 left, ic2 right
    std::array<float, 3> filterCoeffs{};
    float modValue = 0.0f;
    int filterCountdown = 0;
    // What a tonal voice's coefficients were last worked out from (the cutoff's exponent, the base cutoff,
    // k, the rate): a settled filter envelope then skips the exp2 and the tan. NaN until the first refresh
    // of a note.
    float filterExponent = std::numeric_limits<float>::quiet_NaN();
    float filterBase = 0.0f, filterK = 0.0f;
    double filterRate = 0.0;

    std::array<Grain, kMaxGrains> grains{};
    double grainCountdown = 0.0;

    int drumType = -1; // 8-12 for a drum, -1 for a tonal voice
    bool choked = false;
    std::int64_t drumClock = 0;
    int attackSamples = 0, holdSamples = 0;
    double baseHz = 100.0;
    double topHz = 100.0; // decides the drum's wavetable level
    std::array<double, kDrumPartials> partialPhase{};
    std::array<float, kDrumPartials> partialRatio{};
    float pitchDepth = 0.0f; // octaves
    float pitchEnvValue = 1.0f, pitchDecay = 0.0f;
    float ampValue = 0.0f, ampDecay = 0.0f;
    float partialEnvValue = 1.0f, partialDecay = 0.0f;
    float clickEnvValue = 1.0f, clickDecay = 0.0f;
    float chokeGain = 1.0f;
    int sampleSlot = -1;
    double samplePos = 0.0, sampleStep = 1.0;
};

// A voice taken for a new note while still sounding: it plays on under a short linear fade, so the
// steal leaves no step.
struct FadingVoice
{
    FusionVoice voice; // active while the fade runs
    int remaining = 0; // samples of the fade left
    int length = 1;
};

// What the voices read from the engine in one sub-block.
struct VoiceContext
{
    double sampleRate = 44100.0;
    const SampleSlots* samples = nullptr;
    const float* weights = nullptr; // 4 slot weights
    bool anySample = false;
    float scanValue = 0.0f;
    float motionLfo = 0.0f;
    float pitchBend = 0.0f; // semitones
    const WavetableMipSet* tables = nullptr;
    const float* grainWindow = nullptr; // kGrainWindowSize + 1 entries
};

// Per-voice 32-bit xorshift: the seed at a start, and one uniform draw in [0, 1).
std::uint32_t voiceSeed(int note, std::uint32_t serial);
constexpr int kPhaseFractionBits = 21;

// A step of this many table samples as a fixed-point increment (nearest, modulo a cycle).
inline std::uint32_t fixedTableStep(double samples)
{
    const double cycle = std::fmod(samples, 2048.0);
    const double scaled = std::round(cycle * static_cast<double>(1u << kPhaseFractionBits));
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(scaled));
}

// A grain's window entry at its age: trunc(age * kGrainWindowSize / length), without a division per
// sample. The quotient is a multiple of 1 / length, so a non-whole one stays at least 1 / length below the
// next whole number; half of that added lifts a whole one that the rounded product left just below, and
// the product's error (a few 1e-13) is far smaller than either margin for any int length.
struct GrainWindowScale
{
    double perAge = 0.0, lift = 0.0;
};
inline GrainWindowScale grainWindowScale(int length)
{
    return {static_cast<double>(kGrainWindowSize) / length, 0.5 / length};
}
inline int grainWindowIndex(int age, GrainWindowScale scale)
{
    return static_cast<int>(static_cast<double>(age) * scale.perAge + scale.lift);
}

inline float nextRandom(std::uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<float>(x & 0xFFFFFFu) / 16777216.0f;
}

// Walks the loaded slots with positive weight, accumulating weights; the first whose running sum
// reaches r wins, the last eligible one when r is past the sum, -1 when none is eligible.
int chooseWeightedSlot(const SampleSlots& samples, const float* weights, float r);

// Fills the grain window: a Hann curve over kGrainWindowSize entries plus a closing 0.
void fillGrainWindow(float* window);

// Starts a tonal note; `fresh` is false only when the voice already plays this note (re-trigger).
void startTonalVoice(FusionVoice& voice, int note, int velocityByte, bool fresh, std::uint32_t serial,
                     const SynthParams& params, double sampleRate);

// Starts a drum hit of the percussion type params.type.
void startDrumVoice(FusionVoice& voice, int note, int velocityByte, std::uint32_t serial,
                    const SynthParams& params, const VoiceContext& context);

// Sets both envelopes from the snapshot (the filter envelope runs faster and lower); also called every
// sub-block so knob moves reach held notes.
void setTonalEnvelopes(FusionVoice& voice, const SynthParams& params);

void releaseVoice(FusionVoice& voice);
void hardStopVoice(FusionVoice& voice);

// Adds one sub-block (at most 64 samples) of an active voice into left/right from startSample, and
// clears `active` when the voice has finished.
void renderTonalVoice(FusionVoice& voice, const VoiceContext& context, float* left, float* right,
                      int startSample, int numSamples, const SynthParams& params);
void renderDrumVoice(FusionVoice& voice, const VoiceContext& context, float* left, float* right,
                     int startSample, int numSamples, const SynthParams& params);

// Adds every active grain of a tonal voice into outL/outR over samples [from, to) of a sub-block (at
// most 64 samples) and steps the grains past them; a grain that ends, runs out of audio or whose sample
// is gone stops.
void renderGrains(FusionVoice& voice, const VoiceContext& context, float* outL, float* outR, int from,
                  int to);

// Two tonal voices of the same sub-block side by side (their serial chains overlap, the filter steps
// both in one vector): each voice's output and state exactly as renderTonalVoice gives them, a's added
// before b's.
void renderTonalVoicePair(FusionVoice& a, FusionVoice& b, const VoiceContext& context, float* left,
                          float* right, int startSample, int numSamples, const SynthParams& params);

inline void renderVoice(FusionVoice& voice, const VoiceContext& context, float* left, float* right,
                        int startSample, int numSamples, const SynthParams& params)
{
    if (voice.drumType < 0)
        renderTonalVoice(voice, context, left, right, startSample, numSamples, params);
    else
        renderDrumVoice(voice, context, left, right, startSample, numSamples, params);
}

// Adds one sub-block of every active voice of voices[0, count) in order, pairing neighbouring tonal
// ones; returns whether any was active.
bool renderVoices(FusionVoice* voices, int count, const VoiceContext& context, float* left, float* right,
                  int startSample, int numSamples, const SynthParams& params);

// Hands a sounding voice over to the fade: into a free fading slot, or the one nearest its end.
void startFade(const FusionVoice& voice, FadingVoice* slots, int numSlots, double sampleRate);
// Adds one sub-block (at most 64 samples) of a fading voice under its fade, like renderVoice.
void renderFadingVoice(FadingVoice& fading, const VoiceContext& context, float* left, float* right,
                       int startSample, int numSamples, const SynthParams& params);

// Shared by both voice kinds: the filter coefficients.
void computeFilterCoeffs(FusionVoice& voice, float cutoffHz, float k, double sampleRate);
} // namespace hx
