#pragma once
// Attack-decay-sustain-release envelope of a tonal voice. Behaves like juce::ADSR, with one difference:
// re-setting the parameters while the release runs keeps the release going from the level it started
// at, instead of recomputing its rate from the sustain level (which cut a note released during its
// decay to silence at once when the sustain is 0).

namespace hx
{
class VoiceEnvelope
{
public:
    enum class Stage
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    VoiceEnvelope() { recalculateRates(); }

    void setSampleRate(double newSampleRate) { sampleRate = newSampleRate; }

    void setParameters(float attackSeconds, float decaySeconds, float sustainLevel, float releaseSeconds)
    {
        attackTime = attackSeconds;
        decayTime = decaySeconds;
        sustain = sustainLevel;
        releaseTime = releaseSeconds;
        recalculateRates();
    }

    void reset()
    {
        level = 0.0f;
        stage = Stage::idle;
    }

    void noteOn()
    {
        if (attackRate > 0.0f)
        {
            stage = Stage::attack;
        }
        else if (decayRate > 0.0f)
        {
            level = 1.0f;
            stage = Stage::decay;
        }
        else
        {
            level = sustain;
            stage = Stage::sustain;
        }
    }

    void noteOff()
    {
        if (stage == Stage::idle)
            return;
        if (releaseTime > 0.0f)
        {
            releaseStart = level;
            releaseRate = releaseRateFor(releaseStart);
            stage = Stage::release;
        }
        else
        {
            reset();
        }
    }

    float next()
    {
        switch (stage)
        {
        case Stage::idle:
            return 0.0f;
        case Stage::attack:
            level += attackRate;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = decayRate > 0.0f ? Stage::decay : Stage::sustain;
            }
            break;
        case Stage::decay:
            level -= decayRate;
            if (level <= sustain)
            {
                level = sustain;
                stage = Stage::sustain;
            }
            break;
        case Stage::sustain:
            level = sustain;
            break;
        case Stage::release:
            level -= releaseRate;
            if (level <= 0.0f)
                reset();
            break;
        }
        return level;
    }

    // n successive values of next(), a stage at a time. The level and stage are worked on in locals:
    // `out` could alias the members, which would put each sample's step through memory.
    void render(float* out, int n)
    {
        float value = level;
        Stage current = stage;
        int j = 0;
        while (j < n)
        {
            switch (current)
            {
            case Stage::idle:
                for (; j < n; ++j)
                    out[j] = 0.0f;
                break;
            case Stage::attack:
            {
                const float step = attackRate;
                while (j < n)
                {
                    value += step;
                    if (value >= 1.0f)
                    {
                        value = 1.0f;
                        current = decayRate > 0.0f ? Stage::decay : Stage::sustain;
                        out[j++] = value;
                        break;
                    }
                    out[j++] = value;
                }
                break;
            }
            case Stage::decay:
            {
                const float step = decayRate, floor = sustain;
                while (j < n)
                {
                    value -= step;
                    if (value <= floor)
                    {
                        value = floor;
                        current = Stage::sustain;
                        out[j++] = value;
                        break;
                    }
                    out[j++] = value;
                }
                break;
            }
            case Stage::sustain:
                value = sustain;
                for (; j < n; ++j)
                    out[j] = value;
                break;
            case Stage::release:
            {
                const float step = releaseRate;
                while (j < n)
                {
                    value -= step;
                    if (value <= 0.0f)
                    {
                        value = 0.0f; // as reset()
                        current = Stage::idle;
                        out[j++] = value;
                        break;
                    }
                    out[j++] = value;
                }
                break;
            }
            }
        }
        level = value;
        stage = current;
    }

    // The attack, decay or release as a straight ramp, so a caller can step several envelopes in one loop
    // (their serial chains then overlap): each sample the level becomes level + step (a falling stage's
    // step is the negated rate, the same subtraction), until the first level that ends the stage. False
    // for the stages that hold their level (sustain, idle).
    struct Ramp
    {
        float level, step, end;
        bool rising;
        bool ends(float next) const { return rising ? next >= end : next <= end; }
    };
    bool ramp(Ramp& r) const
    {
        switch (stage)
        {
        case Stage::attack:
            r = {level, attackRate, 1.0f, true};
            return true;
        case Stage::decay:
            r = {level, -decayRate, sustain, false};
            return true;
        case Stage::release:
            r = {level, -releaseRate, 0.0f, false};
            return true;
        case Stage::sustain:
        case Stage::idle:
            break;
        }
        return false;
    }
    // Takes the level of a ramp stepped only through samples that did not end its stage.
    void keepRamp(const Ramp& r) { level = r.level; }

    bool isActive() const { return stage != Stage::idle; }
    Stage getStage() const { return stage; }
    float getLevel() const { return level; }

private:
    static float rate(float distance, float seconds, double sr)
    {
        return seconds > 0.0f ? static_cast<float>(distance / (seconds * sr)) : -1.0f;
    }

    float releaseRateFor(float from) const { return static_cast<float>(from / (releaseTime * sampleRate)); }

    void recalculateRates()
    {
        attackRate = rate(1.0f, attackTime, sampleRate);
        decayRate = rate(1.0f - sustain, decayTime, sampleRate);
        releaseRate = stage == Stage::release ? (releaseTime > 0.0f ? releaseRateFor(releaseStart) : -1.0f)
                                              : rate(sustain, releaseTime, sampleRate);

        if (stage == Stage::attack && attackRate <= 0.0f)
            stage = decayRate > 0.0f ? Stage::decay : Stage::sustain;
        else if (stage == Stage::decay && (decayRate <= 0.0f || level <= sustain))
            stage = Stage::sustain;
        else if (stage == Stage::release && releaseRate <= 0.0f)
            reset();
    }

    Stage stage = Stage::idle;
    double sampleRate = 44100.0;
    float attackTime = 0.1f, decayTime = 0.1f, sustain = 1.0f, releaseTime = 0.1f;
    float level = 0.0f, attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f;
    float releaseStart = 0.0f;
};
} // namespace hx
