/*
 * Checks the patches that hx::generateSound builds from type, energy, character, seed, loaded
 * slots and style, and the names that hx::describeSound gives them. Some tests replay juce::Random
 * beside the generator and compare bits, so the number and order of its draws are part of what
 * they fix. Others sweep types, styles and energies and hold each value to its parameter range and
 * to the style's own limits. The rest cover energy thresholds, the blend point, percussion under a
 * style and out-of-range indices. The tests share helpers and constants but no changing state.
 */
#include "Generator.h"

#include "Params.h"
#include "Styles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace
{
// Spreads test seeds over the 47-bit range the processor draws from.
juce::int64 nextTestSeed(juce::int64 seed)
{
    // Unsigned arithmetic lets the product wrap without undefined behaviour, and the shift leaves
    // a non-negative 47-bit value. The range sweep relies on that width when it picks a loading
    // from the top bits.
    return static_cast<juce::int64>(
        (static_cast<juce::uint64>(seed) * 6364136223846793005ULL + 1442695040888963407ULL) >> 17);
}

using Loaded = std::array<bool, 4>;
// One flag per slot. With none set, the blend point is not drawn toward any corner.
constexpr Loaded kNone{false, false, false, false};

// The order in which a patch lists its parameters. Positions are compared too, so moving an entry
// in the generator has to be matched here.
const char* const kIdsInOrder[] = {
    "morphX",    "morphY", "position", "attack", "decay",    "sustain", "release", "tone",      "resonance",
    "envAmount", "drive",  "tilt",     "unison", "detune",   "width",   "texture", "grainSize", "spray",
    "sub",       "space",  "echo",     "crush",  "movement", "fusion",  "rate",    "gate"};

bool sameBits(float a, float b)
{
    // Stricter than ==: 0.0f and -0.0f differ, while a NaN equals another with the same bits.
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

bool identical(const hx::GeneratedSound& a, const hx::GeneratedSound& b)
{
    // The gate pattern is held outside params, so it needs its own comparison. The size check
    // keeps b.params[i] in range.
    if (a.gatePattern != b.gatePattern || a.params.size() != b.params.size())
        return false;
    for (size_t i = 0; i < a.params.size(); ++i)
        if (a.params[i].first != b.params[i].first || !sameBits(a.params[i].second, b.params[i].second))
            return false;
    return true;
}
} // namespace

TEST(SoundGenerator, SameInputsGiveTheSamePatchBitForBitAndSeedsDiffer)
{
    for (int type = 0; type < 13; ++type)
    {
        for (const int style : {0, 4, 5, 15})
        {
            const auto a = hx::generateSound(type, 0.7f, 0.3f, 987654321, {true, false, true, false}, style);
            const auto b = hx::generateSound(type, 0.7f, 0.3f, 987654321, {true, false, true, false}, style);
            // The seed differs by one, so even neighbouring seeds must lead to different patches.
            const auto c = hx::generateSound(type, 0.7f, 0.3f, 987654322, {true, false, true, false}, style);
            EXPECT_TRUE(identical(a, b)) << type << " " << style;
            EXPECT_FALSE(identical(a, c)) << type << " " << style;

            // Must stop the test on a mismatch, since the loop uses the same index for
            // kIdsInOrder.
            ASSERT_EQ(a.params.size(), std::size(kIdsInOrder));
            for (size_t i = 0; i < a.params.size(); ++i)
                EXPECT_EQ(a.params[i].first, juce::String(kIdsInOrder[i]));
        }
    }
}

TEST(SoundGenerator, DrawsFromItsSeedUnchangedInTheWrittenOrder)
{
    // With no slot loaded the first two draws place the blend point and the third scans.
    for (const juce::int64 seed : {juce::int64{1}, juce::int64{20240611}, juce::int64{140737488355327}})
    {
        // The reference takes the raw seed, so any mixing inside generateSound would break the
        // match. The largest seed tried is 2^47 - 1, the top of the 47-bit range.
        juce::Random reference(seed);
        // Each draw has its own statement, which fixes the order. The arithmetic is in single
        // precision because the results must agree to the last bit; the blend coordinates run from
        // 0.2 to 0.8.
        const float x = 0.2f + 0.6f * reference.nextFloat();
        const float y = 0.2f + 0.6f * reference.nextFloat();
        const float position = (0.0f + 1.0f * reference.nextFloat()) * 0.5f;
        const auto patch = hx::generateSound(0, 0.5f, 0.5f, seed, kNone, 0);
        EXPECT_TRUE(sameBits(patch.get("morphX"), x));
        EXPECT_TRUE(sameBits(patch.get("morphY"), y));
        EXPECT_TRUE(sameBits(patch.get("position"), position));
    }
}

TEST(SoundGenerator, EveryValueStaysInsideItsParameterAndStyleRanges)
{
    // Parameter ranges as the plug-in declares them.
    const auto rangeOf = [](const juce::String& id)
    {
        const auto* spec = hx::findParameter(id);
        if (spec == nullptr)
            return std::pair<float, float>{1.0f, 0.0f}; // no value fits an unknown id
        // A choice parameter stores an index, so its highest valid value is one less than the
        // number of choices.
        if (spec->kind == hx::ParamKind::Choice)
            return std::pair<float, float>{0.0f, static_cast<float>(spec->choices().size() - 1)};
        return std::pair<float, float>{spec->min, spec->max};
    };
    // 0.8, 0.85 and 0.86 lie on and just above the energies at which crush starts for percussion
    // and for pitched types.
    const float energies[] = {0.0f, 0.33f, 0.55f, 0.8f, 0.85f, 0.86f, 1.0f};
    const float characters[] = {0.0f, 0.34f, 0.66f, 1.0f};
    const Loaded loadings[] = {
        kNone, {false, false, false, true}, {true, true, false, false}, {true, true, true, true}};
    juce::int64 seed = 11;

    for (int type = 0; type < 13; ++type)
    {
        const bool percussion = hx::isPercussionType(type);
        for (int styleIndex = 0; styleIndex < static_cast<int>(hx::styles().size()); ++styleIndex)
        {
            const auto& style = hx::styles()[static_cast<size_t>(styleIndex)];
            for (const float energy : energies)
            {
                for (const float character : characters)
                {
                    seed = nextTestSeed(seed);
                    // A seed has 47 bits, so shifting by 45 leaves its top two as an index from 0
                    // to 3. The loading thus varies with the seed and needs no further nested
                    // loop.
                    const auto& loaded = loadings[static_cast<size_t>(seed >> 45) & 3];
                    const auto patch = hx::generateSound(type, energy, character, seed, loaded, styleIndex);
                    const auto where = juce::String(type) + "/" + juce::String(styleIndex) + "/" +
                                       juce::String(energy) + "/" + juce::String(character);

                    for (const auto& [id, value] : patch.params)
                    {
                        const auto [low, high] = rangeOf(id);
                        EXPECT_GE(value, low) << id << " " << where;
                        EXPECT_LE(value, high) << id << " " << where;
                    }
                    EXPECT_EQ(patch.get("unison"), std::round(patch.get("unison"))) << where;

                    for (const auto& o : style.overrides)
                    {
                        // Percussion takes only these nine overrides from a style, whereas a
                        // pitched type takes all of them.
                        const bool applies =
                            !percussion || juce::StringArray{"drive", "crush", "echo",     "space", "tone",
                                                             "tilt",  "width", "movement", "fusion"}
                                               .contains(o.paramId);
                        // Type 8 also keeps its own echo, so a style's echo range does not apply
                        // to it.
                        if (!applies || (type == 8 && o.paramId == "echo"))
                            continue;
                        const float v = patch.get(o.paramId, -100.0f);
                        if (o.paramId == "unison")
                        {
                            // Unison is a whole number, so the limits are rounded as well. With a
                            // low of 1.4, a value of 1 is still accepted.
                            EXPECT_GE(v, std::round(o.low)) << where;
                            EXPECT_LE(v, std::round(o.high)) << where;
                        }
                        else
                        {
                            EXPECT_GE(v, o.low) << o.paramId << " " << where;
                            EXPECT_LE(v, o.high) << o.paramId << " " << where;
                        }
                    }

                    const auto contains = [](const auto& list, int v)
                    { return std::find(list.begin(), list.end(), v) != list.end(); };
                    if (!percussion && !style.rates.empty())
                    {
                        EXPECT_TRUE(contains(style.rates, static_cast<int>(patch.get("rate")))) << where;
                    }
                    // Unlike rates and gates, a style's list of fusions binds percussion too.
                    if (!style.fusions.empty())
                    {
                        EXPECT_TRUE(contains(style.fusions, static_cast<int>(patch.get("fusion")))) << where;
                    }
                    if (!percussion && !style.gates.empty())
                    {
                        EXPECT_TRUE(contains(style.gates, patch.gatePattern)) << where;
                    }
                    else
                    {
                        // Without a style list to choose from, or for percussion, bit 0 must be
                        // set, which means that the first step is open.
                        EXPECT_EQ(patch.gatePattern & 1, 1) << where;
                    }

                    if (percussion)
                    {
                        // Drums are held to one voice, no gating and a short attack under all
                        // styles. Echo must be zero here only without a style, because a style may
                        // add it.
                        EXPECT_EQ(patch.get("unison"), 1.0f);
                        EXPECT_EQ(patch.get("gate"), 0.0f);
                        EXPECT_LE(patch.get("attack"), 0.15f);
                        if (styleIndex == 0)
                        {
                            EXPECT_EQ(patch.get("echo"), 0.0f);
                        }
                    }
                }
            }
        }
    }
}

TEST(SoundGenerator, EnergyThresholdsAreStrictInSinglePrecision)
{
    // As a double, 0.85f is about 0.85000002, so comparing it with a double 0.85 would already
    // count as above. The exact zeros at 0.85f and 0.8f therefore hold the thresholds to single
    // precision.
    for (juce::int64 seed = 1; seed <= 40; ++seed)
    {
        // Crush only above 0.85 for pitched types and above 0.8 for percussion.
        EXPECT_EQ(hx::generateSound(1, 0.85f, 0.5f, seed, kNone, 0).get("crush"), 0.0f);
        EXPECT_EQ(hx::generateSound(9, 0.8f, 0.5f, seed, kNone, 0).get("crush"), 0.0f);
        const float crush = hx::generateSound(1, 0.86f, 0.5f, seed, kNone, 0).get("crush");
        EXPECT_GE(crush, 0.0f);
        // The upper bound is exclusive because nextFloat stays below 1 and is scaled by 0.15.
        EXPECT_LT(crush, 0.15f);

        // A Bass gates only above 0.75; at full energy it lands in 0.3..0.6.
        EXPECT_EQ(hx::generateSound(0, 0.75f, 0.5f, seed, kNone, 0).get("gate"), 0.0f);
        // Gating depends on energy, so the same Bass that is ungated at 0.75 has to show a gate at
        // 1.0.
        const float bassGate = hx::generateSound(0, 1.0f, 0.5f, seed, kNone, 0).get("gate");
        EXPECT_GE(bassGate, 0.3f);
        EXPECT_LE(bassGate, 0.6f);
        EXPECT_EQ(hx::generateSound(1, 0.55f, 0.5f, seed, kNone, 0).get("gate"), 0.0f);
    }

    // Without slots, 21 draws come before the crush draw; motion takes the next one.
    for (const juce::int64 seed : {juce::int64{5}, juce::int64{77}, juce::int64{20240611}})
    {
        for (const float energy : {0.85f, 0.86f})
        {
            // Passing over the first 21 draws puts the reference where the generator decides on
            // crush.
            juce::Random reference(seed);
            for (int i = 0; i < 21; ++i)
                reference.nextFloat();
            // The draw is taken only above the threshold. At 0.85 movement therefore uses the 22nd
            // draw, at 0.86 the 23rd; drawing in both cases would shift everything after it.
            const float crush = energy > 0.85f ? 0.15f * reference.nextFloat() : 0.0f;
            const float u = reference.nextFloat();
            // At energy 0.85 the centre is 0.3 * (0.6 + 0.68) = 0.384, and the draw moves it by up
            // to 0.1 either way. Rearranging the expression could change the last bit and fail the
            // comparison.
            const float movement =
                juce::jlimit(0.0f, 1.0f, 0.3f * (0.6f + 0.8f * energy) + (-0.1f + (0.1f - -0.1f) * u));
            const auto patch = hx::generateSound(1, energy, 0.5f, seed, kNone, 0);
            EXPECT_TRUE(sameBits(patch.get("crush"), crush)) << energy;
            EXPECT_TRUE(sameBits(patch.get("movement"), movement)) << energy;
        }
    }
}

TEST(SoundGenerator, LoadedSlotsSteerTheBlendPoint)
{
    for (juce::int64 seed = 1; seed <= 200; ++seed)
    {
        const auto free = hx::generateSound(2, 0.5f, 0.5f, seed, kNone, 0);
        EXPECT_GE(free.get("morphX"), 0.2f);
        EXPECT_LE(free.get("morphX"), 0.8f);
        EXPECT_GE(free.get("morphY"), 0.2f);
        EXPECT_LE(free.get("morphY"), 0.8f);

        const auto corner = hx::generateSound(2, 0.5f, 0.5f, seed, {false, false, false, true}, 0);
        // Slot 3 alone pulls both coordinates into 0.8 to 1.0, so its corner is (1, 1).
        EXPECT_NEAR(corner.get("morphX"), 0.9f, 0.1f + 1e-6f);
        EXPECT_NEAR(corner.get("morphY"), 0.9f, 0.1f + 1e-6f);

        // Slots 0 and 1 share the edge where morphY is 0. The point stays within 0.12 of that edge
        // but may lie almost anywhere along it.
        const auto edge = hx::generateSound(2, 0.5f, 0.5f, seed, {true, true, false, false}, 0);
        EXPECT_GE(edge.get("morphY"), 0.0f);
        EXPECT_LE(edge.get("morphY"), 0.12f);
        EXPECT_GE(edge.get("morphX"), 0.13f - 1e-6f);
        EXPECT_LE(edge.get("morphX"), 0.87f + 1e-6f);

        // Two slots on a diagonal: the point lies near the line between them.
        const auto diagonal = hx::generateSound(2, 0.5f, 0.5f, seed, {true, false, false, true}, 0);
        // Slots 0 and 3 span the line where x equals y. The margin is twice the 0.12 seen at the
        // edge, since the two coordinates may stray in opposite directions.
        EXPECT_NEAR(diagonal.get("morphX") - diagonal.get("morphY"), 0.0f, 0.24f + 1e-6f);
    }
}

TEST(SoundGenerator, PercussionKeepsItsOwnDesignUnderAStyle)
{
    // The parameters that this style may change on a drum. Fusion may change as well, but it is
    // checked by value below.
    const juce::StringArray dubDrumIds{"tone",     "drive", "space", "echo",
                                       "movement", "tilt",  "width", "crush"};
    for (juce::int64 seed = 1; seed <= 30; ++seed)
    {
        const auto plain = hx::generateSound(8, 0.6f, 0.4f, seed, kNone, 0);
        const auto dub = hx::generateSound(8, 0.6f, 0.4f, seed, kNone, 5);
        EXPECT_EQ(dub.get("echo"), 0.0f);
        EXPECT_EQ(dub.get("fusion"), 0.0f);
        EXPECT_EQ(dub.gatePattern, plain.gatePattern);
        // The other values must match the plain patch bit for bit, so applying the style must not
        // disturb the draws behind them.
        for (const auto& [id, value] : dub.params)
            if (!dubDrumIds.contains(id) && id != "fusion")
            {
                EXPECT_TRUE(sameBits(value, plain.get(id))) << id;
            }
    }
}

TEST(SoundGenerator, StyleListsAreTakenAsTabled)
{
    // Sets gathered over many seeds and compared for equality prove two things at once: no value
    // outside the list turns up, and each listed value is reached. Too few seeds could miss an
    // entry.
    std::set<float> peakUnison;
    std::set<uint16_t> industrialGates;
    for (juce::int64 seed = 1; seed <= 300; ++seed)
    {
        // Energies from end to end show that unison stays within the style's list however strong
        // the sound is.
        for (const float energy : {0.0f, 0.5f, 1.0f})
            peakUnison.insert(hx::generateSound(1, energy, 0.65f, seed, kNone, 6).get("unison"));
        // Step 0 is the lowest bit: 0xB6DB ends in binary 1011 and starts open, 0x6DB6 ends in
        // 0110 and starts closed.
        industrialGates.insert(hx::generateSound(0, 0.9f, 0.55f, seed, kNone, 4).gatePattern);
        EXPECT_EQ(hx::generateSound(0, 0.2f, 0.5f, seed, kNone, 3).get("unison"), 1.0f);
    }
    EXPECT_EQ(peakUnison, (std::set<float>{5.0f, 6.0f, 7.0f}));
    // 0x6DB6 leaves step 0 closed and is used as it is.
    EXPECT_EQ(industrialGates, (std::set<uint16_t>{0xB6DB, 0xDDDD, 0x6DB6}));
}

TEST(SoundGenerator, OutOfRangeTypesAndStylesReadTheNearestEntry)
{
    // Indices are clamped, not wrapped: type -3 reads as 0 and 20 as 12, style 99 as 18, the last
    // entry, and -4 as 0.
    EXPECT_TRUE(identical(hx::generateSound(-3, 0.5f, 0.5f, 9, kNone, 0),
                          hx::generateSound(0, 0.5f, 0.5f, 9, kNone, 0)));
    EXPECT_TRUE(identical(hx::generateSound(20, 0.5f, 0.5f, 9, kNone, 0),
                          hx::generateSound(12, 0.5f, 0.5f, 9, kNone, 0)));
    EXPECT_TRUE(identical(hx::generateSound(3, 0.5f, 0.5f, 9, kNone, 99),
                          hx::generateSound(3, 0.5f, 0.5f, 9, kNone, 18)));
    EXPECT_TRUE(identical(hx::generateSound(3, 0.5f, 0.5f, 9, kNone, -4),
                          hx::generateSound(3, 0.5f, 0.5f, 9, kNone, 0)));
}

TEST(SoundDescription, NamesFromCharacterEnergyOrStyle)
{
    struct Case
    {
        int type;
        float energy, character;
        int style;
        const char* text;
    };
    // Without a style, character picks the first word and energy the second: 0.1 and 0.99 give
    // Dark and Wild. A style's name replaces both words, as in Dub Techno Keys. Style 99 reads as
    // the last entry, so Warm there is a style name, and the final row shows that energy and
    // character beyond 0 to 1 read like the ends of their ranges.
    const Case cases[] = {
        {0, 0.99f, 0.1f, 0, "Dark Wild Bass"}, {1, 0.5f, 1.0f, 0, "Bright Punchy Lead"},
        {2, 0.0f, 0.3f, 0, "Warm Soft Pad"},   {9, 0.3f, 0.6f, 0, "Clear Smooth Perc"},
        {5, 0.5f, 0.5f, 5, "Dub Techno Keys"}, {3, 0.5f, 0.5f, 99, "Warm Bell"},
        {-3, 0.5f, 0.5f, 17, "Glass Bass"},    {20, 1.5f, -1.0f, 0, "Dark Wild Tops"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hx::describeSound(c.type, c.energy, c.character, c.style), juce::String(c.text));
}
