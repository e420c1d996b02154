/*
 * Drives one processor through parameter writes, seed steps, pattern memories and export naming,
 * and checks what comes out. Expected sounds and patterns are mostly computed by calling the
 * generator functions directly with the same choices and seed, so a test passes when the processor
 * fed them the right inputs and applied the result. The parameter tree is the shared state:
 * helpers read the current choices from it to build the expectation. A write moves a parameter at
 * once, but the redesign or new pattern it causes waits for a queued update, which has to run
 * before anything is compared.
 */
#include "PluginProcessor.h"

#include "Generator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr std::array<bool, 4> kNoSlots{false, false, false, false};
// Plain values of choice parameters: kKick is a type, the other three are styles. They are cast to
// float for change() and compared as integers with the generation markers.
constexpr int kKick = 8, kIndustrial = 4, kBleepStyle = 12, kDemonic = 15;

struct GenerationFixture : ::testing::Test
{
    // Plain units, not 0 to 1. The id must exist, because JUCE returns a null pointer for an
    // unknown one.
    float value(const char* id) const { return processor.parameters.getRawParameterValue(id)->load(); }

    // A parameter write as the host or the editor makes it, followed by the coalesced update.
    void change(const char* id, float plain)
    {
        processor.setParameterPlain(id, plain);
        // The test body never returns to a message loop, so the queued update is run here. Without
        // it the parameter would have moved while the sound and pattern still belonged to the old
        // choices.
        processor.handleUpdateNowIfNeeded();
    }

    // The value a generated patch leaves in the parameter after its range has quantised it.
    float stored(const char* id, float plain) const
    {
        auto* param = processor.parameters.getParameter(id);
        // The round trip clips to the range and snaps to its step, so a patch value lying between
        // two steps is compared with the step the tree really holds.
        return param->convertFrom0to1(param->convertTo0to1(plain));
    }

    // Checks just the ids the patch contains. The tolerance is relative above 1 and absolute below
    // it: 0.002 for a value of 2000, 0.000001 for 0.5.
    void expectPatchApplied(const hx::GeneratedSound& patch) const
    {
        for (const auto& [id, v] : patch.params)
        {
            const float expected = stored(id.toRawUTF8(), v);
            EXPECT_NEAR(value(id.toRawUTF8()), expected, 1e-6f * std::max(1.0f, std::abs(expected))) << id;
        }
        EXPECT_EQ(processor.getGatePattern(), patch.gatePattern);
    }

    // Reads the choices after the update has run, so defaults a style wrote are part of the
    // expectation. The seed is passed in so that a test can name a particular history entry.
    hx::GeneratedSound patchForCurrentChoices(juce::int64 seed) const
    {
        const auto p = hx::SynthParams::fromState(processor.parameters);
        return hx::generateSound(p.type, p.energy, p.character, seed, kNoSlots, p.style);
    }

    // Unlike the sound, the pattern depends on key and scale and not on character.
    std::vector<hx::NoteEvent> patternForCurrentChoices() const
    {
        const auto p = hx::SynthParams::fromState(processor.parameters);
        return hx::makePattern(p.type, p.key, p.scale, p.energy, processor.currentSeed(), p.style);
    }

    // Exact comparison of the doubles is intended, since both sides come from the same
    // calculation. The four-iterator form of std::equal also returns false when the lengths
    // differ.
    static bool sameEvents(const std::vector<hx::NoteEvent>& a, const std::vector<hx::NoteEvent>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const auto& x, const auto& y) {
                              return x.start == y.start && x.length == y.length && x.note == y.note &&
                                     x.velocity == y.velocity;
                          });
    }

    // GoogleTest builds a new fixture for each test, so edits, seeds and memories do not carry
    // over.
    HalvexAudioProcessor processor;
};
} // namespace

TEST_F(GenerationFixture, ANewInstanceStartsFromTheFirstSeedsDesign)
{
    EXPECT_EQ(processor.getSeeds(), (std::vector<juce::int64>{20240611}));
    EXPECT_EQ(processor.getSeedIndex(), 0);
    // Literal arguments instead of the tree's choices, so a changed parameter default fails here.
    expectPatchApplied(hx::generateSound(1, 0.5f, 0.5f, 20240611, kNoSlots, 0));
    EXPECT_EQ(processor.getGenerationMarkers().type, 1);
    EXPECT_EQ(processor.getGenerationMarkers().style, 0);
    EXPECT_EQ(processor.getGenerationMarkers().energy, 0.5f);

    double loop = 0.0;
    EXPECT_TRUE(sameEvents(processor.playingEvents(loop), hx::makePattern(1, 9, 0, 0.5f, 20240611, 0)));
    EXPECT_EQ(loop, 16.0);
}

