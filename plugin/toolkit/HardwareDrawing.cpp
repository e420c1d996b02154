/*
 * Paints keycaps, screens and a grain texture from JUCE shapes, gradients and seeded noise. The
 * drawing functions keep no state: they stack their layers from back to front, so the order of the
 * fills makes the look. The grain is computed pixel by pixel on first use and then shared by its
 * callers.
 */
#include "HardwareDrawing.h"

#include <array>
#include <cmath>

namespace bv::hw
{
void drawKeycap(juce::Graphics& g, juce::Rectangle<float> r, bool lit, bool hover, bool down, float radius)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const float k = radius < 3.0f ? 3.0f : std::min(h / 2.0f, radius);
    // A pressed cap moves down by 0.8 while its shadow rises by 0.48, so the shadow's lead below
    // the cap shrinks from 1.4 to 0.12.
    const float p = down ? 0.8f : 0.0f;

    g.setColour(juce::Colour(0x2E000000));
    g.fillRoundedRectangle(x, y + 1.4f - 0.6f * p, w, h, k);

    const juce::Rectangle<float> cap(x, y + p, w, h);
    if (lit)
    {
        g.setColour(hover ? col::orange.brighter(0.12f) : col::orange);
        g.fillRoundedRectangle(cap, k);
        g.setColour(juce::Colour(0xFFD5520A));
        g.drawRoundedRectangle(cap, k, 1.0f);
        return;
    }

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF26282C), 0.0f, y + p, juce::Colour(0xFF17181B),
                                           0.0f, y + p + h, false));
    g.fillRoundedRectangle(cap, k);
    if (hover)
    {
        g.setColour(juce::Colour(0x12FFFFFF));
        g.fillRoundedRectangle(cap, k);
    }
    // The highlight runs only between the rounded corners, and the test keeps its width above
    // zero. Truncating puts it on a whole row: with y = 10 it lies at 11, pressed or not.
    if (w > 2.0f * k)
    {
        g.setColour(juce::Colour(0x1AFFFFFF));
        g.fillRect(x + k, std::trunc(y + p) + 1.0f, w - 2.0f * k, 1.0f);
    }
    g.setColour(juce::Colour(0x99000000));
    g.drawRoundedRectangle(cap, k, 1.0f);
    if (h >= 26.0f && w >= 30.0f)
    {
        const float b = std::min(0.34f * w, 34.0f);
        g.setColour(juce::Colour(0xFF55595F));
        g.fillRoundedRectangle(x + w / 2.0f - b / 2.0f, y + p + 3.5f, b, 2.0f, 1.0f);
    }
}

void drawScreen(juce::Graphics& g, juce::Rectangle<float> bounds, float)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    g.setColour(juce::Colour(0x99000000));
    g.fillRoundedRectangle(x - 2.0f, y - 2.0f, w + 4.0f, h + 4.0f, 12.0f);

    g.setGradientFill(juce::ColourGradient(juce::Colours::black, 0.0f, y - 2.0f, juce::Colour(0x38FFFFFF),
                                           0.0f, y + h + 2.0f, false));
    // The stroke is centred 1.5 outside the glass, so it covers the outer half of the 2-unit
    // bezel.
    g.drawRoundedRectangle(x - 1.5f, y - 1.5f, w + 3.0f, h + 3.0f, 11.5f, 1.0f);

    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xFF101216), 0.0f, y, col::screen, 0.0f, y + h, false));
    g.fillRoundedRectangle(x, y, w, h, 10.0f);
}

namespace
{
juce::Image makeGrainTile()
{
    constexpr int kSize = 256;
    juce::Image image(juce::Image::ARGB, kSize, kSize, true);
    juce::Random random(0x5EED);
    std::array<float, kSize> noise{};
    for (int y = 0; y < kSize; ++y)
    {
        const float offset = (random.nextFloat() - 0.5f) * 0.9f;
        float s = 0.0f;
        // The first 256 draws only settle the smoothing filter.
        for (int i = 0; i < 2 * kSize; ++i)
        {
            // The filter runs along one row and restarts for the next, so pixels blend sideways
            // only and form horizontal streaks.
            s = 0.93f * s + 0.07f * (random.nextFloat() - 0.5f);
            if (i >= kSize)
                noise[static_cast<size_t>(i - kSize)] = s;
        }
        for (int x = 0; x < kSize; ++x)
        {
            // Noise 0.05 with offset 0.2 gives e = 0.5, a white pixel at alpha 0.0275; a negative
            // e darkens instead.
            const float e = juce::jlimit(-1.0f, 1.0f, noise[static_cast<size_t>(x)] * 6.0f + offset);
            image.setPixelAt(x, y,
                             e > 0.0f ? juce::Colours::white.withAlpha(0.055f * e)
                                      : juce::Colours::black.withAlpha(0.07f * -e));
        }
    }
    return image;
}
} // namespace

const juce::Image& grainTile()
{
    // The first call pays for building the tile; a thread arriving meanwhile waits for it.
    static const juce::Image tile = makeGrainTile();
    return tile;
}
} // namespace bv::hw
