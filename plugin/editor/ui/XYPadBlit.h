#pragma once
// The blend pad's cached picture goes to the window many times a second. JUCE's renderer converts an
// opaque RGB picture into the window's ARGB image one pixel at a time through a general loop (about
// 13 instructions a pixel); where that blit is a plain copy, the pad writes the pixels itself.

#include <juce_graphics/juce_graphics.h>

namespace ui
{
// Does what g.drawImageTransformed(picture, transform) does, when that is a plain copy of the opaque RGB
// `picture`: `g` draws with JUCE's software renderer, which would blit the picture onto whole device
// pixels (a transform that only moves it, give or take JUCE's tolerance), through a clip made of whole
// rectangles, with an opaque brush. Returns false, having
// drawn nothing, when any of that does not hold; the caller then lets JUCE draw it.
bool copyOpaquePicture(juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& transform,
                       bool wideVectors);
} // namespace ui
