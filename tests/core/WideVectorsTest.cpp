// The loops built twice (the baseline processor and AVX2) give the same bits: the whole engine rendered
// both ways, through every stage built twice (blend, level build, span mixes, reverb), every fusion mode,
// odd block sizes and rates.

#include "WideVectors.h"
#include "FusionEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{
using namespace nztest;

// Puts the switch back as it was, whatever a test does.
struct WideSwitch
{
    const bool before = hx::wideVectors();
    ~WideSwitch() { hx::setWideVectors(before); }
};

struct Case
{
    std::string name;
    double rate;
    int block;
    bool chord;
    std::function<void(hx::SynthParams&)> tweak;
};

Stereo renderCase(const Case& c, bool wide)
{
    hx::setWideVectors(wide);
    Player player(c.rate, c.block);
    player.engine.samples = {
        makeToneSample(110.0, c.rate, 0.6, 0.0f), makeToneSample(220.0, c.rate, 0.6, 0.9f),
        makeToneSample(165.0, c.rate, 0.6, 0.4f), makeToneSample(330.0, c.rate, 0.6, 0.2f)};
    player.params.movement = 1.0f;
    player.params.rate = 6; // the fastest motion: the span mixes and the blend move every sub-block
    player.params.tilt = 0.3f;
    player.params.texture = 0.3f;
    player.params.unison = 3;
    player.params.detune = 0.3f;
    player.clock.playing = true;
    c.tweak(player.params);
    static constexpr int kChord[6] = {0, 4, 7, 12, 19, 28};
    for (int k = 0; k < (c.chord ? 6 : 1); ++k)
    {
        player.noteOn(3 + 41 * k, 40 + kChord[k]);
        player.noteOff(player.seconds(0.8) + 17 * k, 40 + kChord[k]);
    }
    player.noteOn(player.seconds(1.0) + 5, 84); // a high level coming into use mid-span
    player.noteOff(player.seconds(1.3), 84);
    return player.record(player.seconds(2.0));
}
} // namespace

TEST(WideVectors, BothBuildsRenderTheSameBits)
{
    const WideSwitch restore;
    hx::setWideVectors(true);
    if (!hx::wideVectors())
        GTEST_SKIP() << "this processor has no AVX2: only one build runs";

    const auto effects = [](hx::SynthParams& p)
    {
        p.space = 0.7f;
        p.echo = 0.4f;
        p.crush = 0.25f;
        p.gate = 0.5f;
        p.gatePattern = 0xB6DB;
    };
    const std::vector<Case> cases = {
        {"blend, chord, effects", 48000.0, 256, true, effects},
        {"multiply, chord", 48000.0, 256, true, [](hx::SynthParams& p) { p.fusion = hx::kFusionMultiply; }},
        {"max, mono, effects", 48000.0, 256, false,
         [effects](hx::SynthParams& p)
         {
             effects(p);
             p.fusion = hx::kFusionMax;
         }},
        {"44.1 kHz, blocks of 37", 44100.0, 37, true,
         [](hx::SynthParams& p)
         {
             p.space = 0.4f;
             p.fusion = hx::kFusionMultiply;
         }},
        {"96 kHz, blocks of 100", 96000.0, 100, true, [](hx::SynthParams& p) { p.space = 0.9f; }},
        {"8 kHz: a reverb line shorter than a chunk", 8000.0, 64, false,
         [](hx::SynthParams& p) { p.space = 1.0f; }},
    };
    for (const auto& c : cases)
    {
        const auto narrow = renderCase(c, false);
        const auto wide = renderCase(c, true);
        ASSERT_EQ(narrow.size(), wide.size()) << c.name;
        EXPECT_GT(peak(narrow.left, 0, narrow.size()), 0.01f) << c.name << ": it sounds";
        for (int i = 0; i < narrow.size(); ++i)
        {
            const auto at = static_cast<size_t>(i);
            ASSERT_EQ(0, std::memcmp(&narrow.left[at], &wide.left[at], sizeof(float)))
                << c.name << ", left sample " << i << ": " << narrow.left[at] << " vs " << wide.left[at];
            ASSERT_EQ(0, std::memcmp(&narrow.right[at], &wide.right[at], sizeof(float)))
                << c.name << ", right sample " << i;
        }
    }
}
