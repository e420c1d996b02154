// The gate's and crusher's forms for a silent buffer must leave the same bits as their full forms on +0:
// the buffer itself and every state field, over many blocks, from settled and gliding gains, nothing or
// something held, and amounts outside 0..1 (where the full form has to run).

#include "EngineEffects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Compares the stored bits, since == would take +0 and -0 as equal.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

struct GateCase
{
    const char* name;
    // Written straight into the gain after prepare, so the first block starts from exactly this
    // value.
    float startGain;
    float amount;
    std::uint16_t pattern;
};

const GateCase kGateCases[] = {
    {"settled, gate on", 1.0f, 0.5f, 0xB6DB},
    {"gliding up, gate off", 0.3f, 0.0f, 0xFFFF},
    {"full depth, closed steps", 1.0f, 1.0f, 0x0101},
    {"from +0", 0.0f, 1.0f, 0x0000},
    {"from -0", -0.0f, 0.7f, 0x00FF},
    {"negative gain, deeper than full", -0.2f, 1.5f, 0x0F0F},
    {"negative gain left from deeper, now within", -0.2f, 0.5f, 0xF0F0},
    {"deeper than full from settled", 1.0f, 1.3f, 0x1234},
    {"negative amount", 0.8f, -0.4f, 0xAAAA},
};

TEST(EngineEffectsSilence, GateOnSilenceMatchesTheFullForm)
{
    for (const auto& c : kGateCases)
    {
        SCOPED_TRACE(c.name);
        hx::StepGate full, silent;
        full.prepare(48000.0);
        silent.prepare(48000.0);
        full.gain = silent.gain = c.startGain;
        // The run starts at beat 3.71 and moves about 0.0000524 beats per sample, roughly half a
        // beat over 300 blocks, so it passes beat 4.
        double beat = 3.71;
        const double bps = 151.0 / 60.0 / 48000.0;
        for (int block = 0; block < 300; ++block)
        {
            // 37 and 64 share no factor, so the lengths run 1, 38, 11, 48 and so on through all of
            // 1 to 64 before repeating.
            const int n = 1 + (block * 37) % 64;
            // One vector holds the left channel and then the right, so a single memcmp covers
            // both.
            std::vector<float> a(2 * static_cast<size_t>(n), 0.0f), b(a);
            full.process(a.data(), a.data() + n, n, beat, bps, c.amount, c.pattern);
            silent.processSilence(b.data(), b.data() + n, n, beat, bps, c.amount, c.pattern);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof(float) * a.size()), 0) << "block " << block;
            // State carries over into the next block, so checking it here names the block where
            // the two forms first part.
            ASSERT_TRUE(sameBits(full.gain, silent.gain)) << "block " << block;
            beat += n * bps;
        }
    }
}

struct CrusherCase
{
    const char* name;
    // hold goes to the left side as it is and to the right side negated.
    float phase, hold;
    float amount;
};

const CrusherCase kCrusherCases[] = {
    {"nothing held", 0.3f, 0.0f, 0.25f},         {"-0 held", 0.9f, -0.0f, 0.6f},
    {"a value held", 0.1f, 0.37f, 0.25f},        {"full depth", 0.0f, 0.0f, 1.0f},
    {"shallow, long holds", 0.5f, 0.0f, 0.002f}, {"off", 0.5f, 0.2f, 0.0f},
    {"deeper than full", 0.2f, 0.0f, 20.0f},
};

TEST(EngineEffectsSilence, CrusherOnSilenceMatchesTheFullForm)
{
    for (const auto& c : kCrusherCases)
    {
        SCOPED_TRACE(c.name);
        hx::Crusher full, silent;
        full.phase = silent.phase = c.phase;
        full.holdL = silent.holdL = c.hold;
        // Negating +0 gives -0, so the cases with a zero hold start with one sign of zero on each
        // side.
        full.holdR = silent.holdR = -c.hold;
        for (int block = 0; block < 300; ++block)
        {
            // 53 and 512 share no factor, so the lengths (1, 54, 107, ...) are all different over
            // these 300 blocks.
            const int n = 1 + (block * 53) % 512;
            std::vector<float> a(2 * static_cast<size_t>(n), 0.0f), b(a);
            full.process(a.data(), a.data() + n, n, c.amount);
            silent.processSilence(b.data(), b.data() + n, n, c.amount);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof(float) * a.size()), 0) << "block " << block;
            // The phase must match to the bit even where the output is all zeros, or a later block
            // could take a new sample at a different moment.
            ASSERT_TRUE(sameBits(full.phase, silent.phase)) << "block " << block;
            ASSERT_TRUE(sameBits(full.holdL, silent.holdL)) << "block " << block;
            ASSERT_TRUE(sameBits(full.holdR, silent.holdR)) << "block " << block;
        }
    }
}
} // namespace
