#pragma once
// The 38 host parameters, their name lists and the plain snapshot the engine reads.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace hx
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

const juce::StringArray& keyNames();
const juce::StringArray& scaleNames();
const juce::StringArray& typeNames();
const juce::StringArray& rateNames();
const juce::StringArray& fusionNames();

// Parameter ids in layout order; the settings history captures values in this order.
const juce::StringArray& parameterIds();

constexpr int kNumParameters = 38;
constexpr int kFirstPercussionType = 8;
inline bool isPercussionType(int type)
{
    return type >= kFirstPercussionType && type <= 12;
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
    float bpm = 120.0f;
    bool sync = true;
    int key = 9;
    int scale = 0;
    bool keyLock = true;
    int type = 1;
    float energy = 0.5f;
    float character = 0.5f;
    float morphX = 0.5f;
    float morphY = 0.5f;
    float position = 0.0f;
    float movement = 0.3f;
    int rate = 4;
    float texture = 0.2f;
    float grainSize = 0.4f;
    float spray = 0.3f;
    float tone = 0.75f;
    float resonance = 0.2f;
    float envAmount = 0.3f;
    float drive = 0.15f;
    float attack = 0.005f;
    float decay = 0.5f;
    float sustain = 0.8f;
    float release = 0.3f;
    int unison = 3;
    float detune = 0.25f;
    float width = 0.6f;
    float gate = 0.0f;
    int octave = 0;
    float space = 0.25f;
    int fusion = 0;
    float tilt = 0.0f;
    float sub = 0.0f;
    float volume = -6.0f;
    int style = 0;
    float echo = 0.0f;
    float crush = 0.0f;
    uint16_t gatePattern = 0xFFFF;

    // Reads every field but gatePattern from the tree; safe on the audio thread.
    static SynthParams fromState(const juce::AudioProcessorValueTreeState& state);
};
} // namespace hx
