#pragma once
// The 38 host parameters, declared once in one table (id, name, kind, range, default, value text, the
// record field each fills), their name lists and the plain snapshot record the engine reads. Plain data
// only: the processor builds the host-facing layout from the table.

#include "Constants.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace hx
{
const juce::StringArray& keyNames();
const juce::StringArray& scaleNames();
const juce::StringArray& typeNames();
const juce::StringArray& rateNames();
const juce::StringArray& fusionNames();

// Parameter ids in layout order; the settings history captures values in this order.
const juce::StringArray& parameterIds();

constexpr int kNumParameters = 38;
constexpr int kFirstPercussionType = kKick;
inline bool isPercussionType(int type)
{
    return type >= kFirstPercussionType && type <= kTops;
}

// Length of one motion cycle in quarter-note beats; the index is clamped to 0..8.
double rateToBeats(int rate);

// Value texts shown by the host and the editor.
juce::String pctText(float value);
juce::String secsText(float value);
juce::String bpmText(float value);
juce::String tiltText(float value);
juce::String volumeText(float value);

struct SynthParams
{
    // Every field at its parameter's default, but `texture` (see the constructor).
    SynthParams();

    float bpm{};
    bool sync{};
    int key{};
    int scale{};
    bool keyLock{};
    int type{};
    float energy{};
    float character{};
    float morphX{};
    float morphY{};
    float position{};
    float movement{};
    int rate{};
    float texture{};
    float grainSize{};
    float spray{};
    float tone{};
    float resonance{};
    float envAmount{};
    float drive{};
    float attack{};
    float decay{};
    float sustain{};
    float release{};
    int unison{};
    float detune{};
    float width{};
    float gate{};
    int octave{};
    float space{};
    int fusion{};
    float tilt{};
    float sub{};
    float volume{};
    int style{};
    float echo{};
    float crush{};
    uint16_t gatePattern = 0xFFFF;

    // Reads every field but gatePattern from the tree by id (the processor's layout code defines it; the
    // audio callback reads through cached pointers instead, see readParams).
    static SynthParams fromState(const juce::AudioProcessorValueTreeState& state);
};

// How a parameter is made, shown and typed.
enum class ParamKind
{
    Percent, // 0 to 1, shown as a whole percentage
    Time,    // seconds, skewed around a centre, shown in ms below 1 s
    Bpm,     // one decimal, no unit
    Tilt,    // -1 to 1, a signed percentage without unit
    Volume,  // decibels, one decimal
    Bool,
    Choice,
    Int,
};

struct ParamSpec
{
    const char* id;
    const char* name;
    ParamKind kind;
    float min;
    float max;
    float step;   // 0: continuous
    float centre; // Time: the value at the middle of the control's travel
    float defaultValue;
    const juce::StringArray& (*choices)(); // Choice only
    // The record field the value fills: exactly one, or none (`link` is read by the instance link only).
    float SynthParams::*real;
    int SynthParams::*whole;
    bool SynthParams::*flag;

    bool isFloat() const
    {
        return kind != ParamKind::Bool && kind != ParamKind::Choice && kind != ParamKind::Int;
    }
};

// Every parameter in layout order.
const std::array<ParamSpec, kNumParameters>& parameterTable();
// The parameter with that id, or nullptr.
const ParamSpec* findParameter(const juce::String& id);

// The value text of a float parameter (Percent to Volume).
juce::String valueText(const ParamSpec& spec, float value);
// The inverse of valueText for typed text: units and "%" are accepted, a bare number is read in the unit
// the parameter shows now (`current`). Empty for text that is no number.
std::optional<float> parseValueText(const ParamSpec& spec, const juce::String& text, float current);

// One atomic value per parameter in table order, looked up once; readParams is safe on the audio thread.
using RawValues = std::array<const std::atomic<float>*, kNumParameters>;
SynthParams readParams(const RawValues& raw);
} // namespace hx
