#include "Params.h"

#include "Styles.h"

#include <cmath>

namespace hx
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;

// Default rounding mode: halves go to the even neighbour.
int roundHalfEven(float value)
{
    return static_cast<int>(std::nearbyint(value));
}

juce::ParameterID pid(const char* id)
{
    return juce::ParameterID{id, 1};
}

template <typename TextFn> FloatAttributes textAttributes(TextFn fn)
{
    return FloatAttributes().withStringFromValueFunction([fn](float v, int) { return fn(v); });
}

std::unique_ptr<juce::AudioParameterFloat> pctParam(const char* id, const char* name, float def)
{
    return std::make_unique<juce::AudioParameterFloat>(
        pid(id), name, juce::NormalisableRange<float>(0.0f, 1.0f), def, textAttributes(pctText));
}

std::unique_ptr<juce::AudioParameterFloat> timeParam(const char* id, const char* name, float min, float max,
                                                     float centre, float def)
{
    const float skew = std::log(0.5f) / std::log((centre - min) / (max - min));
    return std::make_unique<juce::AudioParameterFloat>(
        pid(id), name, juce::NormalisableRange<float>(min, max, 0.0f, skew), def, textAttributes(secsText));
}

std::unique_ptr<juce::AudioParameterBool> boolParam(const char* id, const char* name, bool def)
{
    return std::make_unique<juce::AudioParameterBool>(pid(id), name, def);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParam(const char* id, const char* name,
                                                        const juce::StringArray& choices, int def)
{
    return std::make_unique<juce::AudioParameterChoice>(pid(id), name, choices, def);
}

std::unique_ptr<juce::AudioParameterInt> intParam(const char* id, const char* name, int min, int max, int def)
{
    return std::make_unique<juce::AudioParameterInt>(pid(id), name, min, max, def);
}
} // namespace

juce::String pctText(float value)
{
    return juce::String(roundHalfEven(value * 100.0f)) + "%";
}

juce::String secsText(float value)
{
    if (value < 1.0f)
        return juce::String(roundHalfEven(value * 1000.0f)) + " ms";
    return juce::String(value, 2) + " s";
}

juce::String bpmText(float value)
{
    return juce::String(value, 1);
}

juce::String tiltText(float value)
{
    return (value >= 0.0f ? "+" : "") + juce::String(roundHalfEven(value * 100.0f));
}

juce::String volumeText(float value)
{
    return juce::String(value, 1) + " dB";
}

const juce::StringArray& keyNames()
{
    static const juce::StringArray names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names;
}

const juce::StringArray& scaleNames()
{
    static const juce::StringArray names{"Minor", "Major", "Minor Pent", "Major Pent", "Chromatic"};
    return names;
}

const juce::StringArray& typeNames()
{
    static const juce::StringArray names{"Bass",  "Lead", "Pad",  "Bell",   "Bleep",      "Keys", "Texture",
                                         "Synth", "Kick", "Perc", "Hi-Hat", "Closed Hat", "Tops"};
    return names;
}

const juce::StringArray& rateNames()
{
    static const juce::StringArray names{"4 Bars", "2 Bars", "1 Bar", "1/2", "1/4",
                                         "1/8",    "1/16",   "1/4T",  "1/8T"};
    return names;
}

const juce::StringArray& fusionNames()
{
    static const juce::StringArray names{"Blend", "Multiply", "Max"};
    return names;
}

const juce::StringArray& parameterIds()
{
    static const juce::StringArray ids{
        "bpm",       "sync",      "key",    "scale",     "keyLock",   "link",     "style",  "type",
        "energy",    "character", "morphX", "morphY",    "position",  "movement", "rate",   "texture",
        "grainSize", "spray",     "tone",   "resonance", "envAmount", "drive",    "attack", "decay",
        "sustain",   "release",   "unison", "detune",    "width",     "gate",     "octave", "space",
        "echo",      "crush",     "fusion", "tilt",      "sub",       "volume"};
    return ids;
}

