#include "HalvexView.h"

#include "HardwareDrawing.h"
#include "HardwarePalette.h"
#include "ui/Palette.h"

// What the view paints itself: the metal body with its grain and bevels, the title, the tempo and key
// captions, the four numbered step titles and the "PATTERNS" caption; and the advanced panel's card.

namespace
{
using ui::font;

void drawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Justification j,
              bool ellipsis)
{
    g.drawText(text, box, j, ellipsis);
}
} // namespace

void HalvexView::paintBody(juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (scale <= 0.0f || scale > 8.0f)
    {
        g.fillAll(bv::hw::col::body);
        return;
    }
    if (bodyImage.isNull() || bodyScale != scale)
    {
        const auto w = juce::roundToInt(static_cast<float>(getWidth()) * scale);
        const auto h = juce::roundToInt(static_cast<float>(getHeight()) * scale);
        bodyImage = juce::Image(juce::Image::RGB, std::max(1, w), std::max(1, h), false);
        juce::Graphics b(bodyImage);
        b.addTransform(juce::AffineTransform::scale(scale));
        b.fillAll(bv::hw::col::body);
        b.setTiledImageFill(bv::hw::grainTile(), 0, 0, 0.35f);
        b.fillAll();
        bodyScale = scale;
    }
    g.drawImage(bodyImage, getLocalBounds().toFloat());
}

void HalvexView::paint(juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // The pad and the wave display cover these areas with opaque pixels of their own, and the timer
    // repaints both while the sound moves: the body under them would never be seen.
    if (blendPad.isVisible())
        g.excludeClipRegion(blendPad.opaqueArea() + blendPad.getPosition());
    if (waveDisplay.isVisible())
        g.excludeClipRegion(waveDisplay.opaqueArea() + waveDisplay.getPosition());
    paintBody(g);

    // Bevels: light from the top left.
    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0xCC)));
    g.fillRect(0, 0, w, 1);
    g.fillRect(0, 0, 1, h);
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x2E)));
    g.fillRect(0, h - 1, w, 1);
    g.fillRect(w - 1, 0, 1, h);

    // Only what the repainted region touches is drawn: the timer repaints the pad and the wave display
    // every tick, and the texts around them need not be laid out again each time.
    if (g.clipRegionIntersects(headerArea))
        paintHeader(g);

    paintStep(g, samplesStepArea, 1, "DROP IN 4 SAMPLES  (one-shots, loops, vocals, anything)");
    paintStep(g, soundStepArea, 2, "PICK A STYLE, SOUND + VIBE");
    paintStep(g, blendStepArea, 3, "BLEND & SHAPE  (optional)");
    paintStep(g, playStepArea, 4, "PLAY IT, OR DRAG IT INTO ABLETON");

    if (g.clipRegionIntersects(patternsArea))
    {
        g.setColour(ui::textDim);
        g.setFont(font(12.0f, true));
        drawText(g, "PATTERNS", patternsArea.toFloat(), juce::Justification::centredRight, true);
    }
}

void HalvexView::paintHeader(juce::Graphics& g)
{
    // Title: "NIMBEL" in ink, "ZENTREL" in the accent, then the promise.
    const auto titleFont = font(28.0f, true);
    g.setFont(titleFont);
    const auto hx = static_cast<float>(headerArea.getX()), hy = static_cast<float>(headerArea.getY());
    const auto hh = static_cast<float>(headerArea.getHeight()),
               hw = static_cast<float>(headerArea.getWidth());
    if (titleWidths.both <= 0.0f)
        titleWidths = {titleFont.getStringWidthFloat("NIMBEL"), titleFont.getStringWidthFloat("ZENTREL"),
                       titleFont.getStringWidthFloat("NIMBEL ZENTREL")};
    const float w1 = titleWidths.first;
    g.setColour(ui::ink);
    drawText(g, "NIMBEL", {hx, hy, w1 + 4.0f, hh}, juce::Justification::centredLeft, false);
    const float w2 = titleWidths.second;
    g.setColour(ui::accent);
    drawText(g, "ZENTREL", {hx + w1 + 0.26f * titleFont.getHeight(), hy, w2 + 4.0f, hh},
             juce::Justification::centredLeft, false);

    const float wT = titleWidths.both;
    const float o = std::min(hw, wT + 18.0f);
    g.setColour(ui::textDim);
    g.setFont(font(12.0f, false));
    drawText(g, "4 samples in.  1 new sound out.", {hx + o, hy, std::min(hw - o, 200.0f), hh},
             juce::Justification::centredLeft, true);

    g.setFont(font(12.0f, true));
    const auto captionLeftOf = [&](const juce::Component& c, const char* caption)
    {
        drawText(g, caption, juce::Rectangle<int>(c.getX() - 38, c.getY(), 34, c.getHeight()).toFloat(),
                 juce::Justification::centredRight, false);
    };
    captionLeftOf(tempoSlider, "BPM");
    captionLeftOf(keyBox, "KEY");
}

void HalvexView::paintStep(juce::Graphics& g, juce::Rectangle<int> area, int number, const juce::String& text)
{
    if (!g.clipRegionIntersects(area))
        return;
    const int k = std::min(area.getWidth(), 20);
    const juce::Rectangle<float> square(
        static_cast<float>(area.getX()) + static_cast<float>(k - 20) / 2.0f,
        static_cast<float>(area.getY()) + static_cast<float>(area.getHeight() - 20) / 2.0f, 20.0f, 20.0f);
    bv::hw::drawKeycap(g, square, true, false, false, 10.0f);
    g.setColour(ui::ink);
    g.setFont(font(12.0f, true));
    drawText(g, juce::String(number), square, juce::Justification::centred, true);

    g.setColour(ui::textDim);
    g.setFont(font(13.0f, true));
    drawText(g, text,
             juce::Rectangle<int>(area.getX() + k + 8, area.getY(), std::max(0, area.getWidth() - k - 8),
                                  area.getHeight())
                 .toFloat(),
             juce::Justification::centredLeft, true);
}

void HalvexView::AdvancedPanel::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    g.setColour(ui::panel);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 14.0f);
    g.setColour(ui::accent.withAlpha(static_cast<juce::uint8>(0x80)));
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(0.0f, w - 1.0f), std::max(0.0f, h - 1.0f), 14.0f, 1.0f);
    g.setColour(ui::textDim);
    g.setFont(font(13.0f, true));
    drawText(g, "ADVANCED  -  fine-tune everything GENERATE set for you",
             {16.0f, 10.0f, std::max(0.0f, w - 32.0f), std::min(20.0f, std::max(0.0f, h - 20.0f))},
             juce::Justification::centredLeft, true);
}
