/*
 * Turns a sound type, key, scale, energy, seed and style into four bars of preview notes.
 * makePattern seeds one random generator and either hands it to the drum or style generators or
 * goes on to makeMelodicPattern, which picks a chord progression, fills a Context and calls the
 * writer for the type. The writers read that Context and append to a shared list. They all draw
 * from the same generator, so adding, removing or reordering a draw changes every later random
 * choice for a given seed.
 */
#include "Generator.h"

#include "Params.h"
#include "Styles.h"

#include <cmath>
#include <cstdlib>

// The preview loop's entry point and the melodic generators of the pitched types. Velocities are
// 32-bit float arithmetic; start times and lengths are beats in double.

namespace hx
{
namespace
{
using gen::degreeNote;
using gen::floorDiv;
using gen::note;
using gen::uniform;

using Progression = std::array<int, 4>;
// One scale degree per bar, counted from 0, so 0 is the chord on the key itself.
const Progression kMinorProgs[] = {{0, 5, 2, 6}, {0, 3, 4, 0}, {0, 6, 5, 6}, {0, 5, 3, 4}};
const Progression kMajorProgs[] = {{0, 4, 5, 3}, {0, 5, 3, 4}, {3, 4, 0, 5}, {0, 3, 4, 3}};

// Indexed by 3 x energy band + variant.
const char* const kBassRhythms[] = {
    "x.......x.......", "x...............", "x.......x...x...", //
    "x..x..x...x.x...", "x.x...x.x..x..x.", "x..x..x.x..x....", //
    "..x...x...x...x.", "x.xx.xx.x.xx.xx.", "x..xx.x.x..xx.x.",
};
const char* const kChordRhythms[] = {"x...............", "x.....x...x.....", "x.x..x.x..x.x.x."};

bool isHit(const char* rhythm, int step)
{
    return rhythm[step] == 'x';
}

// The next hit after a step, or 16 when the bar has none: how long the step's note may ring.
int nextHit(const char* rhythm, int step)
{
    for (int j = step + 1; j < 16; ++j)
        if (isHit(rhythm, j))
            return j;
    return 16;
}

// A bar is 4 beats and a step a quarter beat, so bar 1, step 6 starts at beat 5.5.
double stepStart(int bar, int step)
{
    return 4.0 * bar + 0.25 * step;
}

float offbeatVelocity(juce::Random& random)
{
    return uniform(random, 0.68f, 0.85f);
}

// The two scale lists are held by reference and must outlive the Context.
struct Context
{
    int e = 0;
    float energy = 0.0f;
    const std::vector<int>& harmony;
    const std::vector<int>& melody;
    Progression progression{};
    int variant = 0;
};

void writeBass(const Context& c, juce::Random& random, std::vector<NoteEvent>& out)
{
    const int base = c.e + 36;
    // Band and variant must both stay within 0 to 2 to remain inside the nine rows; band 1 with
    // variant 2 reads row 5.
    const char* rhythm = kBassRhythms[3 * gen::energyBand(c.energy) + c.variant];
    const double cap = c.energy >= 0.66f ? 0.5 : 2.0;
    for (int bar = 0; bar < 4; ++bar)
    {
        const int d = c.progression[static_cast<size_t>(bar)];
        const int root = degreeNote(base, d, c.harmony);
        const int octave = root + 12;
        const int fifth = degreeNote(base, d + 4, c.harmony);
        for (int i = 0; i < 16; ++i)
        {
            if (!isHit(rhythm, i))
                continue;
            const int next = nextHit(rhythm, i);
            // Drawn even when low energy ignores it, so the draws per hit do not depend on that
            // threshold.
            const float u = random.nextFloat();
            int pitch = root;
            // From 0.33 energy a hit jumps to the octave 18% of the time and to the fifth 10%;
            // otherwise it stays on the root.
            if (c.energy >= 0.33f)
                pitch = u < 0.18f ? octave : (u < 0.28f ? fifth : root);
            // The note fills 90% of the gap to the next hit, up to the cap: a gap of 8 steps is 2
            // beats and gives 1.8, or 0.45 when the cap is 0.5.
            const double length = std::max(std::min(cap, 0.25 * (next - i)) * 0.9, 0.05);
            const float velocity = i == 0 ? 0.95f : offbeatVelocity(random);
            out.push_back(note(stepStart(bar, i), length, pitch, velocity));
        }
    }
}

// A melody that walks the scale and is pulled towards each bar's chord root.
void writeLead(const Context& c, juce::Random& random, std::vector<NoteEvent>& out)
{
    const int base = c.e + 60;
    const auto& m = c.melody;
    const int n = static_cast<int>(m.size());
    const int band = gen::energyBand(c.energy);
    // Grid times slots is 4 beats in every band, so a bar is always filled exactly.
    const double grid = band == 0 ? 1.0 : (band == 1 ? 0.5 : 0.25);
    const int slots = band == 0 ? 4 : (band == 1 ? 8 : 16);
    const float restChance = band == 0 ? 0.15f : (band == 1 ? 0.25f : 0.3f);

    // The rests are drawn once and reused in all four bars, so the rhythm repeats while the
    // pitches move. The first slot always sounds, which gives each bar's root a note.
    std::array<bool, 16> on{};
    on[0] = true;
    for (int i = 1; i < slots; ++i)
        on[static_cast<size_t>(i)] = random.nextFloat() > restChance;

    // Turns a scale position into semitones above the base. floorDiv keeps the index valid below
    // zero: with 7 notes, position -1 is octave -1, index 6.
    auto relative = [&m, n](int p)
    {
        const int octave = floorDiv(p, n);
        return 12 * octave + m[static_cast<size_t>(p - n * octave)];
    };

    int l = 0;
    for (int bar = 0; bar < 4; ++bar)
    {
        const int d = c.progression[static_cast<size_t>(bar)];
        const int octave = floorDiv(d, 7);
        const int root = c.harmony[static_cast<size_t>(d - 7 * octave)];
        int best = 99, target = l;
        for (int p = -n; p < 2 * n; ++p)
        {
            // The integer division makes moves of up to two positions free, so the distance in
            // semitones to the chord root decides first and a far leap costs a little. On a tie
            // the lowest position wins, since only a smaller cost replaces the best.
            const int cost = std::abs(p - l) / 3 + std::abs(relative(p) - 12 * octave - root);
            if (cost < best)
            {
                best = cost;
                target = p;
            }
        }
        l = target;

        for (int i = 0; i < slots; ++i)
        {
            if (!on[static_cast<size_t>(i)])
                continue;
            if (i > 0)
            {
                const float u = random.nextFloat();
                // One position up or down at 35% each, two at 15% each. The bar's first note skips
                // this and stays on the position chosen above.
                l += u < 0.35f ? 1 : (u < 0.7f ? -1 : (u < 0.85f ? 2 : -2));
                l = juce::jlimit(-2, 2 * n, l);
            }
            // A note rings through one following rest but not a second. The bounds test comes
            // first because with 16 slots the last note would otherwise read past the array.
            const bool held = i + 1 < slots && !on[static_cast<size_t>(i + 1)];
            const double length = std::max((held ? 2.0 : 1.0) * grid * 0.85, 0.05);
            const float velocity = i == 0 ? 0.95f : offbeatVelocity(random);
            out.push_back(note(4.0 * bar + i * grid, length, base + relative(l), velocity));
        }
    }
}

void writeBell(const Context& c, juce::Random& random, std::vector<NoteEvent>& out)
{
    static constexpr int kUpDown[] = {0, 1, 2, 3, 2, 1};
    const int base = c.e + 60;
    const bool fast = c.energy >= 0.66f;
    const double spacing = fast ? 0.5 : 1.0;
    const int count = fast ? 8 : 4;
    const double length = std::max(0.9 * spacing, 0.05);
    const bool low = c.energy < 0.33f;

    for (int bar = 0; bar < 4; ++bar)
    {
        const int d = c.progression[static_cast<size_t>(bar)];
        // Chord root, third, fifth and the root an octave up, as degrees of the harmony scale.
        const int tones[] = {degreeNote(base, d, c.harmony), degreeNote(base, d + 2, c.harmony),
                             degreeNote(base, d + 4, c.harmony), degreeNote(base, d + 7, c.harmony)};
        // Only variant 2 draws here; the other two start every bar on the root.
        const int first = c.variant == 2 ? random.nextInt(4) : 0;
        out.push_back(note(4.0 * bar, length, tones[first], 0.95f));
        for (int i = 1; i < count; ++i)
        {
            // At low energy the bar's fourth note is dropped half the time. The random draw comes
            // last so that it is made only for that note.
            if (low && i % 4 == 3 && random.nextFloat() < 0.5f)
                continue;
            int tone = i % 4;
            // The table has six entries, so eight fast notes run 0 1 2 3 2 1 0 1. With four notes
            // this variant sounds the same as the plain climb.
            if (c.variant == 1)
                tone = kUpDown[i % 6];
            else if (c.variant == 2)
                tone = random.nextInt(4);
            const float velocity = offbeatVelocity(random);
            out.push_back(note(4.0 * bar + i * spacing, length, tones[tone], velocity));
        }
    }
}

void writeChords(const Context& c, juce::Random& random, std::vector<NoteEvent>& out)
{
    const int base = c.e + 48;
    const char* rhythm = kChordRhythms[gen::energyBand(c.energy)];
    for (int bar = 0; bar < 4; ++bar)
    {
        const int d = c.progression[static_cast<size_t>(bar)];
        for (int i = 0; i < 16; ++i)
        {
            if (!isHit(rhythm, i))
                continue;
            // One velocity is drawn per hit and shared by the whole chord, so its notes keep their
            // balance.
            const float velocity = i == 0 ? 0.95f : offbeatVelocity(random);
            const double length = std::max(0.25 * (nextHit(rhythm, i) - i) * 0.92, 0.05);
            const double start = stepStart(bar, i);
            for (const int degree : {d, d + 2, d + 4})
                out.push_back(note(start, length, degreeNote(base, degree, c.harmony), velocity));
            // The seventh joins from medium energy, softer than the triad.
            if (c.energy >= 0.33f)
                out.push_back(note(start, length, degreeNote(base, d + 6, c.harmony), velocity * 0.8f));
        }
    }
}

void writeTexture(const Context& c, juce::Random& random, std::vector<NoteEvent>& out)
{
    const int base = c.e + 48;
    for (int bar = 0; bar < 4; ++bar)
    {
        const int d = c.progression[static_cast<size_t>(bar)];
        const float velocity = uniform(random, 0.8f, 0.9f);
        // Root, fifth and octave without a third. The length of 3.95 stops just short of the next
        // bar, so a repeated pitch is released before it starts again.
        for (const int degree : {d, d + 4, d + 7})
            out.push_back(note(4.0 * bar, 3.95, degreeNote(base, degree, c.harmony), velocity));
    }
}

void writePad(const Context& c, juce::Random& random, std::vector<NoteEvent>& out)
{
    const int base = c.e + 48;
    for (int bar = 0; bar < 4; ++bar)
    {
        const int d = c.progression[static_cast<size_t>(bar)];
        const float w = uniform(random, 0.8f, 0.9f);
        const double start = 4.0 * bar;
        for (const int degree : {d, d + 2, d + 4})
            out.push_back(note(start, 3.95, degreeNote(base, degree, c.harmony), w));
        // Energy thickens the pad in two stages: first the root an octave down, then the third an
        // octave up (d + 2 + 7), which enters halfway through the bar.
        if (c.energy >= 0.33f)
            out.push_back(note(start, 3.95, degreeNote(base, d - 7, c.harmony), 0.85f * w));
        if (c.energy >= 0.66f)
            out.push_back(note(start + 2.0, 1.9, degreeNote(base, d + 9, c.harmony), 0.7f * w));
    }
}

std::vector<NoteEvent> makeMelodicPattern(int type, int key, int scale, float energy, juce::Random& random)
{
    const bool major = scale == kMajor || scale == kMajorPent || scale < 0 || scale >= kNumScales;
    const auto& progressions = major ? kMajorProgs : kMinorProgs;
    // For the chromatic scale the melody walks the Minor steps instead.
    Context c{gen::keyOffset(key), energy, gen::harmonyScale(scale),
              stepsFor(scale == kChromatic ? kMinor : scale)};
    c.progression = progressions[random.nextInt(4)];
    // Only bass and bell draw a variant; for other types the writer's own draws follow straight
    // after the progression.
    if (type == kBass || type == kBell)
        c.variant = random.nextInt(3);

    std::vector<NoteEvent> out;
    // Enough for the densest case without growing: 7 chord hits of 4 notes over 4 bars make 112.
    out.reserve(128);
    switch (type)
    {
    case kBass:
        writeBass(c, random, out);
        break;
    case kLead:
        writeLead(c, random, out);
        break;
    case kBell:
        writeBell(c, random, out);
        break;
    case kKeys:
    case kSynth:
        writeChords(c, random, out);
        break;
    case kTexture:
        writeTexture(c, random, out);
        break;
    case kPad:
        writePad(c, random, out);
        break;
    default:
        break;
    }
    return out;
}
} // namespace

std::vector<NoteEvent> makePattern(int type, int key, int scale, float energy, juce::int64 seed, int style)
{
    // The generator is local and depends on the seed alone, so equal arguments repeat the same
    // choices.
    juce::Random random(seed ^ 25214903917LL);
    // Clamped before the routing below, so an out-of-range type becomes the nearest valid one.
    type = juce::jlimit(0, 12, type);

    // Drums are settled first and take the style as a pattern kind, with None for any style below
    // 1.
    if (isPercussionType(type))
        return makeDrumPattern(type, key, scale, energy,
                               style >= 1 ? styleAt(style).patternKind : PatternKind::None, random);
    if (type == kSynth && style == 0)
        return makeStylePattern(PatternKind::PeakTime, type, key, scale, energy, random);
    // The style is looked up only when it is at least 1. Standing before the bleep test, it lets a
    // style with its own pattern replace the bleep one.
    if (style >= 1 && styleAt(style).patternKind != PatternKind::None)
        return makeStylePattern(styleAt(style).patternKind, type, key, scale, energy, random);
    if (type == kBleep)
        return makeStylePattern(PatternKind::Bleep, type, key, scale, energy, random);
    return makeMelodicPattern(type, key, scale, energy, random);
}
} // namespace hx
