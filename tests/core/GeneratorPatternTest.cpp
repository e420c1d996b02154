/*
 * Checks the note patterns that hx::makePattern and hx::makeStylePattern return for a type, key,
 * scale, energy, seed and style. A sweep over the combinations tests the general rules first: the
 * same input gives the same notes, starts stay inside a 16-beat loop, and pitches stay in key. The
 * later tests pin how type and style choose a pattern family, then the shapes of single families
 * over many seeds. The helpers turn event starts into bars and sixteenth steps, and compare two
 * patterns bit for bit. The tests share no state, so they can run in any order.
 */
#include "Generator.h"

#include "Params.h"
#include "Styles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace
{
// Spreads test seeds over the 47-bit range the processor draws from.
juce::int64 nextTestSeed(juce::int64 seed)
{
    // The product is taken unsigned so that overflow wraps instead of being undefined. Shifting
    // out 17 of the 64 bits leaves 47, so the result is never negative.
    return static_cast<juce::int64>(
        (static_cast<juce::uint64>(seed) * 6364136223846793005ULL + 1442695040888963407ULL) >> 17);
}

using Pattern = std::vector<hx::NoteEvent>;

// Type numbers as makePattern takes them. Types 6 and 10 have no constant because no test singles
// them out; the sweep over 0 to 12 still covers them.
constexpr int kBass = 0, kLead = 1, kPad = 2, kBell = 3, kBleep = 4, kKeys = 5, kSynth = 7, kKick = 8,
              kPerc = 9, kClosedHat = 11, kTops = 12;
// Positions in the hx::styles() table. Reordering that table would make these constants select
// other styles.
constexpr int kDubTechnoStyle = 5, kMinimalStyle = 8, kAmbientStyle = 11, kGlassStyle = 17, kAcidStyle = 7,
              kHypnoticStyle = 1;

// Sizes are compared first so that b[i] stays in range. Fields are compared one by one because
// padding bytes in the struct could differ, and floating-point values by their bits, so 0.0 and
// -0.0 count as different.
bool identical(const Pattern& a, const Pattern& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i].start, &b[i].start, sizeof(double)) != 0 ||
            std::memcmp(&a[i].length, &b[i].length, sizeof(double)) != 0 || a[i].note != b[i].note ||
            std::memcmp(&a[i].velocity, &b[i].velocity, sizeof(float)) != 0)
            return false;
    return true;
}

// Keys 8 to 11 fold down an octave, so offsets run from -4 to 7. Key 9 gives -3.
int keyOffset(int key)
{
    return key < 8 ? key : key - 12;
}

// Sixteenth step of an event inside its bar, ignoring the late placement of off-beats.
int stepOf(const hx::NoteEvent& e)
{
    // An event at 4.77 lies 0.77 beats into its bar, 0.77 / 0.25 = 3.08, so it is step 3. The
    // small addend keeps a start that rounding left just under a step boundary from dropping into
    // the step before.
    return static_cast<int>(std::floor(std::fmod(e.start, 4.0) / 0.25 + 1e-6));
}
int barOf(const hx::NoteEvent& e)
{
    return static_cast<int>(std::floor(e.start / 4.0));
}

Pattern stylePattern(hx::PatternKind kind, int type, int key, int scale, float energy, juce::int64 seed)
{
    // The seed must be mixed here exactly as makePattern mixes it, because
    // DispatchFollowsTypeAndStyle compares the results of both routes bit for bit.
    juce::Random random(seed ^ 25214903917LL);
    return hx::makeStylePattern(kind, type, key, scale, energy, random);
}

std::set<int> pitchClasses(const std::vector<int>& steps)
{
    return {steps.begin(), steps.end()};
}
} // namespace

// Steps are semitones above the key's root. Indices outside the table, here 7 and -1, fall back to
// the list of scale 0.
TEST(Scales, StepListsAndTheirFallback)
{
    EXPECT_EQ(hx::stepsFor(0), (std::vector<int>{0, 2, 3, 5, 7, 8, 10}));
    EXPECT_EQ(hx::stepsFor(3), (std::vector<int>{0, 2, 4, 7, 9}));
    EXPECT_EQ(hx::stepsFor(4).size(), 12u);
    EXPECT_EQ(hx::stepsFor(7), hx::stepsFor(0));
    EXPECT_EQ(hx::stepsFor(-1), hx::stepsFor(0));
}

