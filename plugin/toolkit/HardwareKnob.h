#pragma once
// A knob drawn as a small metal cylinder standing inside a coloured value arc, at any size from the same
// proportions, so a scaled editor needs no separate artwork.

#include <juce_gui_basics/juce_gui_basics.h>

namespace bv::ui
{
struct HardwareKnobStyle
{
    juce::Colour accentColour; // the value arc
    float sizeRatio = 0.74f;   // diameter of the arcs as a fraction of the smaller side of the bounds
    bool bipolar = false;      // the value arc starts at `origin` instead of the start of the travel
    float origin = 0.5f;       // the bipolar zero point as a proportion 0-1 of the travel
    bool enabled = true;       // false draws the knob faded
};

// A slider's knob look: bipolar with its zero point where the value 0 lies when the range spans 0,
// otherwise as the component property "bipolar" says; faded when the slider or a parent is disabled.
HardwareKnobStyle hardwareKnobStyleFor(juce::Slider& slider, juce::Colour accent);

// One knob; proportion is the value as a fraction of the travel from startAngle to endAngle (radians
// clockwise from 12 o'clock), clamped to 0-1. Bounds too small for an 8-pixel knob draw nothing.
void drawHardwareKnob(juce::Graphics& g, juce::Rectangle<float> bounds, float proportion, float startAngle,
                      float endAngle, const HardwareKnobStyle& style);
} // namespace bv::ui
