// Pins one patch per design branch and one pattern per family to exact values, so any change to the
// order of random draws shows up here. After an intended change, run with NZ_GOLDEN=1, review the
// printed tables and paste them back below.

#include "Generator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

namespace
{
// Feeds fixed arguments and seeds to the sound and pattern generators and compares the results bit
// for bit or value for value with tables in the source. Case n is checked against golden row n, so
// both lists must keep the same order and length. A patch is compared value by value; a pattern by
// its event count, a hash over all its events, and its first three events in readable form. With
// NZ_GOLDEN=1 both tests print their table as C++ source and skip the comparison, going through
// the same generator calls.
struct PatchCase
{
    const char* name;
    int type;
    float energy, character;
    juce::int64 seed;
    // Tells the generator which of the four slots hold a sample; padTwoSlots marks the middle two.
    std::array<bool, 4> loaded;
    int style;
};

// The name is used only in failure messages and as the comment above the printed row, but every
// other field changes what is generated, so editing one means printing the row again.
const PatchCase kPatchCases[] = {
    {"bassAtCrushEdge", 0, 0.85f, 0.2f, 20240611, {false, false, false, false}, 0},
    {"padTwoSlots", 2, 0.3f, 0.8f, 4242, {false, true, true, false}, 0},
    {"kickDubTechno", 8, 0.81f, 0.7f, 777, {true, false, false, false}, 5},
    {"leadPeakTime", 1, 0.9f, 0.65f, 123456789, {true, true, true, true}, 6},
};

// The key counts semitones from C: the industrial case has key 11, and its pinned pattern starts
// on note 35, which is 11 modulo 12.
struct PatternCase
{
    const char* name;
    int type, key, scale;
    float energy;
    juce::int64 seed;
    int style;
};

// Each row has its own seed, and a new row needs a golden row at the same index.
const PatternCase kPatternCases[] = {
    {"bass", 0, 9, 0, 0.7f, 101, 0},        {"lead", 1, 4, 1, 0.5f, 102, 0},
    {"pad", 2, 7, 0, 0.8f, 103, 0},         {"bell", 3, 0, 3, 0.2f, 104, 0},
    {"keys", 5, 10, 2, 0.5f, 105, 0},       {"texture", 6, 2, 0, 0.4f, 106, 0},
    {"hypnotic", 4, 9, 0, 0.55f, 107, 1},   {"raw", 0, 9, 0, 0.75f, 108, 3},
    {"industrial", 0, 11, 0, 0.9f, 109, 4}, {"dubTechno", 5, 9, 0, 0.35f, 110, 5},
    {"peakTime", 1, 9, 1, 0.9f, 111, 6},    {"acid", 0, 9, 0, 0.7f, 112, 7},
    {"minimal", 4, 3, 2, 0.4f, 113, 8},     {"bleep", 4, 9, 0, 0.5f, 114, 12},
    {"alien", 1, 9, 4, 0.6f, 115, 16},      {"ambient", 2, 9, 1, 0.25f, 116, 11},
    {"demonic", 0, 9, 0, 0.75f, 117, 15},   {"kick", 8, 9, 0, 0.9f, 118, 0},
    {"perc", 9, 9, 0, 0.6f, 119, 0},        {"hiHat", 10, 9, 0, 0.5f, 120, 0},
    {"closedHat", 11, 9, 0, 0.9f, 121, 0},  {"tops", 12, 9, 0, 0.7f, 122, 0},
};

// Values are stored by position without their ids, so the order in which the generator lists its
// parameters is pinned too. The array size has to follow the number of parameters; the test stops
// if the two differ.
struct GoldenPatch
{
    float values[26];
    unsigned gatePattern;
};

// Holds the same four fields that the hash covers, in the order in which they are printed.
struct GoldenEvent
{
    double start, length;
    int note;
    float velocity;
};

// The first three events are there for the reader, to show what kind of change happened. The count
// and the hash guard the rest: of the 55 events in the tops case, 52 are covered by those two
// alone.
struct GoldenPattern
{
    size_t count;
    unsigned long long hash;
    GoldenEvent first[3];
};

// clang-format off
// ---- golden patches (NZ_GOLDEN=1 prints this table) ----
const std::vector<GoldenPatch> kGoldenPatches{
    // bassAtCrushEdge
    {{0.308561295f, 0.523419917f, 0.434674889f, 0.00101090502f, 0.198502555f, 0.675377548f, 0.0440436229f, 0.360307127f, 0.317595124f, 0.568151653f, 0.601445675f, -0.182198137f, 2.0f, 0.148477897f, 0.0873987526f, 0.305410892f, 0.228193849f, 0.0509567223f, 0.577083826f, 0.0f, 0.0f, 0.0f, 0.31724599f, 0.0f, 8.0f, 0.21378161f}, 0x7375},
    // padTwoSlots
    {{0.475162625f, 0.662787795f, 0.0466431752f, 0.719259679f, 1.60785663f, 0.790170789f, 2.40428972f, 0.6845631f, 0.168979257f, 0.254294366f, 0.182558835f, 0.384043038f, 7.0f, 0.414206058f, 0.883439422f, 0.66508764f, 0.576089144f, 0.460046172f, 0.0f, 0.470942438f, 0.286339879f, 0.0f, 0.400177985f, 1.0f, 1.0f, 0.0f}, 0xb5f5},
    // kickDubTechno
    {{0.0611270182f, 0.145230591f, 0.051980067f, 0.0241908319f, 0.414057195f, 0.0f, 0.0876893997f, 0.364756763f, 0.0694796443f, 0.685077012f, 0.114941657f, -0.276842088f, 1.0f, 0.327289164f, 0.694678307f, 0.248996288f, 0.317029566f, 0.0130563527f, 0.533945203f, 0.510230005f, 0.0f, 0.0f, 0.409159869f, 0.0f, 6.0f, 0.0f}, 0x3aab},
    // leadPeakTime
    {{0.98499155f, 0.751274407f, 0.361771435f, 0.00246710004f, 0.314825624f, 0.467738271f, 0.105161302f, 0.733786762f, 0.380204439f, 0.408199191f, 0.517872334f, 0.211106122f, 7.0f, 0.398165464f, 0.751296937f, 0.289883852f, 0.27534017f, 0.296699435f, 0.163150594f, 0.247452855f, 0.261077374f, 0.0265831091f, 0.381589115f, 1.0f, 5.0f, 0.6242733f}, 0xdddd},
};
// ---- golden patterns (NZ_GOLDEN=1 prints this table) ----
const std::vector<GoldenPattern> kGoldenPatterns{
    // bass
    {16, 0xfb103cde641aa73bULL, {{0.5, 0.45000000000000001, 33, 0.767872691f}, {1.5, 0.45000000000000001, 40, 0.808301866f}, {2.5, 0.45000000000000001, 33, 0.823638201f}}},
    // lead
    {16, 0xb43f40d3958c5947ULL, {{0, 0.84999999999999998, 68, 0.949999988f}, {1, 0.84999999999999998, 64, 0.823416173f}, {2, 0.42499999999999999, 66, 0.756306052f}}},
    // pad
    {20, 0xfe0a74762dfd2000ULL, {{0, 3.9500000000000002, 55, 0.846563041f}, {0, 3.9500000000000002, 58, 0.846563041f}, {0, 3.9500000000000002, 62, 0.846563041f}}},
    // bell
    {14, 0xbd2a442a62765c46ULL, {{0, 0.90000000000000002, 77, 0.949999988f}, {1, 0.90000000000000002, 77, 0.841219425f}, {2, 0.90000000000000002, 77, 0.834285378f}}},
    // keys
    {48, 0xa5970a4dd4f33eccULL, {{0, 1.3800000000000001, 46, 0.949999988f}, {0, 1.3800000000000001, 49, 0.949999988f}, {0, 1.3800000000000001, 53, 0.949999988f}}},
    // texture
    {12, 0x25ac3843d6021cc5ULL, {{0, 3.9500000000000002, 50, 0.827272713f}, {0, 3.9500000000000002, 57, 0.827272713f}, {0, 3.9500000000000002, 62, 0.827272713f}}},
    // hypnotic
    {32, 0xc248f59dfd3207d1ULL, {{0, 0.20000000000000001, 48, 0.736795425f}, {0.25, 0.45000000000000001, 45, 0.916733086f}, {1.25, 0.20000000000000001, 55, 0.98473227f}}},
    // raw
    {48, 0x9f93cdbbd8365e0aULL, {{0, 0.20000000000000001, 33, 0.777384102f}, {0.5, 0.20000000000000001, 33, 0.912455976f}, {0.75, 0.20000000000000001, 33, 0.76900214f}}},
    // industrial
    {32, 0x83cfc4d531d31c8bULL, {{0, 0.20000000000000001, 35, 0.631190538f}, {0.75, 0.20000000000000001, 35, 0.785130918f}, {1, 0.20000000000000001, 35, 0.714439094f}}},
    // dubTechno
    {48, 0xdb630d31b461b313ULL, {{0.75, 0.20000000000000001, 45, 0.934885621f}, {0.75, 0.20000000000000001, 48, 0.934885621f}, {0.75, 0.20000000000000001, 52, 0.934885621f}}},
    // peakTime
    {64, 0xc12685dd63232da7ULL, {{0.5, 0.34999999999999998, 45, 0.723577678f}, {0.5, 0.34999999999999998, 49, 0.723577678f}, {0.5, 0.34999999999999998, 52, 0.723577678f}}},
    // acid
    {56, 0x822755dd9e790246ULL, {{0, 0.20000000000000001, 43, 0.617772698f}, {0.25, 0.45000000000000001, 33, 0.673460603f}, {0.5, 0.45000000000000001, 33, 0.96045053f}}},
    // minimal
    {28, 0xb3552c227e0c452dULL, {{0, 0.14999999999999999, 61, 0.658823729f}, {0.5, 0.14999999999999999, 51, 0.987897635f}, {1, 0.14999999999999999, 58, 0.616255045f}}},
    // bleep
    {34, 0x8aca557a310963beULL, {{0, 0.14999999999999999, 65, 0.946499944f}, {8, 0.14999999999999999, 65, 0.946499944f}, {0.25, 0.14999999999999999, 69, 0.713656008f}}},
    // alien
    {18, 0xed89cacb0a3727e2ULL, {{0, 0.2903631329536438, 69, 0.989281714f}, {8, 0.2903631329536438, 69, 0.989281714f}, {1, 0.1566188782453537, 79, 0.698444486f}}},
    // ambient
    {10, 0x2fc1691ebd520153ULL, {{0, 7.9000000000000004, 45, 0.822344303f}, {0, 7.9000000000000004, 49, 0.822344303f}, {0, 7.9000000000000004, 52, 0.822344303f}}},
    // demonic
    {7, 0x95ddbacb6ab03875ULL, {{0, 15.9, 33, 0.850000024f}, {0, 15.9, 40, 0.75f}, {8, 7.9000000000000004, 46, 0.600000024f}}},
    // kick
    {18, 0xb5146909965743dcULL, {{0, 0.20000000000000001, 33, 0.949999988f}, {1, 0.20000000000000001, 33, 0.949999988f}, {2, 0.20000000000000001, 33, 0.949999988f}}},
    // perc
    {28, 0xdcd8d482aec29aaeULL, {{0.28000000000000003, 0.14999999999999999, 45, 0.589784205f}, {0.5, 0.14999999999999999, 52, 0.741016269f}, {0.78000000000000003, 0.14999999999999999, 48, 0.899999976f}}},
    // hiHat
    {20, 0xa4bacaabf64dc90ULL, {{0.5, 0.10000000000000001, 57, 0.972308457f}, {1.5, 0.10000000000000001, 57, 0.950627565f}, {2.5, 0.10000000000000001, 57, 0.916044295f}}},
    // closedHat
    {64, 0x3c199239f70b3343ULL, {{0, 0.10000000000000001, 59, 0.630748749f}, {0.28000000000000003, 0.10000000000000001, 59, 0.643827081f}, {0.5, 0.10000000000000001, 57, 0.932998717f}}},
    // tops
    {55, 0x3444dc71f270e347ULL, {{0, 0.10000000000000001, 57, 0.600000024f}, {0.28000000000000003, 0.10000000000000001, 57, 0.443769753f}, {0.5, 0.10000000000000001, 57, 0.949999988f}}},
};
// clang-format on

// FNV-1a over the exact bits of every field.
unsigned long long hashOf(const std::vector<hx::NoteEvent>& events)
{
    // The starting value is part of every pinned hash, so changing it invalidates the whole
    // pattern table.
    unsigned long long h = 1469598103934665603ULL;
    // h carries over from call to call, so the result depends on the order of fields and events:
    // the same notes in another order give another hash.
    auto mix = [&h](const void* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            // Reading the bytes as unsigned keeps a byte such as 0x80 from being sign-extended
            // into the upper bits of h. The multiplication below is meant to overflow, which is
            // well defined for unsigned types.
            h ^= static_cast<const unsigned char*>(data)[i];
            h *= 1099511628211ULL;
        }
    };
    for (const auto& e : events)
    {
        // Fields are mixed one at a time, so padding in the struct could never reach the hash.
        // Since raw bits are used, even 0.0 and -0.0 count as different, although they compare
        // equal.
        mix(&e.start, sizeof(e.start));
        mix(&e.length, sizeof(e.length));
        mix(&e.note, sizeof(e.note));
        mix(&e.velocity, sizeof(e.velocity));
    }
    return h;
}