// Every family, key and scale: deterministic, inside the loop, audible, and in key.
TEST(PatternGenerator, EveryPatternIsReproducibleBoundedAndInKey)
{
    // 0.61 sits just above 0.6, where the Demonic Bass grows from three notes to seven.
    const float energies[] = {0.0f, 0.33f, 0.5f, 0.61f, 0.66f, 0.9f, 1.0f};
    // The seed moves on before each combination, so the combinations do not all share one random
    // sequence.
    juce::int64 seed = 3;
    for (int type = 0; type < 13; ++type)
    {
        for (int style = 0; style < static_cast<int>(hx::styles().size()); ++style)
        {
            for (const int key : {0, 4, 8, 11})
            {
                for (int scale = 0; scale < 5; ++scale)
                {
                    for (const float energy : energies)
                    {
                        seed = nextTestSeed(seed);
                        const auto where = juce::String(type) + "/" + juce::String(style) + "/" +
                                           juce::String(key) + "/" + juce::String(scale) + "/" +
                                           juce::String(energy);
                        const auto pattern = hx::makePattern(type, key, scale, energy, seed, style);
                        ASSERT_TRUE(
                            identical(pattern, hx::makePattern(type, key, scale, energy, seed, style)));
                        // An empty pattern would pass the note loop below without a single check,
                        // so it has to be ruled out here.
                        ASSERT_FALSE(pattern.empty()) << where;

                        const bool percussion = hx::isPercussionType(type);
                        const bool demonic =
                            !percussion && hx::styleAt(style).patternKind == hx::PatternKind::Demonic;
                        // Default for the pitched types: scales 1 and 3 are held to the steps of
                        // scale 1, the others to those of scale 0. A pentatonic melody uses only
                        // part of its set, which the membership test allows. The branches below
                        // replace the set, and the single drum types must come before the general
                        // percussion case.
                        auto allowed = pitchClasses(hx::stepsFor(scale == 1 || scale == 3 ? 1 : 0));
                        if (demonic)
                            allowed = {0, 1, 7};
                        else if (type == kKick)
                            allowed = {0};
                        else if (type == kPerc)
                            allowed = pitchClasses(hx::stepsFor(scale == 4 ? 2 : scale));
                        else if (type == kTops)
                            allowed = {0, 7};
                        else if (percussion)
                            allowed = {0, 2};

                        for (const auto& e : pattern)
                        {
                            EXPECT_GE(e.start, 0.0) << where;
                            // The upper bound is exclusive because beat 16 is beat 0 of the next
                            // pass.
                            EXPECT_LT(e.start, 16.0) << where;
                            EXPECT_GE(e.length, 0.05) << where;
                            EXPECT_GE(e.note, 0) << where;
                            EXPECT_LE(e.note, 127) << where;
                            EXPECT_GT(e.velocity, 0.0f) << where;
                            EXPECT_LE(e.velocity, 1.0f) << where;
                            // C++ keeps the sign of the dividend in %, so a note below the key
                            // needs the second step: note 5 in key 11 gives -6, then 6.
                            const int pc = ((e.note - key) % 12 + 12) % 12;
                            EXPECT_TRUE(allowed.count(pc) == 1) << where << " note " << e.note;
                        }
                    }
                }
            }
        }
    }
    // The sweep would also pass for a generator that ignored its seed; two seeds with different
    // results rule that out.
    EXPECT_FALSE(
        identical(hx::makePattern(kLead, 9, 0, 0.5f, 1, 0), hx::makePattern(kLead, 9, 0, 0.5f, 2, 0)));
}

