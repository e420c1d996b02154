#include "ui/XYPad.h"

#include "HardwareDrawing.h"
#include "PluginProcessor.h"
#include "ui/BlendWeights.h"
#include "ui/Palette.h"

#include <cmath>

namespace ui
{
XYPad::XYPad(HalvexAudioProcessor& owner)
    : processor(&owner), xParam(owner.parameters.getParameter("morphX")),
      yParam(owner.parameters.getParameter("morphY"))
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setTitle("Blend pad");
}

XYPad::~XYPad() = default;

juce::Rectangle<float> XYPad::screenArea() const
{
    return {kInset, kInset, std::max(0.0f, (float)getWidth() - 2.0f * kInset),
            std::max(0.0f, (float)getHeight() - 2.0f * kInset)};
}

void XYPad::setFromPosition(juce::Point<float> position)
{
    const auto s = screenArea();
    // An empty screen maps every point to its edge; jlimit also turns the 0/0 of a zero size into 0.
    const auto fraction = [](float offset, float length)
    {
        const float v = length > 0.0f ? offset / length : 0.0f;
        return juce::jlimit(0.0f, 1.0f, v);
    };
    if (xParam != nullptr)
        xParam->setValueNotifyingHost(fraction(position.x - kInset, s.getWidth()));
    if (yParam != nullptr)
        yParam->setValueNotifyingHost(fraction(position.y - kInset, s.getHeight()));
}

void XYPad::mouseDown(const juce::MouseEvent& e)
{
    if (xParam != nullptr)
        xParam->beginChangeGesture();
    if (yParam != nullptr)
        yParam->beginChangeGesture();
    setFromPosition(e.position);
    repaint();
}

void XYPad::mouseDrag(const juce::MouseEvent& e)
{
    setFromPosition(e.position);
    repaint();
}

void XYPad::mouseUp(const juce::MouseEvent&)
{
    if (xParam != nullptr)
        xParam->endChangeGesture();
    if (yParam != nullptr)
        yParam->endChangeGesture();
}

void XYPad::mouseDoubleClick(const juce::MouseEvent&)
{
    // JUCE delivers the double-click after the second button release, so it needs a gesture of its own.
    for (auto* p : {xParam, yParam})
        if (p != nullptr)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost(0.5f);
            p->endChangeGesture();
        }
    repaint();
}

namespace
{
juce::Rectangle<float> circleAt(juce::Point<float> centre, float diameter)
{
    return juce::Rectangle<float>(diameter, diameter).withCentre(centre);
}
} // namespace

void XYPad::paint(juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    const auto s = screenArea();

    juce::Path pocket;
    pocket.addRoundedRectangle(1.5f, 1.5f, std::max(0.0f, std::max(0.0f, w - 2.0f) - 1.0f),
                               std::max(0.0f, std::max(0.0f, h - 2.0f) - 1.0f), 5.0f);
    g.setColour(bv::hw::col::pocket);
    g.fillPath(pocket);
    g.setColour(juce::Colour(0xE6FFFFFF));
    g.strokePath(pocket, juce::PathStrokeType(1.0f), juce::AffineTransform::translation(0.6f, 0.8f));
    g.setColour(juce::Colour(0xFFADB2B8));
    g.strokePath(pocket, juce::PathStrokeType(1.0f));

    bv::hw::drawScreen(g, s);

    const auto& slots = processor->getSlots();
    const float liveX = processor->getLiveBlendX(), liveY = processor->getLiveBlendY();
    const auto weights = blendWeights(slots, liveX, liveY);
    const std::array<juce::Point<float>, 4> corners{s.getTopLeft(), s.getTopRight(), s.getBottomLeft(),
                                                    s.getBottomRight()};
    {
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path clip;
        clip.addRoundedRectangle(s, 10.0f);
        g.reduceClipRegion(clip);

        const float reach = 0.85f * s.getWidth();
        for (size_t i = 0; i < 4; ++i)
        {
            const float alpha = slots[i] != nullptr ? 0.55f * weights[i] + 0.15f : 0.05f;
            const auto colour = slotColour((int)i);
            g.setGradientFill(juce::ColourGradient(colour.withAlpha(alpha), corners[i],
                                                   colour.withAlpha(0.0f), corners[i].translated(reach, 0.0f),
                                                   true));
            g.fillRect(s);
        }

        g.setColour(juce::Colour(0x0DFFFFFF));
        for (int k = 1; k <= 3; ++k)
        {
            const float x = kInset + std::trunc((float)k * 0.25f * s.getWidth());
            const float y = kInset + std::trunc((float)k * 0.25f * s.getHeight());
            if (s.getHeight() > 0.0f)
                g.fillRect(x, kInset, 1.0f, s.getHeight());
            if (s.getWidth() > 0.0f)
                g.fillRect(kInset, y, s.getWidth(), 1.0f);
        }
    }

    // Badges sit 18 pixels inside their corner; the weight text stands beside the badge, towards the middle.
    const std::array<juce::Point<float>, 4> inwards{
        juce::Point<float>(18, 18), {-18, 18}, {18, -18}, {-18, -18}};
    g.setFont(font(12.0f, true));
    for (size_t i = 0; i < 4; ++i)
    {
        const bool loaded = slots[i] != nullptr;
        const auto colour = slotColour((int)i);
        const auto square = circleAt(corners[i] + inwards[i], 20.0f);
        g.setColour(loaded ? colour : colour.withAlpha((juce::uint8)0x4C));
        g.fillEllipse(square);
        g.setColour(juce::Colours::black);
        g.drawText(juce::String((int)i + 1), square, juce::Justification::centred, false);
        if (!loaded)
            continue;
        const bool left = i == 0 || i == 2;
        const juce::Rectangle<float> box(square.getX() + (left ? 24.0f : -40.0f), square.getY(), 36.0f,
                                         20.0f);
        g.setColour(chromeHi.withAlpha((juce::uint8)0xE6));
        g.drawText(juce::String((int)std::nearbyint(100.0f * weights[i])) + "%", box,
                   left ? juce::Justification::centredLeft : juce::Justification::centredRight, false);
    }

    const juce::Point<float> dot(kInset + (xParam != nullptr ? xParam->getValue() : 0.5f) * s.getWidth(),
                                 kInset + (yParam != nullptr ? yParam->getValue() : 0.5f) * s.getHeight());
    const juce::Point<float> live(kInset + liveX * s.getWidth(), kInset + liveY * s.getHeight());
    g.setColour(accent2.withAlpha((juce::uint8)0x80));
    g.drawLine({dot, live}, 1.5f);
    g.drawEllipse(circleAt(live, 14.0f), 2.0f);

    const std::pair<juce::uint8, float> halo[] = {{0x12, 52.0f}, {0x24, 42.0f}, {0x36, 32.0f}};
    for (const auto& [alpha, diameter] : halo)
    {
        g.setColour(accent.withAlpha(alpha));
        g.fillEllipse(circleAt(dot, diameter));
    }
    g.setGradientFill(chromeGradient(dot.y - 10.0f, dot.y + 10.0f));
    g.fillEllipse(circleAt(dot, 20.0f));
    g.setColour(accent);
    g.fillEllipse(circleAt(dot, 8.0f));
}
} // namespace ui
