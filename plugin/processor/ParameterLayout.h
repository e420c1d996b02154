#pragma once
// The host-facing parameters, built from the core's parameter table.

#include "Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace hx
{
// The 38 parameters in table order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Every parameter's raw value, looked up by id once (message thread); read them with readParams.
RawValues rawValuesOf(const juce::AudioProcessorValueTreeState& state);
} // namespace hx