// Only the exact text 1 switches to printing; a setting such as NZ_GOLDEN=true still runs the
// comparison.
bool regenerating()
{
    return juce::SystemStats::getEnvironmentVariable("NZ_GOLDEN", {}) == "1";
}

// Printing and comparing both come through here, so the table is made with exactly the arguments
// it is later checked against.
hx::GeneratedSound patchFor(const PatchCase& c)
{
    return hx::generateSound(c.type, c.energy, c.character, c.seed, c.loaded, c.style);
}

// Shared by both modes for the same reason as patchFor; the three leading integers are easy to
// swap unnoticed.
std::vector<hx::NoteEvent> patternFor(const PatternCase& c)
{
    return hx::makePattern(c.type, c.key, c.scale, c.energy, c.seed, c.style);
}

// Nine significant digits are enough to read any float back unchanged, which the exact comparison
// relies on.
std::string exactFloat(float v)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(v));
    std::string literal = text;
    // A whole number prints without a point, and 8f is not a valid literal, so 8 becomes 8.0 and
    // then 8.0f. Text with an exponent, such as 1e-05, only needs the suffix.
    if (literal.find_first_of(".e") == std::string::npos)
        literal += ".0";
    return literal + "f";
}

// A double needs 17 significant digits to survive the round trip, which is why 0.45 appears as
// 0.45000000000000001. No suffix is added, and a plain 0 is still accepted by a double field.
std::string exactDouble(double v)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.17g", v);
    return text;
}
} // namespace

