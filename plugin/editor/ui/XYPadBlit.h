#pragma once
// The blend pad's cached picture goes to the window many times a second. JUCE's renderer converts an
// opaque RGB picture into the window's ARGB image one pixel at a time through a general loop (about
// 13 instructions a pixel); where that blit is a plain copy, the pad writes the pixels itself.

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace ui
{
// Does what g.drawImageTransformed(picture, transform) does, when that is a plain copy of the opaque RGB
// `picture`: `g` draws with JUCE's software renderer, which would blit the picture onto whole device
// pixels (a transform that only moves it, give or take JUCE's tolerance), through a clip made of whole
// rectangles, with an opaque brush. Returns false, having
// drawn nothing, when any of that does not hold; the caller then lets JUCE draw it.
bool copyOpaquePicture(juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& transform,
                       bool wideVectors);

// An ellipse's coverage as JUCE's renderer builds it for one fill (from its path, over the clip's
// bounds, through the device transform), kept while those stay the same.
struct EllipseCoverage
{
    juce::Rectangle<float> ellipse;
    juce::Rectangle<int> clipBounds;
    juce::AffineTransform transform;
    bool valid = false, reaches = false;
    std::unique_ptr<juce::EdgeTable> table;
};

// Does what g.fillEllipse(ellipse) does with JUCE's software renderer, from the coverage in `kept`
// (remade when the ellipse, the clip's bounds or the transform changed): JUCE builds it anew on every
// fill. Returns false, having drawn nothing, with any other renderer.
bool fillEllipseKept(juce::Graphics& g, juce::Rectangle<float> ellipse, EllipseCoverage& kept);
} // namespace ui
