#pragma once
// The instrument's designers: a patch and a four-bar preview pattern from the sound choices and a
// seed. Pure functions: the same inputs always give the same result, bit for bit.

#include "Constants.h"
#include "NoteEvent.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace hx
{
// A generated patch: (parameter id, plain value) pairs, each id once, plus the 16-step gate mask.
struct GeneratedSound
{
    std::vector<std::pair<juce::String, float>> params;
    uint16_t gatePattern = 0xFFFF;

    // Replaces the value of the pair with that id, or appends a new pair.
    void set(const juce::String& id, float value);
    // The value of the pair with that id, or the fallback when there is none.
    float get(const juce::String& id, float fallback = 0.0f) const;
};

GeneratedSound generateSound(int type, float energy, float character, juce::int64 seed,
                             const std::array<bool, kNumSlots>& loaded, int style);

// A short name for a sound, e.g. "Dark Punchy Bass" or "Dub Techno Keys".
juce::String describeSound(int type, float energy, float character, int style);

// The 16-beat preview loop for a sound choice.
std::vector<NoteEvent> makePattern(int type, int key, int scale, float energy, juce::int64 seed, int style);

// The style-family and percussion loops; makePattern calls them with its own random sequence.
std::vector<NoteEvent> makeStylePattern(PatternKind kind, int type, int key, int scale, float energy,
                                        juce::Random& random);
std::vector<NoteEvent> makeDrumPattern(int type, int key, int scale, float energy, PatternKind kind,
                                       juce::Random& random);

// Small pieces shared by the pattern makers.
namespace gen
{
// Roots of G# to B sit below C rather than above it.
inline int keyOffset(int key)
{
    return key < 8 ? key : key - 12;
}
inline int energyBand(float energy)
{
    return energy < 0.33f ? 0 : (energy < 0.66f ? 1 : 2);
}
inline bool hasMajorHarmony(int scale)
{
    return scale == kMajor || scale == kMajorPent;
}
inline const std::vector<int>& harmonyScale(int scale)
{
    return stepsFor(hasMajorHarmony(scale) ? kMajor : kMinor);
}

inline int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Note of a scale degree (any integer) over a base note, in a seven-step harmony scale.
inline int degreeNote(int base, int degree, const std::vector<int>& harmony)
{
    const int octave = floorDiv(degree, 7);
    return base + 12 * octave + harmony[static_cast<size_t>(degree - 7 * octave)];
}

inline float uniform(juce::Random& random, float low, float high)
{
    return low + (high - low) * random.nextFloat();
}

inline NoteEvent note(double start, double length, int noteNumber, float velocity)
{
    return {start, length, juce::jlimit(0, 127, noteNumber), velocity};
}
} // namespace gen
} // namespace hx