TEST(GeneratorGolden, PatchesMatchThePinnedValues)
{
    if (regenerating())
    {
        std::cout << "const std::vector<GoldenPatch> kGoldenPatches{\n";
        for (const auto& c : kPatchCases)
        {
            const auto patch = patchFor(c);
            std::cout << "    // " << c.name << "\n    {{";
            for (size_t i = 0; i < patch.params.size(); ++i)
                std::cout << (i == 0 ? "" : ", ") << exactFloat(patch.params[i].second);
            // std::hex stays set on the stream, so it is undone at once; otherwise later integers,
            // such as the notes in the pattern table, would come out in hex and 33 would read 21.
            std::cout << "}, 0x" << std::hex << patch.gatePattern << std::dec << "},\n";
        }
        std::cout << "};\n";
        // The skip also leaves the test, so fresh output is never compared with the old table and
        // the run is not reported as a pass.
        GTEST_SKIP() << "printed the golden patches";
    }

    // Has to stop the test rather than just record a failure: the loop indexes the golden table by
    // case number, and a missing row would be read past its end.
    ASSERT_EQ(kGoldenPatches.size(), std::size(kPatchCases)) << "regenerate with NZ_GOLDEN=1";
    for (size_t n = 0; n < std::size(kPatchCases); ++n)
    {
        const auto patch = patchFor(kPatchCases[n]);
        const auto& golden = kGoldenPatches[n];
        // Guards the fixed array in the same way, before values[i] is read for each generated
        // parameter.
        ASSERT_EQ(patch.params.size(), std::size(golden.values));
        // The comparison is exact, with no tolerance, so a difference in the last bit of a value
        // fails and names the parameter's id.
        for (size_t i = 0; i < patch.params.size(); ++i)
            EXPECT_EQ(patch.params[i].second, golden.values[i])
                << kPatchCases[n].name << " " << patch.params[i].first;
        EXPECT_EQ(patch.gatePattern, golden.gatePattern) << kPatchCases[n].name;
    }
}