// Key and scale are inputs of makePattern but not of generateSound, so the hand-edited tone has to
// survive both changes.
TEST_F(GenerationFixture, KeyAndScaleChangesRepatternWithoutRedesigning)
{
    change("tone", 0.123f); // a hand edit that a redesign would overwrite
    change("key", 2.0f);
    change("scale", 1.0f);
    EXPECT_FLOAT_EQ(value("tone"), 0.123f);

    double loop = 0.0;
    EXPECT_TRUE(sameEvents(processor.playingEvents(loop), hx::makePattern(1, 2, 1, 0.5f, 20240611, 0)));

    // The new pattern reaches the audio thread: its first notes are what the preview sends.
    processor.prepareToPlay(48000.0, 256);
    processor.setParameterPlain("sync", 0.0f);
    processor.setPreviewPlaying(true);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    std::vector<int> sent, expected;
    for (const auto m : midi)
        if (m.getMessage().isNoteOn())
            sent.push_back(m.getMessage().getNoteNumber());
    // The block lasts about 5 ms, while a sixteenth at 120 bpm is 6000 samples, so the expected
    // notes are those starting at 0.0. They must also be sent in the pattern's order.
    for (const auto& e : hx::makePattern(1, 2, 1, 0.5f, 20240611, 0))
        if (e.start == 0.0)
            expected.push_back(e.note);
    EXPECT_EQ(sent, expected);
}

TEST_F(GenerationFixture, SoundChoicesRedesignOnlyBeyondTheTolerance)
{
    change("tone", 0.123f);
    change("energy", 0.50005f);
    EXPECT_FLOAT_EQ(value("tone"), 0.123f);
    // The marker stays at the energy of the last design, not the last value written. Small moves
    // are therefore measured from 0.5 and add up: 0.00005 away is ignored, 0.0002 away redesigns.
    EXPECT_EQ(processor.getGenerationMarkers().energy, 0.5f);

    change("energy", 0.5002f);
    expectPatchApplied(patchForCurrentChoices(20240611));
    EXPECT_EQ(processor.getGenerationMarkers().energy, value("energy"));

    // The redesign just overwrote tone, so the hand edit is made again before the next check.
    change("tone", 0.123f);
    change("character", 0.50005f);
    EXPECT_FLOAT_EQ(value("tone"), 0.123f);
    change("type", 3.0f);
    expectPatchApplied(patchForCurrentChoices(20240611));
    EXPECT_EQ(processor.getGenerationMarkers().type, 3);
}

TEST_F(GenerationFixture, StyleChangeAppliesItsDefaultsButKeepsAPercussionType)
{
    change("type", static_cast<float>(kKick));
    change("octave", 2.0f);
    change("style", static_cast<float>(kIndustrial));
    EXPECT_EQ(value("type"), static_cast<float>(kKick));
    EXPECT_FLOAT_EQ(value("energy"), 0.9f);
    EXPECT_FLOAT_EQ(value("character"), 0.55f);
    EXPECT_EQ(value("octave"), 0.0f);
    EXPECT_EQ(processor.getGenerationMarkers().style, kIndustrial);
    // The expectation uses the energy and character the style just wrote, so this passes only if
    // the defaults were applied before the redesign.
    expectPatchApplied(patchForCurrentChoices(20240611));

    // Type 1 is not percussion, so from here a style may replace it: style 12 brings type 4, and
    // style 15 then brings type 0.
    change("type", 1.0f);
    change("style", static_cast<float>(kBleepStyle));
    EXPECT_EQ(value("type"), 4.0f);
    EXPECT_EQ(value("octave"), 1.0f);
    change("style", static_cast<float>(kDemonic));
    EXPECT_EQ(value("type"), 0.0f);
    EXPECT_EQ(value("octave"), -1.0f);
    expectPatchApplied(patchForCurrentChoices(20240611));

    // "Free" leaves every control where it is.
    const auto before = hx::SynthParams::fromState(processor.parameters);
    // Called directly with no update run afterwards, so the comparison sees just what this call
    // writes.
    processor.applyStyleDefaults(0);
    const auto after = hx::SynthParams::fromState(processor.parameters);
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.energy, before.energy);
    EXPECT_EQ(after.octave, before.octave);
}

TEST_F(GenerationFixture, TheSeedHistoryKeepsTheNewestTwoHundred)
{
    std::vector<juce::int64> drawn;
    for (int i = 0; i < 250; ++i)
    {
        processor.generateNew();
        drawn.push_back(processor.currentSeed());
        EXPECT_GE(drawn.back(), 0);
        // The shift is done in 64 bits, because shifting a plain int by 47 is undefined.
        EXPECT_LT(drawn.back(), juce::int64{1} << 47);
    }
    // 251 seeds have existed, counting the first one. The oldest 51 are dropped, which are the
    // first seed and drawn[0] to drawn[49].
    ASSERT_EQ(processor.getSeeds().size(), 200u);
    EXPECT_EQ(processor.getSeedIndex(), 199);
    EXPECT_EQ(processor.getSeeds(), std::vector<juce::int64>(drawn.end() - 200, drawn.end()));
    expectPatchApplied(patchForCurrentChoices(drawn.back()));
}

