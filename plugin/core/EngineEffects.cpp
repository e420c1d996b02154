#include "EngineEffects.h"

#include "Params.h"
#include "Styles.h"

#include <algorithm>
#include <cmath>

namespace hx
{
void StepGate::prepare(double sampleRate)
{
    coeff = static_cast<float>(1.0 - std::exp(-1.0 / (0.003 * sampleRate)));
    gain = 1.0f;
}

void StepGate::process(float* left, float* right, int numSamples, double beat, double beatsPerSample,
                       float amount, std::uint16_t pattern)
{
    if (amount < 0.001f && std::abs(gain - 1.0f) < 0.0001f)
    {
        gain = 1.0f;
        return;
    }
    const float dipped = 1.0f - 0.7f * amount; // the last 30 % of a playing step
    const float closed = 1.0f - amount;        // a step that is off
    for (int j = 0; j < numSamples; ++j)
    {
        const double q = (beat + j * beatsPerSample) * 4.0;
        const double whole = std::floor(q);
        const auto step = static_cast<int>(static_cast<std::int64_t>(whole) & 15); // also right below 0
        float target = closed;
        if ((pattern >> step) & 1u)
            target = (q - whole) < 0.7 ? 1.0f : dipped;
        gain += (target - gain) * coeff;
        left[j] *= gain;
        right[j] *= gain;
    }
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
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];
        outL = l - inL + pole * outL;
        outR = r - inR + pole * outR;
        inL = l;
        inR = r;
        left[i] = outL;
        right[i] = outR;
    }
}

void Crusher::process(float* left, float* right, int numSamples, float amount)
{
    if (amount < 0.001f)
        return;
    const float levels = std::exp2(15.0f - 11.5f * amount);
    const float hold = 1.0f / (15.0f * amount * amount + 1.0f);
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

void PingPongEcho::process(float* left, float* right, int numSamples, double bpm, double sampleRate,
                           float echo, float space, bool percussion)
{
    const int length = static_cast<int>(lineL.size());
    if (length < 2)
        return;
    const int delay = delaySamples(bpm, sampleRate, length);
    const float feedback = std::min(0.45f * echo + 0.25f * space + 0.3f, 0.88f);
    const float wet = wetLevel(echo, space, percussion);
    float* const dl = lineL.data();
    float* const dr = lineR.data();
    for (int i = 0; i < numSamples; ++i)
    {
        int read = writeIndex - delay;
        if (read < 0)
            read += length;
        const float tl = dl[read], tr = dr[read];
        tone += (tr - tone) * 0.35f;
        dl[writeIndex] = (left[i] + right[i]) * 0.5f + tone * feedback;
        dr[writeIndex] = feedback * tl;
        left[i] += tl * wet;
        right[i] += tr * wet;
        if (++writeIndex == length)
            writeIndex = 0;
    }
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
