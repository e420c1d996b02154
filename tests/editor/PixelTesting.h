#pragma once
// Helpers the editor tests share: widgets painted into images at a given scale, golden PNG comparison
// (regenerated only when NZ_GOLDEN=1), the pinned typeface check and synthesised mouse events. Painting
// into a juce::Image needs no X display, so these tests run headless as they are.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace nztest
{
// The typeface the goldens were drawn with, and the Debian package that brings it.
constexpr const char* kPinnedTypeface = "DejaVu Sans";
constexpr const char* kPinnedFontPackage = "fonts-dejavu-core";

// Empty when JUCE's default sans-serif is the pinned typeface; otherwise a message that says what to do.
juce::String typefaceProblem();

// Component painted with its children into a w*scale x h*scale ARGB image cleared to transparent.
juce::Image paintComponent(juce::Component& component, float scale);

// A drawing function painted into a w*scale x h*scale image over a transparent (or given) background.
juce::Image paintDrawing(int width, int height, float scale, const std::function<void(juce::Graphics&)>& draw,
                         juce::Colour background = juce::Colours::transparentBlack);

// The pixel under the logical point (x, y) of an image painted at `scale`, unpremultiplied.
juce::Colour pixelAt(const juce::Image& image, float x, float y, float scale = 1.0f);

// True when the colours differ by at most `tolerance` in every channel.
bool near(juce::Colour a, juce::Colour b, int tolerance = 2);
::testing::AssertionResult coloursNear(juce::Colour actual, juce::Colour expected, int tolerance = 2);

// How far an image may stray from its golden: per channel, and the fraction of pixels allowed beyond that.
struct GoldenTolerance
{
    int channel = 4;
    double fraction = 0.002;
};
constexpr GoldenTolerance kExact{0, 0.0};

// Compares with tests/editor/golden/<name>.png. On failure the actual and difference images are written
// beside the build and named in the message; NZ_GOLDEN=1 rewrites the golden instead.
::testing::AssertionResult matchesGolden(const juce::Image& image, const juce::String& name,
                                         GoldenTolerance tolerance = {});

// Whether the component, painted at `scale` with its origin `offset` device pixels into the image, covers
// every device pixel that lies wholly within `area` (its own coordinates) with an opaque pixel.
::testing::AssertionResult opaqueWithin(juce::Component& component, juce::Rectangle<int> area, float scale,
                                        juce::Point<float> offset = {});

// True when both images have the same size and the very same pixels (for two drawings that must agree).
::testing::AssertionResult sameImage(const juce::Image& a, const juce::Image& b);

// A fixture for pixel tests: fails at once, with the reason, when the typeface is not the pinned one.
class PixelTest : public ::testing::Test
{
protected:
    void SetUp() override;
};

// Mouse events as JUCE would deliver them to `component` (positions in its own coordinates).
juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position,
                         juce::Point<float> downPosition, bool dragged = false, int clicks = 1);
juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position);
} // namespace nztest
