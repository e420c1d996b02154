/*
 * Starts, releases, stops and fades single voices and works out their filter coefficients; the
 * sample-by-sample sound comes from the render functions declared in the header. A start writes
 * everything a note needs into the voice struct: levels, random state, pan gains, envelopes and,
 * for a drum, decay multipliers and a sample position. Random choices draw from the voice's own
 * generator, so the order of the draws is part of the result. A voice about to be reused while
 * sounding has to go through startFade first, because both start functions overwrite it in place.
 */
#include "FusionVoice.h"

#include "PanLaw.h"

#include <algorithm>
#include <cmath>

namespace hx
{
namespace
{
// Per-sample multiplier of an exponential decay with time constant t seconds.
float decayMultiplier(double t, double sampleRate)
{
    // After t seconds the product of these multipliers is 1/e. The 0.1 ms floor keeps a time of 0
    // from dividing by zero: at 44100 Hz it gives exp(-1/4.41), about 0.80 per sample.
    return static_cast<float>(std::exp(-1.0 / (std::max(t, 0.0001) * sampleRate)));
}

// A re-trigger's glide to the new velocity's gain, and the fade of a stolen voice: short enough to keep
// the note's attack, long enough to leave no click.
constexpr double kVelocityGlideSeconds = 0.005;
constexpr double kStealFadeSeconds = 0.004;

// The inharmonic partial ratios of the metallic drum models, before the detune scaling.
constexpr std::array<float, kDrumPartials> kPartialOffsets{0.0f, 0.4471f, 0.617f, 0.9265f, 1.5028f, 1.6637f};
} // namespace

std::uint32_t voiceSeed(int note, std::uint32_t serial)
{
    const std::uint32_t s =
        (static_cast<std::uint32_t>(note) * 40503u) ^ (serial * 2654435761u) ^ 2654435769u;
    // Xorshift maps 0 to 0 for ever, so a zero seed would make every draw 0.
    return s == 0 ? 1u : s;
}

int chooseWeightedSlot(const SampleSlots& samples, const float* weights, float r)
{
    float sum = 0.0f;
    int last = -1;
    for (int slot = 0; slot < 4; ++slot)
    {
        // Written as a negated comparison so that a NaN weight is skipped too. With weights 0.5,
        // 0, 0.3, 0.2 and r = 0.6, the sum goes 0.5, then 0.8 at slot 2, which wins; if slot 2 is
        // empty, slot 3 wins at 0.7.
        if (samples[static_cast<size_t>(slot)] == nullptr || !(weights[slot] > 0.0f))
            continue;
        sum += weights[slot];
        last = slot;
        if (r <= sum)
            return slot;
    }
    return last;
}

void fillGrainWindow(float* window)
{
    // Dividing by the full size puts the peak of 1 at entry 512 and the return to 0 at entry 1024,
    // the index that an age equal to the grain's length maps to.
    for (int i = 0; i < kGrainWindowSize; ++i)
        window[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / kGrainWindowSize));
    window[kGrainWindowSize] = 0.0f;
}

void setTonalEnvelopes(FusionVoice& voice, const SynthParams& params)
{
    voice.ampEnv.setParameters(params.attack, params.decay, params.sustain, params.release);
    // The added millisecond keeps this attack above zero when the attack knob is at 0.
    voice.modEnv.setParameters(params.attack * 0.5f + 0.001f, params.decay, params.sustain * 0.5f,
                               params.release);
}