TEST(GeneratorGolden, PatternsMatchThePinnedValues)
{
    if (regenerating())
    {
        std::cout << "const std::vector<GoldenPattern> kGoldenPatterns{\n";
        for (const auto& c : kPatternCases)
        {
            const auto events = patternFor(c);
            std::cout << "    // " << c.name << "\n    {" << events.size() << ", 0x" << std::hex
                      << hashOf(events) << std::dec << "ULL, {";
            // Exactly three entries are printed because the row has a fixed array of three; a
            // shorter pattern is filled up with zero events.
            for (size_t i = 0; i < 3; ++i)
            {
                const auto e = i < events.size() ? events[i] : hx::NoteEvent{0.0, 0.0, 0, 0.0f};
                std::cout << (i == 0 ? "" : ", ") << "{" << exactDouble(e.start) << ", "
                          << exactDouble(e.length) << ", " << e.note << ", " << exactFloat(e.velocity) << "}";
            }
            std::cout << "}},\n";
        }
        std::cout << "};\n";
        GTEST_SKIP() << "printed the golden patterns";
    }

    // As with the patches, the lengths must agree before rows are paired by index.
    ASSERT_EQ(kGoldenPatterns.size(), std::size(kPatternCases)) << "regenerate with NZ_GOLDEN=1";
    for (size_t n = 0; n < std::size(kPatternCases); ++n)
    {
        const auto events = patternFor(kPatternCases[n]);
        const auto& golden = kGoldenPatterns[n];
        const auto* name = kPatternCases[n].name;
        // These checks do not stop the test, so one run reports the count, the hash and the
        // differing events for every case that changed.
        EXPECT_EQ(events.size(), golden.count) << name;
        EXPECT_EQ(hashOf(events), golden.hash) << name;
        // The second condition keeps a pattern that has shrunk below three events from being read
        // past its end; the count check above already reports it.
        for (size_t i = 0; i < 3 && i < events.size(); ++i)
        {
            // Events are compared in the order the generator returns them, which need not be by
            // time: the bleep case starts at 0, 8 and then 0.25. Sorting them would break both
            // this check and the hash.
            EXPECT_EQ(events[i].start, golden.first[i].start) << name << " " << i;
            EXPECT_EQ(events[i].length, golden.first[i].length) << name << " " << i;
            EXPECT_EQ(events[i].note, golden.first[i].note) << name << " " << i;
            EXPECT_EQ(events[i].velocity, golden.first[i].velocity) << name << " " << i;
        }
    }
}
