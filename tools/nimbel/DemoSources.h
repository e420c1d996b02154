#pragma once
// Built-in demo material and the `nimbel demo` command: four short sources the tool synthesises itself,
// rendered into a loop and a one-shot through the same path as `nimbel render`.

#include <juce_core/juce_core.h>

#include <vector>

namespace nimbel
{
struct DemoSource
{
    juce::String name; // e.g. "Plucked String"
    std::vector<float> audio;
};

// A plucked string, a sung vowel, a noise hit and a bell, mono at the given rate. Deterministic.
std::vector<DemoSource> makeDemoSources(double sampleRate);

// What one render wrote, for printing.
struct RenderReport
{
    juce::File file;
    juce::String error;      // empty on success
    bool usageError = false; // the error is in the arguments, not in the render
    bool oneShot = false;
    juce::String description; // the sound's short name
    juce::String key;         // key and scale, e.g. "A Minor"
    double bpm = 0.0;
    double seconds = 0.0;
    int note = -1; // the one-shot's MIDI note
};

// Runs a render exactly as `nimbel render` does with these arguments (without printing).
RenderReport runRender(const juce::StringArray& args);

// One line: what was rendered (description, key, tempo, length).
juce::String describeRender(const RenderReport& report);

int demoCommand(const juce::StringArray& args);
} // namespace nimbel