// A re-trigger keeps the oscillator phases, grains, filter memory and envelope levels, since
// resetting them under a sounding note would make a jump. Detune, pan and the random seed are
// renewed either way.
void startTonalVoice(FusionVoice& voice, int note, int velocityByte, bool fresh, std::uint32_t serial,
                     const SynthParams& params, double sampleRate)
{
    voice.active = true;
    voice.released = false;
    voice.sustained = false;
    voice.drumType = -1;
    voice.note = note;
    voice.velocity = static_cast<float>(velocityByte) / 127.0f;
    // A voice still sounding glides from the gain it had; a fresh one starts at its velocity's.
    voice.velocityGlideLeft = fresh ? 0 : static_cast<int>(kVelocityGlideSeconds * sampleRate);
    voice.serial = serial;
    voice.rng = voiceSeed(note, serial);
    voice.incrementPitch = std::numeric_limits<double>::quiet_NaN(); // new detune and unison count

    const int u = params.unison;
    const int count = u < 2 ? 1 : std::min(u, kMaxUnison);
    voice.unisonCount = count;
    for (int i = 0; i < count; ++i)
    {
        // Spreads the oscillators evenly from -1 to 1, so three get -1, 0 and 1. A single one is
        // set to 0 separately, as count - 1 would be a zero divisor.
        const float spread =
            u < 2 ? 0.0f : 2.0f * static_cast<float>(i) / static_cast<float>(count - 1) - 1.0f;
        const float r = nextRandom(voice.rng);
        // The spread reaches 50 cents at full detune, plus up to 1.5 cents of random offset. At
        // detune 0.2 the outer oscillators sit near -10 and +10 cents, each within 0.3 of that.
        voice.detuneCents[static_cast<size_t>(i)] =
            spread * params.detune * 50.0f + (r - 0.5f) * 3.0f * params.detune;
        panGains(spread * params.width, voice.gainL[static_cast<size_t>(i)],
                 voice.gainR[static_cast<size_t>(i)]);
        // One oscillator starts at phase 0 for a repeatable attack, while several start at random
        // points so they don't add up in step. A draw stays below 1, so the product fits in 32
        // bits.
        if (fresh)
            voice.phase[static_cast<size_t>(i)] =
                u < 2 ? 0u : static_cast<std::uint32_t>(nextRandom(voice.rng) * 4294967296.0);
    }

    if (fresh)
    {
        voice.subPhase = 0.0;
        for (auto& grain : voice.grains)
            grain.active = false;
        voice.grainCountdown = 0.0;
        voice.ampEnv.setSampleRate(sampleRate);
        voice.modEnv.setSampleRate(sampleRate);
        voice.ampEnv.reset();
        voice.modEnv.reset();
        voice.filterState = {};
        voice.drive = DriveStage{};
    }

    setTonalEnvelopes(voice, params);
    voice.ampEnv.noteOn();
    voice.modEnv.noteOn();
    voice.filterCountdown = 0;
    voice.filterExponent = std::numeric_limits<float>::quiet_NaN(); // a drum may have left other coefficients
}

