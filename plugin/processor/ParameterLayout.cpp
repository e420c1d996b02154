/*
 * Builds the host's parameters from the core's table and reads them back as a SynthParams. Each
 * table entry becomes one JUCE parameter whose kind picks the class and range; reading goes
 * through pointers to the raw values, stored in the same order as the table.
 */
#include "ParameterLayout.h"

#include <cmath>

namespace hx
{
namespace
{
// A float parameter whose typed text is read as the inverse of its value text; text that is no number
// leaves the value as it is.
class TypedFloatParameter : public juce::AudioParameterFloat
{
public:
    // The text lambda and the member both refer to the spec without copying it, so the table entry
    // must outlive the parameter.
    TypedFloatParameter(const ParamSpec& s, juce::NormalisableRange<float> valueRange)
        : juce::AudioParameterFloat(juce::ParameterID{s.id, 1}, s.name, valueRange, s.defaultValue,
                                    juce::AudioParameterFloatAttributes().withStringFromValueFunction(
                                        [&s](float v, int) { return valueText(s, v); })),
          spec(s)
    {
    }

private:
    float getValueForText(const juce::String& text) const override
    {
        // get() gives the plain value while JUCE expects 0 to 1 here, so the parsed number, or the
        // present value as fallback, is converted on return.
        const float now = get();
        return convertTo0to1(parseValueText(spec, text, now).value_or(now));
    }

    const ParamSpec& spec;
};

juce::NormalisableRange<float> rangeOf(const ParamSpec& spec)
{
    if (spec.kind == ParamKind::Time)
    {
        // JUCE's skew-for-centre rule, in single precision.
        const float skew = std::log(0.5f) / std::log((spec.centre - spec.min) / (spec.max - spec.min));
        return {spec.min, spec.max, 0.0f, skew};
    }
    return {spec.min, spec.max, spec.step};
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParamSpec& spec)
{
    const juce::ParameterID id{spec.id, 1};
    switch (spec.kind)
    {
    case ParamKind::Bool:
        return std::make_unique<juce::AudioParameterBool>(id, spec.name, spec.defaultValue > 0.5f);
    case ParamKind::Choice:
        return std::make_unique<juce::AudioParameterChoice>(id, spec.name, spec.choices(),
                                                            static_cast<int>(spec.defaultValue));
    case ParamKind::Int:
        return std::make_unique<juce::AudioParameterInt>(id, spec.name, static_cast<int>(spec.min),
                                                         static_cast<int>(spec.max),
                                                         static_cast<int>(spec.defaultValue));
    // Naming these kinds instead of using a default lets the compiler warn when a new kind is not
    // handled.
    case ParamKind::Percent:
    case ParamKind::Time:
    case ParamKind::Bpm:
    case ParamKind::Tilt:
    case ParamKind::Volume:
        break;
    }
    return std::make_unique<TypedFloatParameter>(spec, rangeOf(spec));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : parameterTable())
        layout.add(makeParameter(spec));
    return layout;
}

RawValues rawValuesOf(const juce::AudioProcessorValueTreeState& state)
{
    RawValues raw{};
    const auto& table = parameterTable();
    // Entry i belongs to table row i. The pointers lead into the state and are valid only while it
    // lives.
    for (size_t i = 0; i < table.size(); ++i)
        raw[i] = state.getRawParameterValue(table[i].id);
    return raw;
}

// Looks up each id on every call; the audio thread reads through pointers gathered once instead.
SynthParams SynthParams::fromState(const juce::AudioProcessorValueTreeState& state)
{
    return readParams(rawValuesOf(state));
}
} // namespace hx
