/*
 * Writes four bars of drum hits on a sixteenth-note grid. makeDrumPattern picks one writer by
 * sound type, and each writer appends to the same list through drumNote. Kick and hats read fixed
 * sixteen-character rhythms, while tops and perc first draw one bar of hits and then replay it
 * with changes in the last bar. The kick draws no random numbers; in the other writers the number
 * and order of draws shape the result, so adding, removing or moving one changes the pattern a
 * given seed produces.
 */
#include "Generator.h"

// The loops of the five percussion types. Their draws continue the sequence makePattern started.

namespace hx
{
namespace
{
using gen::uniform;

const char* const kFills[] = {"x...x...x...x...", "x...x...x...x.x.", "x...x...x..xx..x"};
const char* const kClosed[] = {"..x...x...x...x.", "x.x.x.x.x.x.x.x.", "xxxxxxxxxxxxxxxx"};
const char* const kOpen[] = {"..x...x...x...x.", "..x...x...x...xx", "..x..xx...x..xx."};

// Off-beat sixteenths sit slightly late, which is what makes the hats swing.
double hitStart(int bar, int step)
{
    return 4.0 * bar + 0.25 * step + ((step % 2) != 0 ? 0.03 : 0.0);
}

// The kick stays on the straight grid, even on odd steps: step 11 of a fill starts at 2.75 beats,
// where hitStart would give 2.78.
double stepStart(int bar, int step)
{
    return 4.0 * bar + 0.25 * step;
}

NoteEvent drumNote(double start, double length, int noteNumber, float velocity)
{
    return gen::note(start, std::max(length, 0.05), noteNumber, juce::jlimit(0.05f, 1.0f, velocity));
}

// Key 0 gives pitch 36, key 1 gives 37 and key 2 wraps down to 26. The second + 12 and % 12 bring
// a negative remainder back into 0 to 11.
void writeKick(int key, float energy, bool sparse, std::vector<NoteEvent>& out)
{
    // The key's pitch class between MIDI 26 and 37.
    const int pitch = 26 + ((key + 10) % 12 + 12) % 12;
    const char* rhythm = sparse ? "x.....x...x....." : "x...x...x...x...";
    for (int bar = 0; bar < 4; ++bar)
    {
        // Energy only chooses the last bar's fill; a sparse kick repeats its rhythm through all
        // four bars.
        const char* barRhythm = (bar == 3 && !sparse) ? kFills[gen::energyBand(energy)] : rhythm;
        for (int i = 0; i < 16; ++i)
            if (barRhythm[i] == 'x')
                out.push_back(drumNote(stepStart(bar, i), 0.2, pitch, i % 4 == 0 ? 0.95f : 0.7f));
    }
}

void writeHats(int type, int e, float energy, juce::Random& random, std::vector<NoteEvent>& out)
{
    const int band = gen::energyBand(energy);
    const char* rhythm = type == kHiHat ? kOpen[band] : kClosed[band];
    const int base = e + 60;
    for (int bar = 0; bar < 4; ++bar)
    {
        for (int i = 0; i < 16; ++i)
        {
            if (rhythm[i] != 'x')
                continue;
            // Drawn after the skip, so a rhythm with fewer hits also uses fewer random numbers.
            const float u = random.nextFloat();
            const bool onTwo = i % 4 == 2;
            const float velocity = onTwo ? 0.9f + 0.1f * u : 0.45f + 0.25f * u;
            // In the full sixteenth rhythm the closed hat plays the accented steps at the base
            // pitch and the rest two semitones higher.
            const int pitch = base + ((type == kClosedHat && band == 2 && !onTwo) ? 2 : 0);
            out.push_back(drumNote(hitStart(bar, i), 0.1, pitch, velocity));
        }
    }
}

void writeTops(int e, float energy, juce::Random& random, std::vector<NoteEvent>& out)
{
    const int base = e + 60;
    std::array<bool, 16> hit{};
    std::array<int, 16> interval{};
    for (int i = 0; i < 16; ++i)
    {
        // Steps 2, 6, 10 and 14 sound without a draw, because the || stops early. The others sound
        // with a chance of 0.55 at energy 0, rising to 0.9 at energy 1.
        hit[static_cast<size_t>(i)] = i % 4 == 2 || random.nextFloat() < 0.55f + 0.35f * energy;
        // Intervals are drawn for silent steps too. The octave comes up in 0.75 * 0.15, about 11
        // percent, of the steps.
        if (random.nextFloat() < 0.25f)
            interval[static_cast<size_t>(i)] = 7;
        else
            interval[static_cast<size_t>(i)] = random.nextFloat() < 0.15f ? 12 : 0;
    }

    for (int bar = 0; bar < 4; ++bar)
    {
        for (int i = 0; i < 16; ++i)
        {
            if (!hit[static_cast<size_t>(i)])
                continue;
            // Thins out the last three steps of the pattern, the accented step 14 included. The
            // draw happens only for steps that would sound.
            if (bar == 3 && i >= 13 && random.nextFloat() < 0.3f)
                continue;
            float velocity = 0.6f;
            if (i % 4 == 2)
                velocity = 0.95f;
            else if (i % 2 != 0)
                velocity = uniform(random, 0.4f, 0.6f);
            out.push_back(drumNote(hitStart(bar, i), 0.1, base + interval[static_cast<size_t>(i)], velocity));
        }
    }
}

void writePerc(int e, int scale, float energy, juce::Random& random, std::vector<NoteEvent>& out)
{
    // The chromatic scale is replaced by the minor pentatonic. The remainders below keep the
    // indices 2 and 4 inside a scale with fewer steps, so the scale must not be empty.
    const auto& steps = stepsFor(scale == kChromatic ? kMinorPent : scale);
    const int size = static_cast<int>(steps.size());
    const int f = e + 48;
    const int pitches[] = {f, f + steps[static_cast<size_t>(2 % size)],
                           f + steps[static_cast<size_t>(4 % size)]};
    const float p = 0.2f + 0.3f * energy;

    std::array<bool, 16> hit{};
    std::array<int, 16> choice{};
    for (int i = 0; i < 16; ++i)
    {
        // Steps 3 and 10 are fixed and the four beats stay empty, which leaves ten steps to
        // chance.
        if (i == 3 || i == 10)
            hit[static_cast<size_t>(i)] = true;
        else if (i % 4 != 0)
            hit[static_cast<size_t>(i)] = random.nextFloat() < p;
        choice[static_cast<size_t>(i)] = random.nextInt(3);
    }

    for (int bar = 0; bar < 4; ++bar)
    {
        for (int i = 0; i < 16; ++i)
        {
            if (!hit[static_cast<size_t>(i)])
                continue;
            int pitch = pitches[choice[static_cast<size_t>(i)]];
            // About a quarter of the last bar's hits get a newly drawn pitch, an octave up.
            if (bar == 3 && random.nextFloat() < 0.25f)
                pitch = pitches[random.nextInt(3)] + 12;
            const float velocity = (i == 3 || i == 10) ? 0.9f : uniform(random, 0.55f, 0.85f);
            out.push_back(drumNote(hitStart(bar, i), 0.15, pitch, velocity));
        }
    }
}
} // namespace

std::vector<NoteEvent> makeDrumPattern(int type, int key, int scale, float energy, PatternKind kind,
                                       juce::Random& random)
{
    const bool sparse =
        kind == PatternKind::DubTechno || kind == PatternKind::Minimal || kind == PatternKind::Ambient;
    const int e = gen::keyOffset(key);
    std::vector<NoteEvent> out;
    // Four bars of sixteen steps make at most 64 notes, so the list does not reallocate while it
    // is filled.
    out.reserve(128);
    switch (type)
    {
    case kKick:
        writeKick(key, energy, sparse, out);
        break;
    case kPerc:
        writePerc(e, scale, energy, random, out);
        break;
    case kHiHat:
    case kClosedHat:
        writeHats(type, e, energy, random, out);
        break;
    case kTops:
        writeTops(e, energy, random, out);
        break;
    default:
        break;
    }
    return out;
}
} // namespace hx