double rateToBeats(int rate)
{
    static constexpr double kBeats[] = {16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 2.0 / 3.0, 1.0 / 3.0};
    return kBeats[juce::jlimit(0, 8, rate)];
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        pid("bpm"), "BPM", juce::NormalisableRange<float>(40.0f, 220.0f, 0.1f), 120.0f,
        textAttributes(bpmText)));
    layout.add(boolParam("sync", "Sync To Host Tempo", true));
    layout.add(choiceParam("key", "Key", keyNames(), 9));
    layout.add(choiceParam("scale", "Scale", scaleNames(), 0));
    layout.add(boolParam("keyLock", "Snap To Key", true));
    layout.add(boolParam("link", "Nimbel Link", true));
    layout.add(choiceParam("style", "Style", styleNames(), 0));
    layout.add(choiceParam("type", "Sound Type", typeNames(), 1));
    layout.add(pctParam("energy", "Energy", 0.5f));
    layout.add(pctParam("character", "Dark-Bright", 0.5f));
    layout.add(pctParam("morphX", "Blend X", 0.5f));
    layout.add(pctParam("morphY", "Blend Y", 0.5f));
    layout.add(pctParam("position", "Scan", 0.0f));
    layout.add(pctParam("movement", "Motion", 0.3f));
    layout.add(choiceParam("rate", "Motion Rate", rateNames(), 4));
    layout.add(pctParam("texture", "Texture", 0.4f));
    layout.add(pctParam("grainSize", "Grain Size", 0.4f));
    layout.add(pctParam("spray", "Spray", 0.3f));
    layout.add(pctParam("tone", "Tone", 0.75f));
    layout.add(pctParam("resonance", "Resonance", 0.2f));
    layout.add(pctParam("envAmount", "Filter Env", 0.3f));
    layout.add(pctParam("drive", "Drive", 0.15f));
    layout.add(timeParam("attack", "Attack", 0.001f, 5.0f, 0.2f, 0.005f));
    layout.add(timeParam("decay", "Decay", 0.01f, 5.0f, 0.5f, 0.5f));
    layout.add(pctParam("sustain", "Sustain", 0.8f));
    layout.add(timeParam("release", "Release", 0.01f, 8.0f, 0.6f, 0.3f));
    layout.add(intParam("unison", "Unison", 1, 7, 3));
    layout.add(pctParam("detune", "Detune", 0.25f));
    layout.add(pctParam("width", "Width", 0.6f));
    layout.add(pctParam("gate", "Gate", 0.0f));
    layout.add(intParam("octave", "Octave", -3, 2, 0));
    layout.add(pctParam("space", "Space", 0.25f));
    layout.add(pctParam("echo", "Echo", 0.0f));
    layout.add(pctParam("crush", "Crush", 0.0f));
    layout.add(choiceParam("fusion", "Fusion Mode", fusionNames(), 0));
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        pid("tilt"), "Tilt", juce::NormalisableRange<float>(-1.0f, 1.0f), 0.0f, textAttributes(tiltText)));
    layout.add(pctParam("sub", "Sub", 0.0f));
    layout.add(std::make_unique<juce::AudioParameterFloat>(pid("volume"), "Volume",
                                                           juce::NormalisableRange<float>(-30.0f, 6.0f),
                                                           -6.0f, textAttributes(volumeText)));
    return layout;
}

SynthParams SynthParams::fromState(const juce::AudioProcessorValueTreeState& state)
{
    // String literals keep the id lookups free of allocation.
    const auto raw = [&state](const char* id) { return state.getRawParameterValue(id)->load(); };
    const auto flag = [&raw](const char* id) { return raw(id) > 0.5f; };
    const auto whole = [&raw](const char* id) { return static_cast<int>(raw(id)); };

    SynthParams p;
    p.bpm = raw("bpm");
    p.sync = flag("sync");
    p.key = whole("key");
    p.scale = whole("scale");
    p.keyLock = flag("keyLock");
    p.type = whole("type");
    p.energy = raw("energy");
    p.character = raw("character");
    p.morphX = raw("morphX");
    p.morphY = raw("morphY");
    p.position = raw("position");
    p.movement = raw("movement");
    p.rate = whole("rate");
    p.texture = raw("texture");
    p.grainSize = raw("grainSize");
    p.spray = raw("spray");
    p.tone = raw("tone");
    p.resonance = raw("resonance");
    p.envAmount = raw("envAmount");
    p.drive = raw("drive");
    p.attack = raw("attack");
    p.decay = raw("decay");
    p.sustain = raw("sustain");
    p.release = raw("release");
    p.unison = whole("unison");
    p.detune = raw("detune");
    p.width = raw("width");
    p.gate = raw("gate");
    p.octave = whole("octave");
    p.space = raw("space");
    p.fusion = whole("fusion");
    p.tilt = raw("tilt");
    p.sub = raw("sub");
    p.volume = raw("volume");
    p.style = whole("style");
    p.echo = raw("echo");
    p.crush = raw("crush");
    return p;
}
} // namespace hx