TEST_F(GenerationFixture, SteppingBackThenGeneratingDropsTheNewerSeeds)
{
    for (int i = 0; i < 4; ++i)
        processor.generateNew();
    const auto history = processor.getSeeds(); // the first seed and four new ones
    processor.previousSeed();
    processor.previousSeed();
    EXPECT_EQ(processor.getSeedIndex(), 2);
    expectPatchApplied(patchForCurrentChoices(history[2]));

    processor.nextSeed();
    expectPatchApplied(patchForCurrentChoices(history[3]));
    processor.previousSeed();

    // The index is 2 here, so entries 3 and 4 are cut and the new seed is appended at 3, leaving
    // four.
    processor.generateNew();
    const auto seeds = processor.getSeeds();
    ASSERT_EQ(seeds.size(), 4u);
    EXPECT_EQ(std::vector<juce::int64>(seeds.begin(), seeds.begin() + 3),
              std::vector<juce::int64>(history.begin(), history.begin() + 3));
    EXPECT_EQ(processor.getSeedIndex(), 3);

    // At either end stepping does nothing.
    processor.nextSeed();
    EXPECT_EQ(processor.getSeedIndex(), 3);
    // From index 3 the first three steps reach 0 and the last two do nothing. Stepping back
    // removes no seeds.
    for (int i = 0; i < 5; ++i)
        processor.previousSeed();
    EXPECT_EQ(processor.getSeedIndex(), 0);
    EXPECT_EQ(processor.getSeeds().size(), 4u);
}

TEST_F(GenerationFixture, TheChainPlaysTheFilledMemoriesBackToBack)
{
    // B is stored before generateNew() and D after it, so the two memories come from different
    // seeds. A and C stay empty and must add no silence to the chain.
    processor.storeMemory(1);
    const auto b = processor.getMemory(1);
    processor.generateNew();
    processor.storeMemory(7); // clamped to D
    const auto d = processor.getMemory(3);
    EXPECT_TRUE(sameEvents(d, patternForCurrentChoices()));

    double loop = 0.0;
    EXPECT_TRUE(sameEvents(processor.playingEvents(loop), patternForCurrentChoices())) << "chain off";
    EXPECT_EQ(loop, 16.0);

    EXPECT_FALSE(processor.isPreviewRestartPending());
    processor.setChainEnabled(true);
    EXPECT_TRUE(processor.isPreviewRestartPending());
    const auto chain = processor.playingEvents(loop);
    EXPECT_EQ(loop, 32.0);
    ASSERT_EQ(chain.size(), b.size() + d.size());
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ(chain[i].start, b[i].start);
    for (size_t i = 0; i < d.size(); ++i)
    {
        // D follows B directly, so its starts move by one pattern length of 16.0 while notes and
        // lengths stay the same.
        EXPECT_EQ(chain[b.size() + i].start, d[i].start + 16.0);
        EXPECT_EQ(chain[b.size() + i].note, d[i].note);
        EXPECT_EQ(chain[b.size() + i].length, d[i].length);
    }

    processor.clearMemory(1);
    processor.clearMemory(3);
    processor.storeMemory(2);
    EXPECT_TRUE(sameEvents(processor.playingEvents(loop), processor.getMemory(2)));
    EXPECT_EQ(loop, 16.0);

    processor.clearMemory(-3); // clamped to A, already empty
    processor.clearMemory(2);
    // The chain is still enabled, but with nothing stored playback falls back to the current
    // pattern.
    EXPECT_TRUE(sameEvents(processor.playingEvents(loop), patternForCurrentChoices())) << "all empty";
    EXPECT_EQ(loop, 16.0);
}

TEST_F(GenerationFixture, ExportNamesCarryDescriptionKeyAndTempo)
{
    // Computed once, since the key, scale and tempo changes below leave the described choices
    // alone.
    const auto description = hx::describeSound(1, 0.5f, 0.5f, 0);
    change("scale", 2.0f);
    EXPECT_EQ(processor.exportBaseName(), "Nimbel Zentrel " + description + " Am 120bpm");
    change("scale", 3.0f);
    EXPECT_EQ(processor.exportBaseName(), "Nimbel Zentrel " + description + " A 120bpm");
    change("key", 1.0f);
    change("scale", 0.0f);
    // The tempo in the name is the one the audio thread last played at.
    processor.prepareToPlay(44100.0, 64);
    change("sync", 0.0f);
    change("bpm", 127.6f);
    juce::AudioBuffer<float> block(2, 64);
    juce::MidiBuffer midi;
    // Running a block is what brings the new tempo into the name; 127.6 is then rounded to 128.
    processor.processBlock(block, midi);
    EXPECT_EQ(processor.exportBaseName(), "Nimbel Zentrel " + description + " C#m 128bpm");

    const auto folder = processor.getExportFolder();
    const auto music = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    EXPECT_EQ(folder.getParentDirectory(), music);
    // The folder name depends on what is on the machine's disk, so it is checked only when this
    // other folder is absent.
    if (!music.getChildFile("Halvex Exports").exists())
    {
        EXPECT_EQ(folder.getFileName(), "Nimbel Zentrel Exports");
    }
}
