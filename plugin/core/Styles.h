#pragma once
// The built-in style catalogue: named genres that steer both generators.

#include "NoteEvent.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace hx
{
struct StyleOverride
{
    juce::String paramId;
    float low = 0.0f;
    float high = 0.0f;
};

struct StyleDef
{
    // "No preference": picking the style leaves that choice as it is.
    static constexpr int kAnyType = -1;
    static constexpr float kAnyValue = -1.0f;
    static constexpr int kAnyOctave = 99;

    juce::String name;
    juce::String group;
    juce::String description;
    int defaultType = kAnyType;
    float defaultEnergy = kAnyValue;
    float defaultCharacter = kAnyValue;
    int defaultOctave = kAnyOctave;
    PatternKind patternKind = PatternKind::None;
    float levelOffsetDb = 0.0f;           // added to the output level of every tonal sound in this style
    std::vector<StyleOverride> overrides; // one random draw per entry, in this order
    std::vector<int> rates;
    std::vector<int> fusions;
    std::vector<uint16_t> gates;
};

const std::vector<StyleDef>& styles();
const juce::StringArray& styleNames();

// Reads the entry for any index: below 0 gives "Free", past the end the last style.
const StyleDef& styleAt(int index);
} // namespace hx
