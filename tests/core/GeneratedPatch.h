#pragma once
// A generated patch as the engine's snapshot, without a processor: each (id, value) pair of a
// hx::GeneratedSound lands in its hx::SynthParams field, as the processor's parameter tree would pass it.

#include "Generator.h"
#include "Params.h"
#include "Styles.h"

#include <cmath>

namespace nztest
{
inline void applyGeneratedValue(hx::SynthParams& p, const juce::String& id, float v)
{
    const auto whole = static_cast<int>(std::lround(v));
    if (id == "type")
        p.type = whole;
    else if (id == "energy")
        p.energy = v;
    else if (id == "character")
        p.character = v;
    else if (id == "morphX")
        p.morphX = v;
    else if (id == "morphY")
        p.morphY = v;
    else if (id == "position")
        p.position = v;
    else if (id == "movement")
        p.movement = v;
    else if (id == "rate")
        p.rate = whole;
    else if (id == "texture")
        p.texture = v;
    else if (id == "grainSize")
        p.grainSize = v;
    else if (id == "spray")
        p.spray = v;
    else if (id == "tone")
        p.tone = v;
    else if (id == "resonance")
        p.resonance = v;
    else if (id == "envAmount")
        p.envAmount = v;
    else if (id == "drive")
        p.drive = v;
    else if (id == "attack")
        p.attack = v;
    else if (id == "decay")
        p.decay = v;
    else if (id == "sustain")
        p.sustain = v;
    else if (id == "release")
        p.release = v;
    else if (id == "unison")
        p.unison = whole;
    else if (id == "detune")
        p.detune = v;
    else if (id == "width")
        p.width = v;
    else if (id == "gate")
        p.gate = v;
    else if (id == "octave")
        p.octave = whole;
    else if (id == "space")
        p.space = v;
    else if (id == "echo")
        p.echo = v;
    else if (id == "crush")
        p.crush = v;
    else if (id == "fusion")
        p.fusion = whole;
    else if (id == "tilt")
        p.tilt = v;
    else if (id == "sub")
        p.sub = v;
    else if (id == "volume")
        p.volume = v;
}

// The snapshot a processor holds after generating this sound choice with empty slots.
inline hx::SynthParams generatedPatch(int type, int style, float energy, float character, juce::int64 seed)
{
    hx::SynthParams p;
    p.type = type;
    p.style = style;
    p.energy = energy;
    p.character = character;
    p.texture = 0.4f; // the parameter's own default
    if (const int octave = hx::styleAt(style).defaultOctave; octave != 99)
        p.octave = octave;
    const auto sound = hx::generateSound(type, energy, character, seed, {}, style);
    for (const auto& [id, value] : sound.params)
        applyGeneratedValue(p, id, value);
    p.gatePattern = sound.gatePattern;
    return p;
}
} // namespace nztest
