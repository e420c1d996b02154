#pragma once
// Hardware-style surfaces drawn from vector shapes: dark keycaps that light up orange, glass screens with
// a bezel, and the brushed-metal grain tile laid over the editor's body.

#include "HardwarePalette.h"

namespace bv::hw
{
// One keycap in r. Radii below 3 become 3, radii above half the height become half the height.
void drawKeycap(juce::Graphics& g, juce::Rectangle<float> r, bool lit, bool hover, bool down, float radius);

// A dark screen with its bezel; the corner radii are fixed, so the last argument has no effect.
void drawScreen(juce::Graphics& g, juce::Rectangle<float> bounds, float ignoredRadius = 0.0f);

// The 256 x 256 grain texture, made once from fixed seeded draws: the same pixels on every machine.
const juce::Image& grainTile();
} // namespace bv::hw