void startDrumVoice(FusionVoice& voice, int note, int velocityByte, std::uint32_t serial,
                    const SynthParams& params, const VoiceContext& context)
{
    const double sr = context.sampleRate;
    const int type = params.type;

    // Clears whatever the voice played before, so every field not set below has its default;
    // drumType in particular must be set after this.
    voice = FusionVoice{};
    voice.active = true;
    voice.released = true;
    voice.drumType = type;
    voice.note = note;
    voice.velocity = static_cast<float>(velocityByte) / 127.0f;
    voice.unisonCount = 1;
    voice.serial = serial;
    voice.rng = voiceSeed(note, serial);
    voice.drumClock = 0;
    voice.ampEnv.setSampleRate(sr);
    voice.modEnv.setSampleRate(sr);

    const double f = 440.0 * std::exp2((static_cast<double>(context.pitchBend) + note - 69.0) / 12.0);
    // Playback ratio relative to note 60: note 72 gives 2. The kick leaves q at 1, so its sample
    // layer keeps its own pitch on every key.
    const double k = std::exp2((note - 60.0) / 12.0);
    const float d = params.detune * 0.9f + 0.55f;
    for (size_t i = 0; i < kPartialOffsets.size(); ++i)
        voice.partialRatio[i] = 1.0f + d * kPartialOffsets[i];

    const double A = params.attack, D = params.decay, G = params.grainSize;
    const double E = params.envAmount, W = params.width;
    double pitchTime = 0.0, attackTime = 0.0005, holdTime = 0.0, decayTime = 0.0;
    double clickTime = 0.0, partialTime = 0.0, pan = 0.0, q = 1.0;

    switch (type)
    {
    case 8: // Kick
        voice.baseHz = f;
        voice.pitchDepth = static_cast<float>(4.2 * E + 0.8);
        pitchTime = std::clamp(A, 0.003, 0.15);
        // The top of the pitch sweep, not the resting pitch, has to choose the table level. At
        // full envelope amount the depth is 5 octaves, so a 65 Hz kick starts near 2093 Hz.
        voice.topHz = voice.baseHz * std::exp2(static_cast<double>(voice.pitchDepth));
        holdTime = 0.06 * D + 0.004;
        decayTime = 0.45 * D + 0.04;
        clickTime = 0.012 * G + 0.006;
        break;
    case 9: // Perc
        voice.baseHz = f;
        voice.pitchDepth = static_cast<float>(1.6 * E + 0.1);
        pitchTime = std::clamp(A, 0.002, 0.08);
        voice.partialRatio[1] = 1.3f * params.detune + 1.38f;
        voice.topHz = voice.baseHz * std::exp2(static_cast<double>(voice.pitchDepth)) * voice.partialRatio[1];
        decayTime = 0.22 * D + 0.015;
        clickTime = 0.03 * G + 0.008;
        partialTime = 0.08 * D + 0.008;
        // Spreads neighbouring keys over five fixed positions: note 60 lands at -0.3 of the width,
        // note 62 in the centre, note 64 at +0.3.
        pan = ((note % 5) - 2) * 0.15 * W;
        q = k;
        break;
    case 10: // Hi-Hat
        voice.baseHz = 1.5 * f;
        // Entry 5 has the largest offset, so it is the highest partial and sets the table level.
        voice.topHz = voice.baseHz * voice.partialRatio[5];
        decayTime = 0.45 * D + 0.05;
        pan = 0.25 * W;
        q = 2.0 * k;
        break;
    case 11: // Closed Hat
        voice.baseHz = 1.5 * f;
        voice.topHz = voice.baseHz * voice.partialRatio[5];
        decayTime = 0.07 * D + 0.008;
        pan = -0.2 * W;
        q = 2.0 * k;
        break;
    default: // Tops
        voice.baseHz = 1.25 * f;
        voice.topHz = voice.baseHz * voice.partialRatio[5];
        attackTime = std::clamp(A, 0.0004, 0.03);
        decayTime = 0.2 * D + 0.012;
        pan = (2.0 * nextRandom(voice.rng) - 1.0) * 0.8 * W;
        q = 1.5 * k;
        break;
    }

    // Times that a type leaves at 0 fall to the 0.1 ms floor in decayMultiplier, so those
    // envelopes die almost at once.
    voice.pitchDecay = decayMultiplier(pitchTime, sr);
    voice.ampDecay = decayMultiplier(decayTime, sr);
    voice.clickDecay = decayMultiplier(clickTime, sr);
    voice.partialDecay = decayMultiplier(partialTime, sr);
    voice.attackSamples = std::max(1, static_cast<int>(attackTime * sr));
    voice.holdSamples = static_cast<int>(holdTime * sr);
    voice.pitchEnvValue = voice.ampValue = voice.clickEnvValue = voice.partialEnvValue = voice.chokeGain =
        1.0f;

    for (auto& p : voice.partialPhase)
        p = static_cast<double>(nextRandom(voice.rng)) * 2048.0;
    // The first two partials of a kick or perc start at phase 0 so each hit begins alike. Their
    // random values are drawn first all the same, which keeps the later slot draw at the same
    // place in the sequence.
    if (type == 8 || type == 9)
        voice.partialPhase[0] = voice.partialPhase[1] = 0.0;

    panGains(static_cast<float>(pan), voice.gainL[0], voice.gainR[0]);

    if (context.anySample)
    {
        const int slot = chooseWeightedSlot(*context.samples, context.weights, nextRandom(voice.rng));
        if (slot >= 0)
        {
            const auto& sample = *(*context.samples)[static_cast<size_t>(slot)];
            voice.sampleSlot = slot;
            const double length = std::max(sample.regionEnd - sample.regionStart, 1);
            // The scan covers only the first 90% of the region, leaving audio to play even at scan
            // 1. A region from 1000 to 11000 at scan 0.5 starts at 5500.
            voice.samplePos = sample.regionStart + static_cast<double>(context.scanValue) * length * 0.9;
            voice.sampleStep = q * sample.sampleRate / sr;
        }
    }

    voice.mipLevel = chooseMipLevel(voice.topHz, sr);
}

