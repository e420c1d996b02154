// The envelope's block render, and its ramps stepped by a caller up to a stage change with the render
// finishing the block, give exactly the values of its sample-by-sample step, through every stage change,
// a release, a parameter change mid-note and zero times.

#include "VoiceEnvelope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
struct EnvelopeCase
{
    const char* name;
    float attack, decay, sustain, release;
    int noteOffAt; // sample of the note-off
    int changeAt;  // sample from which the second parameter set applies (-1: never)
    float attack2, decay2, sustain2, release2;
};

// A block as a voice steps it: the ramp up to the first sample that ends its stage, then the render.
void renderThroughRamp(hx::VoiceEnvelope& env, float* out, int n)
{
    int j = 0;
    hx::VoiceEnvelope::Ramp ramp;
    if (env.ramp(ramp))
    {
        for (; j < n; ++j)
        {
            const float next = ramp.level + ramp.step;
            if (ramp.ends(next))
                break;
            ramp.level = out[j] = next;
        }
        env.keepRamp(ramp);
    }
    env.render(out + j, n - j);
}

// The envelopes through the same events; two render in uneven blocks (1 to 64, crossing every stage
// change at a different place), one of them through its ramps, the other steps one sample at a time.
void expectSameAsStepping(const EnvelopeCase& c)
{
    SCOPED_TRACE(c.name);
    hx::VoiceEnvelope stepped, blocked, ramped;
    for (auto* env : {&stepped, &blocked, &ramped})
    {
        env->setSampleRate(1000.0);
        env->setParameters(c.attack, c.decay, c.sustain, c.release);
        env->noteOn();
    }
    constexpr int kTotal = 3000;
    static constexpr int kBlocks[] = {1, 64, 7, 33, 2, 64, 64, 13, 5, 48, 64, 3, 61};
    std::vector<float> a, b, viaRamps;
    int now = 0, k = 0;
    bool released = false;
    while (now < kTotal)
    {
        // Events land on block starts, as the engine applies them.
        if (!released && now >= c.noteOffAt)
        {
            stepped.noteOff();
            blocked.noteOff();
            ramped.noteOff();
            released = true;
        }
        if (c.changeAt >= 0 && now >= c.changeAt)
        {
            stepped.setParameters(c.attack2, c.decay2, c.sustain2, c.release2);
            blocked.setParameters(c.attack2, c.decay2, c.sustain2, c.release2);
            ramped.setParameters(c.attack2, c.decay2, c.sustain2, c.release2);
        }
        const int n = std::min(kBlocks[k++ % std::size(kBlocks)], kTotal - now);
        for (int j = 0; j < n; ++j)
            a.push_back(stepped.next());
        float block[64];
        blocked.render(block, n);
        b.insert(b.end(), block, block + n);
        renderThroughRamp(ramped, block, n);
        viaRamps.insert(viaRamps.end(), block, block + n);
        ASSERT_EQ(static_cast<int>(stepped.getStage()), static_cast<int>(blocked.getStage())) << "at " << now;
        ASSERT_EQ(static_cast<int>(stepped.getStage()), static_cast<int>(ramped.getStage())) << "at " << now;
        now += n;
    }
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), viaRamps.size());
    EXPECT_FALSE(stepped.isActive()) << "the case should end in silence";
    for (const auto* rendered : {&b, &viaRamps})
    {
        EXPECT_EQ(std::memcmp(a.data(), rendered->data(), a.size() * sizeof(float)), 0);
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != (*rendered)[i])
            {
                ADD_FAILURE() << "first difference at sample " << i << ": " << a[i] << " vs "
                              << (*rendered)[i];
                break;
            }
    }
}
} // namespace

TEST(VoiceEnvelope, BlockRenderMatchesSteppingThroughEveryStage)
{
    const EnvelopeCase cases[] = {
        {"attack decay sustain release", 0.2f, 0.3f, 0.5f, 0.4f, 1200, -1, 0, 0, 0, 0},
        {"released in the attack", 0.8f, 0.3f, 0.5f, 0.4f, 300, -1, 0, 0, 0, 0},
        {"released in the decay, no sustain", 0.01f, 2.0f, 0.0f, 0.5f, 400, -1, 0, 0, 0, 0},
        {"zero attack and decay", 0.0f, 0.0f, 0.7f, 0.1f, 900, -1, 0, 0, 0, 0},
        {"zero attack, decay to silence", 0.0f, 0.2f, 0.0f, 0.3f, 2000, -1, 0, 0, 0, 0},
        {"zero release cuts at once", 0.05f, 0.05f, 0.6f, 0.0f, 700, -1, 0, 0, 0, 0},
        {"full sustain skips the decay", 0.1f, 0.3f, 1.0f, 0.2f, 1500, -1, 0, 0, 0, 0},
        {"knobs move during the decay", 0.05f, 1.5f, 0.2f, 0.5f, 2200, 600, 0.05f, 0.1f, 0.6f, 0.5f},
        {"knobs move during the release", 0.05f, 0.1f, 0.8f, 1.0f, 500, 800, 0.05f, 0.1f, 0.3f, 0.2f},
        {"release set to zero while releasing", 0.05f, 0.1f, 0.8f, 1.0f, 500, 800, 0.05f, 0.1f, 0.8f, 0.0f},
    };
    for (const auto& c : cases)
        expectSameAsStepping(c);
}
