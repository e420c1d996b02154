/*
 * Writes the four-bar, sixteen-beat loops of the styles as lists of note events. makeStylePattern
 * turns the key into a semitone offset and the scale into step tables, then passes them with the
 * caller's random generator to the one writer that serves the requested kind. The writers place
 * notes on a grid of beats and send each one through the same limits on length and velocity.
 * Events come out in the order they are written, which for phrases and for Demonic is not the
 * order of their start times.
 */
#include "Generator.h"

#include <cmath>

// The signature loops of the style families. Every draw continues the sequence makePattern started,
// so each draw is its own statement, in the fixed order.

namespace hx
{
namespace
{
using gen::degreeNote;
using gen::uniform;

// Each string is one bar of sixteen steps with x as a hit. The writers read indexes 0 to 15
// without checking, so every string must keep that length. The rolling rows grow from 8 to 10 to
// 12 hits.
const char* const kRolling[] = {"..xx..xx..xx..xx", "x.xx.xx.x.xx.xx.", "x.xxx.xxx.xxx.xx"};
const char* const kPound[] = {"x...x...x...x...", "x..xx..xx..xx.x."};
const char* const kDubRhythms[] = {"...x......x.....", "..x...x.......x.", "...x....x..x...."};
const char* const kRiffRhythms[] = {"x..x..x...x..x..", "x.....x..x......", "..x..x....x..x.."};

double stepStart(int bar, int step)
{
    return 4.0 * bar + 0.25 * step;
}

// Style loops keep velocities audible and notes long enough to sound.
NoteEvent styleNote(double start, double length, int noteNumber, float velocity)
{
    return gen::note(start, std::max(length, 0.05), noteNumber, juce::jlimit(0.05f, 1.0f, velocity));
}

// The accent range starts above the top of the plain range, so an accented note is louder than any
// plain one.
float accentVelocity(juce::Random& random)
{
    return uniform(random, 0.9f, 1.0f);
}
float plainVelocity(juce::Random& random)
{
    return uniform(random, 0.6f, 0.8f);
}

struct Scales
{
    bool major;
    // These are references, so the tables must outlive this struct; the ones from stepsFor are
    // static.
    const std::vector<int>& harmony;
    const std::vector<int>& own; // the scale itself, Chromatic read as Minor Pent
};

Scales scalesFor(int scale)
{
    return {gen::hasMajorHarmony(scale), gen::harmonyScale(scale),
            stepsFor(scale == kChromatic ? kMinorPent : scale)};
}

// Hypnotic, Acid and Minimal: one bar of sixteen steps, repeated with variation.
void writeRiff(PatternKind kind, int type, int e, const Scales& s, float energy, juce::Random& random,
               std::vector<NoteEvent>& out)
{
    const int third = s.major ? 4 : 3;
    const int seventh = s.major ? 11 : 10;
    std::vector<int> notes;
    float p = 0.0f;
    if (kind == PatternKind::Hypnotic)
    {
        // The repeated zeros are weights: five of nine entries make the root the likeliest note. p
        // is the chance of a hit on each step after the first.
        notes = {0, 0, 0, 0, 12, 7, third, seventh, 0};
        p = 0.45f + 0.35f * energy;
    }
    else if (kind == PatternKind::Acid)
    {
        notes = {0, 0, 0, 12, 0, third, 7, seventh, 12, 0};
        p = 0.7f + 0.2f * energy;
    }
    else
    {
        notes = {0, 7, 12, seventh, 0};
        p = 0.2f + 0.2f * energy;
    }
    const int size = static_cast<int>(notes.size());
    // Acid, and any of these riffs played by a bass, sits an octave lower.
    const int base = (kind == PatternKind::Acid || type == kBass) ? e + 36 : e + 48;
    const bool minimal = kind == PatternKind::Minimal;
    const bool onBeatAccents = kind == PatternKind::Hypnotic || minimal;

    struct Step
    {
        bool hit = false;
        int note = 0;
        bool accent = false;
        double length = 0.2;
    };
    std::array<Step, 16> steps{};
    auto drawLength = [&]()
    {
        // Minimal has one fixed length and takes no draw for it. For the others about one note in
        // five lasts 0.45 beats, long enough to run past the start of the next step 0.25 later.
        if (minimal)
            return 0.15;
        return random.nextFloat() < 0.2f ? 0.45 : 0.2;
    };

    // Every step takes all of its draws, hit or not, so the sequence does not depend on the hits.
    steps[0].hit = true;
    // The hit on step 0 is set, not drawn, so every bar has at least one note however small p is.
    steps[0].note = notes[static_cast<size_t>(random.nextInt(size))];
    steps[0].accent = random.nextFloat() < 0.3f;
    steps[0].length = drawLength();
    for (int i = 1; i < 16; ++i)
    {
        auto& step = steps[static_cast<size_t>(i)];
        step.hit = random.nextFloat() < p;
        step.note = notes[static_cast<size_t>(random.nextInt(size))];
        // Drawn into its own variable so that the fixed accents on steps 2, 6, 10 and 14 cannot
        // skip the draw.
        const bool accentDraw = random.nextFloat() < 0.3f;
        step.accent = accentDraw || (onBeatAccents && i % 4 == 2);
        step.length = drawLength();
    }

    for (int bar = 0; bar < 4; ++bar)
    {
        // Bar 3 varies for all three kinds, bar 1 for Acid too. There each hit has a 20 percent
        // chance of a new pitch, which may turn out the same; its step, length and accent stay.
        const bool varies = bar == 3 || (kind == PatternKind::Acid && bar == 1);
        for (int i = 0; i < 16; ++i)
        {
            const auto& step = steps[static_cast<size_t>(i)];
            if (!step.hit)
                continue;
            int pitch = step.note;
            if (varies && random.nextFloat() < 0.2f)
                pitch = notes[static_cast<size_t>(random.nextInt(size))];
            const float velocity = step.accent ? accentVelocity(random) : plainVelocity(random);
            out.push_back(styleNote(stepStart(bar, i), step.length, base + pitch, velocity));
        }
    }
}

// Raw and Industrial: root hits with the odd octave jump.
void writeBassHits(PatternKind kind, int e, float energy, juce::Random& random, std::vector<NoteEvent>& out)
{
    // Energy selects the denser rhythm: below 0.4, below 0.75 and above for Raw, with a single
    // split at 0.6 for Industrial.
    const char* rhythm = kind == PatternKind::Raw ? kRolling[energy < 0.4f ? 0 : (energy < 0.75f ? 1 : 2)]
                                                  : kPound[energy >= 0.6f ? 1 : 0];
    for (int bar = 0; bar < 4; ++bar)
    {
        for (int i = 0; i < 16; ++i)
        {
            if (rhythm[i] != 'x')
                continue;
            const float u = random.nextFloat();
            // About one hit in ten plays an octave higher.
            const int pitch = u < 0.1f ? e + 48 : e + 36;
            const float velocity = i % 4 == 2 ? accentVelocity(random) : plainVelocity(random);
            out.push_back(styleNote(stepStart(bar, i), 0.2, pitch, velocity));
        }
    }
}

void writeDubStabs(int e, const Scales& s, float energy, juce::Random& random, std::vector<NoteEvent>& out)
{
    const char* rhythm = kDubRhythms[random.nextInt(3)];
    // A seventh chord in semitones above the base; energy above 0.4 adds the ninth, 14.
    std::vector<int> chord{0, s.major ? 4 : 3, 7, s.major ? 11 : 10};
    if (energy > 0.4f)
        chord.push_back(14);
    const int base = e + 48;
    for (int bar = 0; bar < 4; ++bar)
    {
        for (int i = 0; i < 16; ++i)
        {
            bool stab = rhythm[i] == 'x';
            // None of the dub rhythms has a hit on step 13, so this is an extra stab at beat 15.25
            // in half of the loops.
            if (bar == 3 && i == 13 && random.nextFloat() < 0.5f)
                stab = true;
            if (!stab)
                continue;
            // Each dub rhythm has its first hit on step 2 or 3, so the accent falls on the first
            // stab of the bar. All chord notes share one velocity.
            const float velocity = (i == 2 || i == 3) ? accentVelocity(random) : plainVelocity(random);
            for (const int interval : chord)
                out.push_back(styleNote(stepStart(bar, i), 0.2, base + interval, velocity));
        }
    }
}

void writeSeventhRiff(int e, const Scales& s, juce::Random& random, std::vector<NoteEvent>& out)
{
    const char* rhythm = kRiffRhythms[random.nextInt(3)];
    // One chord root per bar, counted in scale degrees. The chord takes every second degree above
    // it, so the highest degree asked for is 6 + 6 = 12.
    const std::array<int, 4> degrees =
        s.major ? std::array<int, 4>{0, 0, 3, 4} : std::array<int, 4>{0, 0, 5, 6};
    const int base = e + 48;
    for (int bar = 0; bar < 4; ++bar)
    {
        const int d = degrees[static_cast<size_t>(bar)];
        for (int i = 0; i < 16; ++i)
        {
            if (rhythm[i] != 'x')
                continue;
            // The third riff rhythm has no hit on step 0 and therefore plays without accents.
            const float velocity = i == 0 ? accentVelocity(random) : plainVelocity(random);
            for (const int degree : {d, d + 2, d + 4, d + 6})
                out.push_back(
                    styleNote(stepStart(bar, i), 0.35, degreeNote(base, degree, s.harmony), velocity));
        }
    }
}

// Bleep and Alien: an eight-beat phrase played twice.
void writePhrase(PatternKind kind, int e, const Scales& s, float energy, juce::Random& random,
                 std::vector<NoteEvent>& out)
{
    const bool alien = kind == PatternKind::Alien;
    const double step = alien ? 1.0 / 3.0 : (energy < 0.5f ? 0.5 : 0.25);
    // Rounded because 8 divided by a third is not sure to come out as exactly 24, and truncation
    // could lose a slot. The other steps give 16 or 32 slots.
    const int slots = static_cast<int>(std::lround(8.0 / step));
    const float p = alien ? 0.3f + 0.3f * energy : 0.35f + 0.25f * energy;
    const int scaleSize = static_cast<int>(s.own.size());
    for (int i = 0; i < slots; ++i)
    {
        // Slot 0 always plays and takes no draw for it, so the phrase is never empty.
        if (i > 0 && !(random.nextFloat() < p))
            continue;
        int pitch = 0;
        double length = 0.15;
        if (alien)
        {
            // Alien spreads over three octaves from e + 48, while Bleep stays at e + 60 and moves
            // up an octave three times in ten.
            const int octave = random.nextInt(3);
            const int a = random.nextInt(scaleSize);
            length = uniform(random, 0.1f, 0.4f);
            pitch = e + 48 + 12 * octave + s.own[static_cast<size_t>(a)];
        }
        else
        {
            const int a = random.nextInt(scaleSize);
            const int base = random.nextFloat() < 0.3f ? e + 72 : e + 60;
            pitch = base + s.own[static_cast<size_t>(a)];
        }
        const float velocity = i % 4 == 0 ? accentVelocity(random) : plainVelocity(random);
        out.push_back(styleNote(i * step, length, pitch, velocity));
        // The second half is an exact copy eight beats later. The latest start is 7.75 + 8 =
        // 15.75, still inside the loop.
        out.push_back(styleNote(i * step + 8.0, length, pitch, velocity));
    }
}

void writeAmbient(int e, const Scales& s, juce::Random& random, std::vector<NoteEvent>& out)
{
    // Two five-note chords fill eight beats each and stop 0.1 beats early, so the first has ended
    // when the second starts.
    const int base = e + 48;
    const float first = uniform(random, 0.75f, 0.85f);
    for (const int degree : {0, 2, 4, 6, 8})
        out.push_back(styleNote(0.0, 7.9, degreeNote(base, degree, s.harmony), first));
    const float second = uniform(random, 0.75f, 0.85f);
    const int shift = s.major ? 3 : 5;
    for (const int degree : {0, 2, 4, 6, 8})
        out.push_back(styleNote(8.0, 7.9, degreeNote(base, degree + shift, s.harmony), second));
}

void writeDemonic(int e, float energy, std::vector<NoteEvent>& out)
{
    // This loop takes no draws, so it is the same for every seed. Root and fifth hold throughout;
    // from beat 8 a note one semitone above the octave joins them.
    out.push_back(styleNote(0.0, 15.9, e + 36, 0.85f));
    out.push_back(styleNote(0.0, 15.9, e + 43, 0.75f));
    out.push_back(styleNote(8.0, 7.9, e + 49, 0.6f));
    // The short octave notes at 10.5 and 14.5 sound a semitone below that held note.
    if (energy > 0.6f)
        for (const double start : {2.5, 6.5, 10.5, 14.5})
            out.push_back(styleNote(start, 0.4, e + 48, 0.7f));
}
} // namespace

std::vector<NoteEvent> makeStylePattern(PatternKind kind, int type, int key, int scale, float energy,
                                        juce::Random& random)
{
    const int e = gen::keyOffset(key);
    const auto s = scalesFor(scale);
    std::vector<NoteEvent> out;
    // The fullest loop is PeakTime with 4 bars * 5 hits * 4 notes = 80 events, so the list does
    // not have to grow.
    out.reserve(128);
    switch (kind)
    {
    case PatternKind::Hypnotic:
    case PatternKind::Acid:
    case PatternKind::Minimal:
        writeRiff(kind, type, e, s, energy, random, out);
        break;
    case PatternKind::Raw:
    case PatternKind::Industrial:
        writeBassHits(kind, e, energy, random, out);
        break;
    case PatternKind::DubTechno:
        writeDubStabs(e, s, energy, random, out);
        break;
    case PatternKind::PeakTime:
        writeSeventhRiff(e, s, random, out);
        break;
    case PatternKind::Bleep:
    case PatternKind::Alien:
        writePhrase(kind, e, s, energy, random, out);
        break;
    case PatternKind::Ambient:
        writeAmbient(e, s, random, out);
        break;
    case PatternKind::Demonic:
        writeDemonic(e, energy, out);
        break;
    // None and unknown kinds yield an empty list and take no draws in this switch.
    case PatternKind::None:
    default:
        break;
    }
    return out;
}
} // namespace hx