TEST(PatternGenerator, DispatchFollowsTypeAndStyle)
{
    for (juce::int64 seed = 1; seed <= 20; ++seed)
    {
        // Synth without a style plays the seventh-chord riff; under a style without a family it plays chords.
        EXPECT_TRUE(identical(hx::makePattern(kSynth, 9, 0, 0.5f, seed, 0),
                              stylePattern(hx::PatternKind::PeakTime, kSynth, 9, 0, 0.5f, seed)));
        EXPECT_TRUE(identical(hx::makePattern(kSynth, 9, 0, 0.5f, seed, kGlassStyle),
                              hx::makePattern(kKeys, 9, 0, 0.5f, seed, kGlassStyle)));
        // Shows that the riff and the chords really differ, without which the two checks above
        // would say little about the style's effect.
        EXPECT_FALSE(identical(hx::makePattern(kSynth, 9, 0, 0.5f, seed, kGlassStyle),
                               hx::makePattern(kSynth, 9, 0, 0.5f, seed, 0)));
        // A style family wins over the type; a Bleep without one bleeps.
        EXPECT_TRUE(identical(hx::makePattern(kPad, 2, 1, 0.7f, seed, kAcidStyle),
                              stylePattern(hx::PatternKind::Acid, kPad, 2, 1, 0.7f, seed)));
        EXPECT_TRUE(identical(hx::makePattern(kBleep, 2, 1, 0.7f, seed, 0),
                              stylePattern(hx::PatternKind::Bleep, kBleep, 2, 1, 0.7f, seed)));
        // Chromatic reads as Minor in the melodies and as Minor Pent in the phrases.
        EXPECT_TRUE(identical(hx::makePattern(kLead, 5, 4, 0.8f, seed, 0),
                              hx::makePattern(kLead, 5, 0, 0.8f, seed, 0)));
        EXPECT_TRUE(identical(hx::makePattern(kBleep, 5, 4, 0.8f, seed, 0),
                              hx::makePattern(kBleep, 5, 2, 0.8f, seed, 0)));
        // Out-of-range types read as the nearest end.
        EXPECT_TRUE(
            identical(hx::makePattern(20, 5, 0, 0.8f, seed, 0), hx::makePattern(kTops, 5, 0, 0.8f, seed, 0)));
    }
}

TEST(MelodicPatterns, BassLengthsAndPitchesFollowTheEnergy)
{
    for (juce::int64 seed = 1; seed <= 50; ++seed)
    {
        // Low energy: roots only, one pitch per bar, notes up to 1.8 beats.
        const auto low = hx::makePattern(kBass, 9, 0, 0.2f, seed, 0);
        // The set drops repeated pitches, so a size of 1 means that all notes of the bar share one
        // pitch. Bars without notes get no entry and are not checked.
        std::map<int, std::set<int>> pitchesPerBar;
        for (const auto& e : low)
        {
            pitchesPerBar[barOf(e)].insert(e.note);
            EXPECT_LE(e.length, 1.8 + 1e-9);
        }
        for (const auto& [bar, pitches] : pitchesPerBar)
            EXPECT_EQ(pitches.size(), 1u) << bar;

        // At energy 0.7 the longest allowed note shrinks from 1.8 beats to 0.45. The tiny margin
        // absorbs rounding.
        for (const auto& e : hx::makePattern(kBass, 9, 0, 0.7f, seed, 0))
            EXPECT_LE(e.length, 0.45 + 1e-9);
    }
}

TEST(MelodicPatterns, LeadBellAndPadShapes)
{
    // Whether the fourth note drops out depends on the seed, so it is collected over all 50 seeds
    // and checked once after the loop.
    bool bellLostSlotThree = false;
    for (juce::int64 seed = 1; seed <= 50; ++seed)
    {
        const auto lead = hx::makePattern(kLead, 9, 0, 0.2f, seed, 0);
        EXPECT_LE(lead.size(), 16u);
        for (const auto& e : lead)
            EXPECT_EQ(e.start, std::floor(e.start)) << "four one-beat slots per bar";

        // A quiet Bell may skip the fourth note of a bar, never the first three.
        const auto bell = hx::makePattern(kBell, 9, 0, 0.2f, seed, 0);
        // Slots are whole beats in the bar. Indexing a bar without notes creates an empty set, so
        // the count below is 0 and the check fails plainly.
        std::map<int, std::set<int>> slots;
        for (const auto& e : bell)
            slots[barOf(e)].insert(static_cast<int>(std::fmod(e.start, 4.0)));
        for (int bar = 0; bar < 4; ++bar)
        {
            for (int slot = 0; slot < 3; ++slot)
                EXPECT_EQ(slots[bar].count(slot), 1u) << seed << " " << bar << " " << slot;
            bellLostSlotThree = bellLostSlotThree || slots[bar].count(3) == 0;
        }

        const auto pad = hx::makePattern(kPad, 9, 0, 0.5f, seed, 0);
        EXPECT_EQ(pad.size(), 16u);
        const auto busyPad = hx::makePattern(kPad, 9, 0, 0.8f, seed, 0);
        // Asserted rather than expected, because the loop below indexes up to 19. The extra note
        // is the last of its bar's five: for bar 2 that is index 14, at beat 10.
        ASSERT_EQ(busyPad.size(), 20u);
        for (int bar = 0; bar < 4; ++bar)
            EXPECT_EQ(busyPad[static_cast<size_t>(5 * bar + 4)].start, 4.0 * bar + 2.0);
    }
    EXPECT_TRUE(bellLostSlotThree);

    // Every minor progression starts on degree 0: the Pad's first root is the key's root.
    EXPECT_EQ(hx::makePattern(kPad, 9, 0, 0.5f, 4, 0).front().note, 45);
    // The root is 48 plus the folded key: 48 - 3 = 45 for key 9 above, 48 + 7 = 55 for key 7.
    EXPECT_EQ(hx::makePattern(kPad, 7, 0, 0.5f, 4, 0).front().note, 55);
}

