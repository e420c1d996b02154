// The tonal voice's shortcuts must not change what it plays: it reads one table only where both buffers
// of its level hold the same bits, and its grain window entry is the exact quotient.

#include "FusionEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace nztest;

hx::SampleSlots fourTones()
{
    return {makeToneSample(110.0, 48000.0, 0.4, 0.0f), makeToneSample(146.8, 48000.0, 0.3, 0.9f),
            makeToneSample(220.0, 48000.0, 0.6, 0.4f), makeToneSample(82.4, 48000.0, 0.25, 0.2f)};
}
} // namespace

// Whenever the flag lets a voice read one table, both buffers of the level hold the same bits; with a
// still blend it does fire, and while motion moves the blend it does not.
TEST(TonalVoice, OneTableReadOnlyWhereBothBuffersAreTheSame)
{
    for (const float movement : {0.0f, 1.0f})
    {
        SCOPED_TRACE(movement);
        Player player(48000.0, 64);
        player.engine.samples = fourTones();
        player.params = plainPatch();
        player.params.movement = movement;
        player.params.rate = 6;
        player.noteOn(0, 57);
        player.noteOff(64 * 150, 57);
        player.noteOn(64 * 200 + 9, 57); // back after a rest: both buffers refilled
        const int level = hx::chooseMipLevel(220.0, 48000.0);
        const auto& tables = player.engine.wavetables();
        int same = 0;
        for (int sub = 0; sub < 300; ++sub)
        {
            player.run(64);
            if (!tables.sameTables[static_cast<size_t>(level)] || player.engine.activeVoiceCount() == 0)
                continue;
            ++same;
            ASSERT_EQ(
                std::memcmp(tables.newest(level), tables.previous(level), sizeof(float) * hx::kTableLength),
                0)
                << "sub-block " << sub;
        }
        if (movement == 0.0f)
            EXPECT_GT(same, 200);
        else
            EXPECT_LT(same, 10);
    }
}

// The grain window's entry is the exact whole quotient age * 1024 / length, also where it is a whole
// number (the product rounded just below it would read the entry before).
TEST(TonalVoice, GrainWindowIndexIsTheExactQuotient)
{
    const auto exact = [](int age, int length)
    { return static_cast<int>(static_cast<std::int64_t>(age) * hx::kGrainWindowSize / length); };
    for (int length = 1; length <= 3000; ++length)
    {
        const auto scale = hx::grainWindowScale(length);
        for (int age = 0; age < length; ++age)
            ASSERT_EQ(hx::grainWindowIndex(age, scale), exact(age, length)) << age << " of " << length;
    }
    // Long grains up to far beyond any sample rate's: every age where the quotient is whole, and the
    // ages just before and after.
    for (const int length : {38400, 76799, 76800, 153600, 1048575, 16777217, 1000000007})
    {
        const auto scale = hx::grainWindowScale(length);
        for (int m = 0; m < hx::kGrainWindowSize; ++m)
        {
            const auto whole = static_cast<std::int64_t>(m) * length / hx::kGrainWindowSize;
            for (std::int64_t age = std::max<std::int64_t>(whole - 2, 0); age <= whole + 2 && age < length;
                 ++age)
                ASSERT_EQ(hx::grainWindowIndex(static_cast<int>(age), scale),
                          exact(static_cast<int>(age), length))
                    << age << " of " << length;
        }
    }
}

// Once the filter envelope has settled the voice keeps its coefficients rather than working them out
// again; after every sub-block they are still exactly those of the cutoff of the moment, when the tone or
// resonance knob moves under a held note, and on a voice whose last use was a drum hit.
TEST(TonalVoice, SettledFilterKeepsExactlyTheCoefficientsOfItsCutoff)
{
    Player player(48000.0, 64);
    player.engine.samples = fourTones();
    player.params = plainPatch();
    player.params.type = 8; // a kick on voice 0 first
    player.noteOn(0, 57);
    player.run(player.seconds(1.0));
    ASSERT_EQ(player.engine.activeVoiceCount(), 0);

    player.params = plainPatch();
    player.params.envAmount = 0.5f;
    player.params.decay = 0.05f;
    player.params.sustain = 0.6f;
    player.params.tone = 0.4f;
    player.noteOn(player.now, 57);
    int checked = 0;
    for (int sub = 0; sub < 300; ++sub)
    {
        if (sub == 100)
            player.params.tone = 0.7f;
        if (sub == 200)
            player.params.resonance = 0.8f;
        player.run(64);
        const auto& voice = player.engine.voice(0);
        ASSERT_TRUE(voice.active);
        if (voice.modEnv.getStage() != hx::VoiceEnvelope::Stage::sustain)
            continue;
        const auto base = static_cast<float>(20.0 * std::exp2(10.0 * player.params.tone) *
                                             std::sqrt(voice.frequency / 261.63));
        hx::FusionVoice fresh;
        hx::computeFilterCoeffs(fresh, base * std::exp2(voice.modValue * player.params.envAmount * 6.0f),
                                2.0f - 1.9f * player.params.resonance, 48000.0);
        ASSERT_EQ(voice.filterCoeffs, fresh.filterCoeffs) << "sub-block " << sub;
        ++checked;
    }
    EXPECT_GT(checked, 250);
}
