// The tonal voice's shortcuts must not change what it plays: it reads one table only where both tables
// of its level hold the same bits, and its grain window entry is the exact quotient.

#include "FusionEngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using namespace nztest;

hx::SampleSlots fourTones()
{
    return {makeToneSample(110.0, 48000.0, 0.4, 0.0f), makeToneSample(146.8, 48000.0, 0.3, 0.9f),
            makeToneSample(220.0, 48000.0, 0.6, 0.4f), makeToneSample(82.4, 48000.0, 0.25, 0.2f)};
}
} // namespace

// Whenever the flag lets a voice read one table, both tables the level is read between hold the same
// bits; with a still blend it does fire, and while motion moves the blend it does not.
TEST(TonalVoice, OneTableReadOnlyWhereBothTablesAreTheSame)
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
        player.noteOn(64 * 200 + 9, 57); // back after a rest: the level starts afresh
        const int level = hx::chooseMipLevel(220.0, 48000.0);
        const auto& tables = player.engine.wavetables();
        int same = 0;
        for (int sub = 0; sub < 300; ++sub)
        {
            player.run(64);
            if (!tables.sameTables[static_cast<size_t>(level)] || player.engine.activeVoiceCount() == 0)
                continue;
            ++same;
            const auto& read = tables.reads[static_cast<size_t>(level)];
            ASSERT_EQ(std::memcmp(read.start, read.end, sizeof(float) * hx::kTableLength), 0)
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

namespace
{
// Renders one sub-block of every active voice: in pairs as the engine does, or one voice at a time.
void renderWorld(std::array<hx::FusionVoice, 12>& voices, bool paired, const hx::VoiceContext& context,
                 const hx::SynthParams& params, float* left, float* right)
{
    std::fill(left, left + 64, 0.25f);
    std::fill(right, right + 64, -0.5f);
    if (paired)
        hx::renderVoices(voices.data(), 12, context, left, right, 0, 64, params);
    else
        for (auto& v : voices)
            if (v.active)
                hx::renderVoice(v, context, left, right, 0, 64, params);
}
} // namespace

// Two neighbouring tonal voices rendered side by side give exactly what they give one after the other:
// the same output sums (a's sample added before b's) and the same state, seen in the next sub-block's
// output. Voices differ in unison, grains, velocity, release, drive edge and when their filter refreshes;
// a drum sits between them.
TEST(TonalVoice, PairsRenderExactlyWhatSingleVoicesRender)
{
    Player player(48000.0, 64);
    player.engine.samples = fourTones();
    player.params = plainPatch();
    player.params.texture = 0.5f;
    player.params.grainSize = 0.1f;
    player.params.spray = 0.6f;
    player.params.sub = 0.4f;
    player.params.resonance = 0.6f;
    player.params.envAmount = 0.5f;
    player.params.decay = 1.5f; // the filter envelope still moves while the voices are compared
    player.params.sustain = 0.2f;
    player.params.release = 0.3f;
    player.params.detune = 0.3f;
    player.params.width = 0.8f;
    player.params.tone = 0.45f; // cutoffs below the top, so each note has its own coefficients
    std::array<float, hx::kGrainWindowSize + 1> window{};
    hx::fillGrainWindow(window.data());
    const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
    struct Start
    {
        int sub, note, velocity, unison, type;
    };
    const Start starts[] = {{0, 45, 127, 7, 1}, {3, 52, 30, 2, 1},  {6, 57, 100, 1, 1}, {8, 60, 100, 1, 8},
                            {9, 64, 90, 5, 1},  {11, 67, 60, 3, 1}, {13, 71, 127, 7, 1}};
    int pairs = 0, edgeDiffers = 0, releaseDiffers = 0, unisonDiffers = 0, grainsDiffer = 0;
    std::array<float, 64> sl{}, sr{}, pl{}, pr{};
    for (int sub = 0; sub < 240; ++sub)
    {
        player.params.drive = 0.25f + 0.5f * static_cast<float>(sub % 40) / 40.0f;
        for (const auto& s : starts)
            if (s.sub == sub)
            {
                player.params.unison = s.unison;
                player.params.type = s.type;
                player.noteOn(player.now, s.note, s.velocity);
            }
        if (sub == 40)
            player.noteOff(player.now, 52);
        if (sub == 70)
            player.noteOff(player.now, 64);
        player.run(64);
        player.params.type = 1;

        std::array<hx::FusionVoice, 12> single, paired;
        for (int i = 0; i < 12; ++i)
        {
            auto& v = single[static_cast<size_t>(i)];
            v = player.engine.voice(i);
            // Each voice refreshes its filter on other samples.
            if (v.drumType < 0)
                v.filterCountdown = 1 + (3 * i + sub) % 8;
            paired[static_cast<size_t>(i)] = v;
        }
        // The pairs the engine forms: neighbouring active tonal voices, a drum in between parts them.
        const hx::FusionVoice* waiting = nullptr;
        for (const auto& v : single)
        {
            if (!v.active)
                continue;
            if (v.drumType >= 0 || waiting == nullptr)
            {
                waiting = v.drumType >= 0 ? nullptr : &v;
                continue;
            }
            ++pairs;
            edgeDiffers += waiting->drive.beyondEdge != v.drive.beyondEdge;
            releaseDiffers += waiting->released != v.released;
            unisonDiffers += waiting->unisonCount != v.unisonCount;
            const auto grains = [](const hx::FusionVoice& x) {
                return std::count_if(x.grains.begin(), x.grains.end(),
                                     [](const hx::Grain& g) { return g.active; });
            };
            grainsDiffer += grains(*waiting) != grains(v);
            waiting = nullptr;
        }

        hx::VoiceContext context;
        context.sampleRate = 48000.0;
        context.samples = &player.engine.samples;
        context.weights = weights;
        context.anySample = true;
        context.scanValue = 0.3f;
        context.motionLfo = 0.1f * static_cast<float>(sub % 7);
        context.tables = &player.engine.wavetables();
        context.grainWindow = window.data();
        for (const bool first : {true, false})
        {
            renderWorld(single, false, context, player.params, sl.data(), sr.data());
            renderWorld(paired, first, context, player.params, pl.data(), pr.data());
            ASSERT_EQ(std::memcmp(sl.data(), pl.data(), sizeof(sl)), 0)
                << "sub-block " << sub << " " << first;
            ASSERT_EQ(std::memcmp(sr.data(), pr.data(), sizeof(sr)), 0)
                << "sub-block " << sub << " " << first;
            for (size_t i = 0; i < 12; ++i)
                ASSERT_EQ(single[i].active, paired[i].active);
        }
    }
    EXPECT_GT(pairs, 300);
    EXPECT_GT(edgeDiffers, 5);
    EXPECT_GT(releaseDiffers, 5);
    EXPECT_GT(unisonDiffers, 100);
    EXPECT_GT(grainsDiffer, 5);
}

namespace
{
struct GrainSpec
{
    int slot = -1; // -1: an idle place
    int length = 0, age = 0;
    double start = 0.0, rate = 1.0; // source samples
    float gainL = 0.0f, gainR = 0.0f;
};

// The grain layer as a plain loop: sample by sample, each active grain in its place's order.
void referenceGrains(std::array<hx::Grain, hx::kMaxGrains>& grains, const hx::SampleSlots& slots,
                     const float* window, float* left, float* right, int from, int to)
{
    for (int j = from; j < to; ++j)
        for (auto& g : grains)
        {
            if (!g.active)
                continue;
            const auto& sample = slots[static_cast<size_t>(g.slot)];
            if (sample == nullptr)
            {
                g.active = false;
                continue;
            }
            const auto whole = g.position >> 32;
            if (whole + 1 >= sample->audio.size()) // no second entry to interpolate with
            {
                g.active = false;
                continue;
            }
            const float* pair = sample->audio.data() + whole;
            const float frac = static_cast<float>((g.position & 0xFFFFFFFFu) >> 8) / 16777216.0f;
            const float w = window[static_cast<std::int64_t>(g.age) * hx::kGrainWindowSize / g.length];
            const float value = (pair[0] + (pair[1] - pair[0]) * frac) * w;
            left[j] += value * g.gainL;
            right[j] += value * g.gainR;
            g.position += g.step;
            if (++g.age >= g.length)
                g.active = false;
        }
}
} // namespace

// The grain layer adds exactly what a sample-by-sample loop over the grains adds, each sample's grains in
// their order (several grains share a pass), and leaves every grain where the loop leaves it: grains that
// end, run out of audio or lost their sample inside the range, idle places between, partial ranges.
TEST(TonalVoice, GrainsAddExactlyWhatASampleBySampleLoopAdds)
{
    hx::SampleSlots slots = {makeToneSample(110.0, 48000.0, 0.4, 0.3f), makeToneSample(523.0, 48000.0, 0.005),
                             nullptr, makeToneSample(82.4, 48000.0, 0.1, 0.6f)};
    std::array<float, hx::kGrainWindowSize + 1> window{};
    hx::fillGrainWindow(window.data());
    hx::VoiceContext context;
    context.samples = &slots;
    context.grainWindow = window.data();

    struct Case
    {
        const char* name;
        int from, to;
        std::vector<GrainSpec> grains;
    };
    const std::vector<Case> cases = {
        {"one grain", 0, 64, {{0, 5000, 100, 1000.25, 1.0, 0.7f, 0.3f}}},
        {"two grains of other rates and pans",
         0,
         64,
         {{0, 3000, 0, 20.5, 0.5, 0.9f, 0.1f}, {3, 800, 400, 100.3, 2.37, 0.2f, 0.8f}}},
        {"the first ends inside, an idle place before the second",
         0,
         64,
         {{0, 300, 280, 50.0, 1.1, 0.6f, 0.5f}, {}, {0, 5000, 7, 3000.7, 0.93, 0.4f, 0.45f}}},
        {"the second ends inside, both counts odd",
         3,
         64,
         {{0, 900, 10, 400.1, 1.3, 0.5f, 0.55f}, {3, 70, 33, 77.7, 0.71, 0.8f, 0.2f}}},
        {"one runs out at its sample's end",
         0,
         64,
         {{1, 4000, 50, 200.0, 1.5, 0.7f, 0.7f},
          {0, 4000, 900, 5000.5, 1.02, 0.3f, 0.6f},
          {3, 2000, 3, 10.0, 0.8, 0.5f, 0.5f}}},
        {"a grain whose sample is gone sits between others",
         0,
         64,
         {{0, 2000, 5, 90.0, 1.0, 0.5f, 0.5f},
          {2, 2000, 5, 0.0, 1.0, 0.5f, 0.5f},
          {3, 1000, 990, 700.2, 1.7, 0.4f, 0.6f},
          {0, 1500, 0, 12000.0, 0.6, 0.6f, 0.4f}}},
        {"slowest and fastest rates",
         0,
         64,
         {{0, 6000, 1, 15.0, 1.0 / 16.0, 0.6f, 0.4f}, {0, 200, 9, 100.0, 8.0, 0.4f, 0.6f}}},
        {"a range of one sample",
         17,
         18,
         {{0, 500, 499, 300.0, 1.0, 0.5f, 0.5f},
          {3, 500, 0, 20.0, 1.2, 0.3f, 0.7f},
          {0, 600, 44, 80.0, 0.9, 0.2f, 0.9f},
          {3, 64, 62, 900.0, 2.0, 0.8f, 0.1f}}},
        {"an odd partial range",
         5,
         42,
         {{0, 1000, 3, 11.1, 1.01, 0.5f, 0.5f},
          {3, 1000, 980, 222.2, 0.99, 0.6f, 0.3f},
          {0, 90, 60, 3333.3, 1.4, 0.2f, 0.8f},
          {1, 900, 0, 150.0, 2.5, 0.7f, 0.3f},
          {3, 4000, 1234, 1500.9, 0.77, 0.9f, 0.1f}}},
        {"twelve grains: ends, a run-out and a gone sample among them",
         0,
         64,
         {{0, 5000, 10, 100.0, 1.0, 0.5f, 0.5f},
          {3, 300, 270, 40.0, 1.3, 0.6f, 0.4f},
          {1, 900, 100, 190.0, 1.9, 0.7f, 0.2f},
          {0, 64, 13, 5000.5, 0.5, 0.3f, 0.8f},
          {2, 700, 0, 0.0, 1.0, 0.5f, 0.5f},
          {0, 7000, 6999, 9000.0, 1.1, 0.9f, 0.9f},
          {3, 2500, 300, 600.6, 0.62, 0.1f, 0.95f},
          {0, 1200, 1150, 2000.2, 3.3, 0.45f, 0.55f},
          {3, 800, 2, 1000.1, 1.05, 0.8f, 0.3f},
          {0, 5000, 4970, 15000.0, 0.88, 0.35f, 0.65f},
          {1, 500, 1, 5.0, 0.25, 0.6f, 0.6f},
          {0, 4096, 2048, 7000.7, 1.6, 0.25f, 0.75f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        hx::FusionVoice voice;
        for (size_t i = 0; i < c.grains.size(); ++i)
        {
            const auto& spec = c.grains[i];
            auto& g = voice.grains[i];
            g.active = spec.slot >= 0;
            g.slot = std::max(spec.slot, 0);
            g.length = spec.length;
            g.age = spec.age;
            g.position = static_cast<std::uint64_t>(spec.start * 4294967296.0);
            g.step = static_cast<std::uint64_t>(std::round(spec.rate * 4294967296.0));
            g.gainL = spec.gainL;
            g.gainR = spec.gainR;
        }
        auto reference = voice.grains;
        // Earlier layers' sound underneath, so each addition's rounding shows.
        std::array<float, 64> left{}, right{}, refLeft{}, refRight{};
        for (size_t j = 0; j < 64; ++j)
        {
            left[j] = refLeft[j] = 0.3f * std::sin(0.37f * static_cast<float>(j));
            right[j] = refRight[j] = -0.2f * std::cos(0.23f * static_cast<float>(j));
        }
        hx::renderGrains(voice, context, left.data(), right.data(), c.from, c.to);
        referenceGrains(reference, slots, window.data(), refLeft.data(), refRight.data(), c.from, c.to);
        for (size_t j = 0; j < 64; ++j)
        {
            ASSERT_EQ(left[j], refLeft[j]) << "sample " << j;
            ASSERT_EQ(right[j], refRight[j]) << "sample " << j;
        }
        for (size_t i = 0; i < voice.grains.size(); ++i)
        {
            EXPECT_EQ(voice.grains[i].active, reference[i].active) << "grain " << i;
            EXPECT_EQ(voice.grains[i].position, reference[i].position) << "grain " << i;
            EXPECT_EQ(voice.grains[i].age, reference[i].age) << "grain " << i;
        }
    }
}