TEST(StylePatterns, FixedShapesOfTheStyleFamilies)
{
    const auto count = [](const Pattern& p) { return p.size(); };
    // 0.6 itself still gives the short form, so the step to seven notes needs an energy above it.
    EXPECT_EQ(count(stylePattern(hx::PatternKind::Demonic, kBass, 9, 0, 0.6f, 1)), 3u);
    EXPECT_EQ(count(stylePattern(hx::PatternKind::Demonic, kBass, 9, 0, 0.61f, 1)), 7u);
    EXPECT_TRUE(stylePattern(hx::PatternKind::None, kBass, 9, 0, 0.5f, 1).empty());
    EXPECT_TRUE(stylePattern(static_cast<hx::PatternKind>(12), kBass, 9, 0, 0.5f, 1).empty());

    for (juce::int64 seed = 1; seed <= 30; ++seed)
    {
        const auto ambient = stylePattern(hx::PatternKind::Ambient, kPad, 9, 0, 0.3f, seed);
        // Two groups of five notes, at beats 0 and 8, fill the 16 beats.
        ASSERT_EQ(ambient.size(), 10u);
        for (size_t i = 0; i < ambient.size(); ++i)
            EXPECT_EQ(ambient[i].start, i < 5 ? 0.0 : 8.0);

        // Dub stabs gain the ninth only above 0.4.
        for (const auto& [energy, size] : {std::pair<float, size_t>{0.4f, 4}, {0.41f, 5}})
        {
            // Grouping by the exact double works only because the notes of one stab carry the same
            // start value.
            std::map<double, size_t> stabs;
            for (const auto& e : stylePattern(hx::PatternKind::DubTechno, kKeys, 9, 0, energy, seed))
                ++stabs[e.start];
            for (const auto& [start, tones] : stabs)
                EXPECT_EQ(tones, size) << start;
        }

        // Bleeps: an eight-beat phrase twice, on half beats below energy 0.5.
        const auto bleep = stylePattern(hx::PatternKind::Bleep, kBleep, 9, 0, 0.4f, seed);
        // Each note is followed directly by its repeat eight beats later, so the loop walks in
        // pairs. An odd size would make i + 1 run past the end.
        ASSERT_EQ(bleep.size() % 2, 0u);
        for (size_t i = 0; i < bleep.size(); i += 2)
        {
            EXPECT_EQ(bleep[i + 1].start, bleep[i].start + 8.0);
            EXPECT_EQ(bleep[i + 1].note, bleep[i].note);
            EXPECT_EQ(bleep[i].start * 2.0, std::floor(bleep[i].start * 2.0));
        }

        // Acid sits on the low base even for a Pad; Hypnotic on a Pad sits an octave up.
        const int e = keyOffset(9);
        // For key 9 the limit is -3 + 48 = 45, the highest note allowed to Acid and the lowest
        // allowed to Hypnotic.
        for (const auto& n : hx::makePattern(kPad, 9, 0, 0.5f, seed, kAcidStyle))
            EXPECT_LE(n.note, e + 48);
        for (const auto& n : hx::makePattern(kPad, 9, 0, 0.5f, seed, kHypnoticStyle))
            EXPECT_GE(n.note, e + 48);
    }
}

