#pragma once
// A saved session with four loaded samples, as a user's project would hold it: the demo material that
// `nimbel demo` writes, embedded in the plug-in's own state blob and handed to a hosted instance through
// its format's state wrapper (VST3 or LV2).

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace hostbench
{
// Runs `nimbel demo` into a temporary folder and returns the four source files, or an empty array.
juce::Array<juce::File> writeDemoSources(const juce::File& nimbel, const juce::File& folder);

// Loads the files into the four slots of the instance's current state, sets the given parameters
// (id -> plain value) and restores that state into the instance. False when the wrapper's state
// cannot be read or a file cannot be encoded.
bool loadSession(juce::AudioPluginInstance& instance, bool lv2, const juce::Array<juce::File>& slotFiles,
                 const std::map<juce::String, double>& parameters);
} // namespace hostbench
