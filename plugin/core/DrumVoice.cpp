// Rendering of a drum hit: a pitch-swept body (kick, perc) or six inharmonic partials (hats, tops)
// from the wavetable, noise, the raw-sample layer, a type-specific filter, the attack-hold-decay
// envelope and the choke fade.

#include "FilterStep.h"
#include "FusionVoice.h"
#include "TablePhase.h"
#include "TableRead.h"

#include <algorithm>
#include <cmath>

namespace hx
{
namespace
{
// The most samples one call renders; a caller has to pass a longer block in pieces.
constexpr int kMaxBlock = 64;

// The cutoff in Hz before modulation. Tone 0 to 1 takes the kick from 60 to 60 * 2^7 = 7680. Only
// the tops follow the note, doubling every 24 semitones.
float baseCutoffFor(int type, const SynthParams& params, int note)
{
    switch (type)
    {
    case kTops:
        return static_cast<float>(1200.0 * std::exp2(2.8 * params.tone) * std::exp2((note - 60) / 24.0));
    case kPerc:
        return static_cast<float>(150.0 * std::exp2(6.5 * params.tone));
    case kKick:
        return static_cast<float>(60.0 * std::exp2(7.0 * params.tone));
    default:
        return static_cast<float>(2000.0 * std::exp2(2.5 * params.tone));
    }
}
} // namespace

// Adds the hit to left and right, keeping what is already there. Phases, envelopes, filter and
// drive state live in the voice, so consecutive calls continue the same hit without a seam. The
// signal stays mono until the pan gains at the end.
void renderDrumVoice(FusionVoice& voice, const VoiceContext& context, float* left, float* right,
                     int startSample, int numSamples, const SynthParams& params)
{
    const int n = std::min(numSamples, kMaxBlock);
    if (n <= 0)
        return;
    const double sr = context.sampleRate;
    const int type = voice.drumType;
    const bool swept = type == kKick || type == kPerc;

    // With no sample loaded, texture counts as 0, so the noise and partials below keep their full
    // weight instead of making room for a silent layer.
    const float t = context.anySample ? params.texture : 0.0f;
    const float drive = 1.0f + 9.0f * params.drive;
    // Takes back part of the drive's level: at drive 1 the gain is 10 and this factor about 0.25.
    const float compensation = 1.0f / std::pow(drive, 0.6f);
    // The filter's damping, from 2 without resonance down to 0.1 at full resonance; it stays above
    // 0.
    const float k = 2.0f - 1.9f * params.resonance;
    // Per-sample factor of a fade with a 3 ms time constant; a choked hit falls below the 0.0001
    // limit after about 28 ms.
    const float chokeMultiplier = static_cast<float>(std::exp(-1.0 / (0.003 * sr)));
    const float baseCutoff = baseCutoffFor(type, params, voice.note);
    const float cutoffScale = std::exp2(0.5f * context.motionLfo + 0.6f * voice.velocity) * baseCutoff;
    const int level = std::clamp(voice.mipLevel, 0, kMipLevels - 1);
    const auto& read = context.tables->reads[static_cast<size_t>(level)];
    const float* startTable = read.start;
    const float* endTable = read.end;
    const float x0 = read.x0, dx = read.x1 - read.x0;
    // Table positions per sample for each Hz, with 2048 positions to a cycle: 440 Hz at 48000
    // advances by about 18.8.
    const double J = 2048.0 / sr;
    const double F = voice.baseHz;
    const float sub = params.sub;
    const float envAmount = params.envAmount;
    const float velocityGain = 0.85f * voice.velocity + 0.15f;

    const float* sampleAudio = nullptr;
    int sampleLength = 0;
    if (voice.sampleSlot >= 0)
    {
        if (const auto& sample = (*context.samples)[static_cast<size_t>(voice.sampleSlot)])
        {
            sampleAudio = sample->audio.data();
            sampleLength = static_cast<int>(sample->audio.size());
        }
    }

    float ic1 = voice.filterState[0], ic2 = voice.filterState[2];
    DriveStage driveStage = voice.drive; // a local, so the output writes cannot alias it
    float* outL = left + startSample;
    float* outR = right + startSample;
    const float panL = voice.gainL[0], panR = voice.gainR[0];

    for (int j = 0; j < n; ++j)
    {
        // Counting from j + 1 makes the crossfade arrive at read.x1 on the last sample.
        const float weight = x0 + static_cast<float>(j + 1) / static_cast<float>(n) * dx;

        float u = 0.0f;
        if (voice.sampleSlot >= 0)
        {
            // The + 1 keeps a following sample available for the interpolation: with 100 samples,
            // position 98.9 is still read and 99.0 ends the layer.
            if (sampleAudio != nullptr && static_cast<int>(voice.samplePos) + 1 < sampleLength)
            {
                u = readLinear(sampleAudio, voice.samplePos);
                voice.samplePos += voice.sampleStep;
            }
            else
            {
                voice.sampleSlot = -1; // the layer has run out and stays silent
            }
        }
        u *= t;

        const float w = 2.0f * nextRandom(voice.rng) - 1.0f;

        float l = 0.0f;
        if (swept)
        {
            voice.pitchEnvValue *= voice.pitchDecay;
            // The depth is in octaves: depth 2 with the envelope at 0.5 doubles the frequency.
            const double P = std::exp2(voice.pitchDepth * voice.pitchEnvValue);
            const float body = readCrossfaded(startTable, endTable, voice.partialPhase[0], weight);
            if (type == kKick)
            {
                const float sine = std::sin(
                    static_cast<float>(juce::MathConstants<double>::twoPi * voice.partialPhase[0] / 2048.0));
                // Sub trades table for sine: the sine rises from 0.35 to 1 while the table body
                // falls from 1.4 to 0.56. Both read the same phase, so they stay locked together
                // through the sweep.
                l = (1.6f * u + 0.25f * w * (0.3f + t)) * voice.clickEnvValue + (0.35f + 0.65f * sub) * sine +
                    1.4f * (1.0f - 0.6f * sub) * body;
            }
            else
            {
                // The second partial advances before it is read, so its old position is kept; the
                // first is read above and advanced after the branches.
                const double before = voice.partialPhase[1];
                voice.partialPhase[1] += P * F * voice.partialRatio[1] * J;
                wrapTablePhase(voice.partialPhase[1]);
                voice.partialEnvValue *= voice.partialDecay;
                const float body2 = readCrossfaded(startTable, endTable, before, weight);
                l = ((1.0f - t) * w + 1.8f * u) * 0.9f * voice.clickEnvValue + 1.2f * body +
                    0.7f * body2 * voice.partialEnvValue;
            }
            voice.partialPhase[0] += P * F * J;
            wrapTablePhase(voice.partialPhase[0]);
            voice.clickEnvValue *= voice.clickDecay;
        }
        else
        {
            float sum = 0.0f;
            for (int i = 0; i < kDrumPartials; ++i)
            {
                auto& phase = voice.partialPhase[static_cast<size_t>(i)];
                sum += readCrossfaded(startTable, endTable, phase, weight);
                phase += voice.partialRatio[static_cast<size_t>(i)] * F * J;
                wrapTablePhase(phase);
            }
            if (type == kTops)
                l = w * (0.9f - 0.5f * t) + 2.0f * u + 0.21f * sum;
            else
                l = 1.6f * u + 0.35f * (1.1f - 0.4f * t) * sum + 0.55f * w;
        }

        // Coefficients are renewed every eighth sample: the count goes from 8 down to 1, then
        // restarts. It lives in the voice, so the spacing holds across blocks of any length.
        if (voice.filterCountdown < 2)
        {
            voice.filterCountdown = 8;
            float fc = cutoffScale;
            // At full amount the sweep opens the filter by up to four octaves, 16 times the
            // cutoff, while the pitch envelope is at 1.
            if (swept)
                fc *= std::exp2(4.0f * envAmount * voice.pitchEnvValue);
            computeFilterCoeffs(voice, fc, k, sr);
        }
        else
        {
            --voice.filterCountdown;
        }
        const float a1 = voice.filterCoeffs[0], a2 = voice.filterCoeffs[1], a3 = voice.filterCoeffs[2];

        const float x = driveStage.processMono(l * drive) * compensation;
        const auto [band, low] = filterStep(x, a1, a2, a3, ic1, ic2);

        // Kick and perc take the low-pass output, tops the band-pass, and the hats the high-pass,
        // which is what remains of the input after the other two are removed.
        float o;
        if (swept)
            o = low;
        else if (type == kTops)
            o = band * (k + 1.0f);
        else
            o = x - k * band - low;

        const std::int64_t c = voice.drumClock;
        float a;
        // An attack of 4 samples gives 0.25, 0.5, 0.75 and 1. With 0 samples this branch is
        // skipped, and so is its division.
        if (c < voice.attackSamples)
        {
            a = static_cast<float>(c + 1) / static_cast<float>(voice.attackSamples);
        }
        else if (c < static_cast<std::int64_t>(voice.attackSamples) + voice.holdSamples)
        {
            a = 1.0f;
        }
        else
        {
            voice.ampValue *= voice.ampDecay;
            a = voice.ampValue;
        }
        // The choke multiplies whatever the envelope gives, so it can fade a hit during attack or
        // hold as well.
        if (voice.choked)
        {
            voice.chokeGain *= chokeMultiplier;
            a *= voice.chokeGain;
        }
        ++voice.drumClock;

        const float out = o * a * velocityGain;
        outL[j] += out * panL;
        outR[j] += out * panR;
    }
    voice.filterState[0] = ic1;
    voice.filterState[2] = ic2;
    voice.drive = driveStage;

    // The amplitude only starts to fall after the hold, so it is tested once at least one decay
    // step has run. The choke gain can end the voice at any stage.
    const bool decaying =
        voice.drumClock > static_cast<std::int64_t>(voice.attackSamples) + voice.holdSamples;
    if ((decaying && voice.ampValue < 0.0001f) || voice.chokeGain < 0.0001f)
        voice.active = false;
}
} // namespace hx