// Each riff step takes all of its draws whether it hits or not, so a step's note and length in the
// unvaried first bar do not depend on how often steps hit.
TEST(StylePatterns, RiffStepsDrawTheSameWhetherOrNotTheyHit)
{
    for (const auto kind : {hx::PatternKind::Hypnotic, hx::PatternKind::Acid, hx::PatternKind::Minimal})
    {
        for (juce::int64 seed = 1; seed <= 20; ++seed)
        {
            // Both maps go from step to note and length. If a silent step skipped its draws, later
            // steps would read other random values and the two maps would disagree.
            std::map<int, std::pair<int, double>> quiet, busy;
            for (const auto& e : stylePattern(kind, kLead, 9, 0, 0.0f, seed))
                if (barOf(e) == 0)
                    quiet[stepOf(e)] = {e.note, e.length};
            for (const auto& e : stylePattern(kind, kLead, 9, 0, 1.0f, seed))
                if (barOf(e) == 0)
                    busy[stepOf(e)] = {e.note, e.length};
            // Only steps that sound at both energies can be compared; the rest are passed over.
            for (const auto& [step, noteAndLength] : quiet)
                if (busy.count(step) == 1)
                {
                    EXPECT_EQ(busy[step], noteAndLength)
                        << static_cast<int>(kind) << " " << seed << " " << step;
                }
        }
    }
}

TEST(DrumPatterns, KickFollowsTheKeyAndGoesSparseForCalmStyles)
{
    // The kick folds at a lower key than keyOffset does: key 2 already drops to 24 + 2 = 26, while
    // keys 0 and 1 stay at 36 and 37.
    EXPECT_EQ(hx::makePattern(kKick, 2, 0, 0.5f, 1, 0).front().note, 26);
    EXPECT_EQ(hx::makePattern(kKick, 0, 0, 0.5f, 1, 0).front().note, 36);
    EXPECT_EQ(hx::makePattern(kKick, 1, 0, 0.5f, 1, 0).front().note, 37);

    for (const int style : {kDubTechnoStyle, kMinimalStyle, kAmbientStyle})
    {
        const auto kick = hx::makePattern(kKick, 9, 0, 0.9f, 1, style);
        ASSERT_EQ(kick.size(), 12u);
        const double sparseBeats[] = {0.0, 1.5, 2.5};
        // Three hits per bar: i / 3 is the bar and i % 3 the hit. For i = 7 that is 4 * 2 + 1.5 =
        // 9.5.
        for (size_t i = 0; i < kick.size(); ++i)
            EXPECT_EQ(kick[i].start, 4.0 * static_cast<double>(i / 3) + sparseBeats[i % 3]);
    }

    // Four on the floor, with the fill of the energy band in the last bar.
    const auto fill = hx::makePattern(kKick, 9, 0, 0.9f, 1, 0);
    std::vector<double> lastBar;
    for (const auto& e : fill)
        if (e.start >= 12.0)
            lastBar.push_back(e.start - 12.0);
    // The first three bars hold four hits each, which makes the 12. The fill adds 2.75 and 3.75 to
    // the last bar's four beats.
    EXPECT_EQ(fill.size(), 12u + lastBar.size());
    EXPECT_EQ(lastBar, (std::vector<double>{0.0, 1.0, 2.0, 2.75, 3.0, 3.75}));
}

TEST(DrumPatterns, HatsPercAndTopsKeepTheirFixedSteps)
{
    // At this energy the hat sounds on all 16 steps of the four bars.
    EXPECT_EQ(hx::makePattern(kClosedHat, 9, 0, 0.9f, 1, 0).size(), 64u);

    for (juce::int64 seed = 1; seed <= 40; ++seed)
    {
        std::map<int, std::set<int>> percSteps;
        for (const auto& e : hx::makePattern(kPerc, 9, 0, 0.7f, seed, 0))
        {
            percSteps[barOf(e)].insert(stepOf(e));
            // The difference is the delay past the sixteenth grid. Comparing two booleans tests
            // both directions: odd steps must be late and even steps must not be. A start of 0.77
            // is 0.02 late on step 3, so both sides are true.
            EXPECT_EQ(e.start - std::floor(e.start * 4.0) / 4.0 > 0.01, stepOf(e) % 2 == 1)
                << "late off-beats";
        }
        for (int bar = 0; bar < 4; ++bar)
        {
            for (const int never : {0, 4, 8, 12})
                EXPECT_EQ(percSteps[bar].count(never), 0u);
            for (const int always : {3, 10})
                EXPECT_EQ(percSteps[bar].count(always), 1u);
        }

        std::map<int, std::set<int>> topsSteps;
        for (const auto& e : hx::makePattern(kTops, 9, 0, 0.2f, seed, 0))
            topsSteps[barOf(e)].insert(stepOf(e));
        // Only the first three bars are held to these steps, which lie halfway between the beats.
        for (int bar = 0; bar < 3; ++bar)
            for (const int always : {2, 6, 10, 14})
                EXPECT_EQ(topsSteps[bar].count(always), 1u);
    }
}