// The voice stays active so that its release can sound; hardStopVoice is the one that silences it
// immediately.
void releaseVoice(FusionVoice& voice)
{
    voice.released = true;
    voice.sustained = false;
    voice.ampEnv.noteOff();
    voice.modEnv.noteOff();
}

void hardStopVoice(FusionVoice& voice)
{
    voice.active = false;
    voice.ampEnv.reset();
    voice.modEnv.reset();
}

// Copies the voice, so the caller may restart the original straight away. It must still be active,
// or the copy would count as a free slot. With no slot free, the fade with the fewest samples left
// is cut off.
void startFade(const FusionVoice& voice, FadingVoice* slots, int numSlots, double sampleRate)
{
    FadingVoice* slot = &slots[0];
    for (int i = 0; i < numSlots; ++i)
    {
        if (!slots[i].voice.active)
        {
            slot = &slots[i];
            break;
        }
        if (slots[i].remaining < slot->remaining)
            slot = &slots[i];
    }
    slot->voice = voice;
    // At least one sample, because renderFadingVoice divides by the length.
    slot->length = slot->remaining = std::max(1, static_cast<int>(kStealFadeSeconds * sampleRate));
}

void renderFadingVoice(FadingVoice& fading, const VoiceContext& context, float* left, float* right,
                       int startSample, int numSamples, const SynthParams& params)
{
    constexpr int kMaxBlock = 64;
    const int n = std::min(numSamples, kMaxBlock);
    if (n <= 0)
        return;
    // renderVoice adds at full level, so the voice goes into scratch buffers first and is scaled
    // on its way to the output.
    float voiceL[kMaxBlock] = {}, voiceR[kMaxBlock] = {};
    renderVoice(fading.voice, context, voiceL, voiceR, 0, n, params);
    const float step = 1.0f / static_cast<float>(fading.length);
    // Picks the ramp up where the last sub-block left it: with a length of 176, the second block
    // of 64 starts from 112/176, about 0.64. The gain steps down before use, so the last sample of
    // the fade is at 0.
    float gain = static_cast<float>(fading.remaining) * step;
    for (int j = 0; j < n; ++j)
    {
        gain = std::max(gain - step, 0.0f);
        left[startSample + j] += voiceL[j] * gain;
        right[startSample + j] += voiceR[j] * gain;
    }
    fading.remaining -= n;
    if (fading.remaining <= 0)
        fading.voice.active = false;
}

void computeFilterCoeffs(FusionVoice& voice, float cutoffHz, float k, double sampleRate)
{
    // The tangent below grows without bound towards half the sample rate; stopping at 0.45 of the
    // rate holds g to about 6.3.
    const float top = static_cast<float>(0.45 * sampleRate);
    // A cutoff that is not a number counts as the lowest.
    const float fc = !(cutoffHz > 20.0f) ? 20.0f : (cutoffHz > top ? top : cutoffHz);
    const float g = std::tan(juce::MathConstants<float>::pi * fc / static_cast<float>(sampleRate));
    // Coefficients of a trapezoidal state-variable filter, where k is the damping and a smaller k
    // resonates more. At a quarter of the sample rate g is 1, so k = 1 makes all three 1/3.
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    voice.filterCoeffs = {a1, a2, g * a2};
}
} // namespace hx
