#include "ui/XYPad.h"

#include "HardwareDrawing.h"
#include "PluginProcessor.h"
#include "ui/BlendWeights.h"
#include "ui/Palette.h"

#include <cmath>
#include <cstring>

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
    return {kInset, kInset, std::max(0.0f, static_cast<float>(getWidth()) - 2.0f * kInset),
            std::max(0.0f, static_cast<float>(getHeight()) - 2.0f * kInset)};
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

// The four corner glows, each a radial fade from its slot colour at its strength down to nothing at 0.85 of
// the screen's width, laid over each other in slot order. Computed here pixel by pixel in device pixels,
// a fraction of four of JUCE's radial gradient fills, since a moving blend changes them on every tick.
void XYPad::composeGlows(float scale, const std::array<juce::uint8, 4>& glowAlphas)
{
    const auto s = screenArea();
    const float reach = 0.85f * s.getWidth() * scale;
    const std::array<juce::Point<float>, 4> corners{s.getTopLeft() * scale, s.getTopRight() * scale,
                                                    s.getBottomLeft() * scale, s.getBottomRight() * scale};
    struct Glow
    {
        float x, y, alpha, r, g, b;
    };
    std::array<Glow, 4> glows{};
    for (size_t i = 0; i < 4; ++i)
    {
        const auto c = slotColour(static_cast<int>(i));
        glows[i] = {corners[i].x,    corners[i].y,      static_cast<float>(glowAlphas[i]) / 255.0f,
                    c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue()};
    }
    const auto area = (s * scale).getSmallestIntegerContainer().getIntersection(glowLayer.getBounds());
    const float inverseReach = reach > 0.0f ? 1.0f / reach : 0.0f;
    juce::Image::BitmapData pixels(glowLayer, juce::Image::BitmapData::writeOnly);
    // The glows change by less than one alpha step per device pixel, so each 2 x 2 block shares one value.
    for (int y = area.getY(); y < area.getBottom(); y += 2)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*>(pixels.getLinePointer(y));
        auto* next = y + 1 < area.getBottom()
                         ? reinterpret_cast<juce::PixelARGB*>(pixels.getLinePointer(y + 1))
                         : nullptr;
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
            for (const auto& glow : glows)
            {
                const float dx = static_cast<float>(x) + 0.5f - glow.x,
                            dy = static_cast<float>(y) + 0.5f - glow.y;
                const float t = 1.0f - std::sqrt(dx * dx + dy * dy) * inverseReach;
                if (t <= 0.0f)
                    continue;
                const float ga = glow.alpha * t, keep = 1.0f - ga;
                r = glow.r * ga + r * keep;
                g = glow.g * ga + g * keep;
                b = glow.b * ga + b * keep;
                a = ga + a * keep;
            }
            const auto byte = [](float v) { return static_cast<juce::uint8>(v * 255.0f + 0.5f); };
            juce::PixelARGB pixel;
            pixel.setARGB(byte(a), byte(r), byte(g), byte(b));
            const bool pair = x + 1 < area.getRight();
            line[x] = pixel;
            if (pair)
                line[x + 1] = pixel;
            if (next != nullptr)
            {
                next[x] = pixel;
                if (pair)
                    next[x + 1] = pixel;
            }
        }
    }
}

const juce::Image& XYPad::backgroundFor(float scale, const std::array<juce::uint8, 4>& glowAlphas)
{
    const int pw = std::max(1, juce::roundToInt(static_cast<float>(getWidth()) * scale));
    const int ph = std::max(1, juce::roundToInt(static_cast<float>(getHeight()) * scale));
    const bool sameBase =
        base.isValid() && base.getWidth() == pw && base.getHeight() == ph && backgroundScale == scale;
    if (sameBase && backgroundAlphas == glowAlphas)
        return background;
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const auto s = screenArea();
    if (!sameBase)
    {
        base = juce::Image(juce::Image::ARGB, pw, ph, true);
        background = juce::Image(juce::Image::ARGB, pw, ph, true);
        glowLayer = juce::Image(juce::Image::ARGB, pw, ph, true);
        backgroundScale = scale;
        juce::Graphics g(base);
        g.addTransform(juce::AffineTransform::scale(scale));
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
    }
    backgroundAlphas = glowAlphas;
    composeGlows(scale, glowAlphas);
    {
        const juce::Image::BitmapData from(base, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to(background, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < ph; ++y)
            std::memcpy(to.getLinePointer(y), from.getLinePointer(y),
                        static_cast<size_t>(pw) * sizeof(juce::PixelARGB));
    }

    juce::Graphics g(background);
    g.addTransform(juce::AffineTransform::scale(scale));
    {
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path clip;
        clip.addRoundedRectangle(s, 10.0f);
        g.reduceClipRegion(clip);
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed(glowLayer, juce::AffineTransform::scale(1.0f / scale));
    }
    g.setColour(juce::Colour(0x0DFFFFFF));
    for (int k = 1; k <= 3; ++k)
    {
        const float x = kInset + std::trunc(static_cast<float>(k) * 0.25f * s.getWidth());
        const float y = kInset + std::trunc(static_cast<float>(k) * 0.25f * s.getHeight());
        if (s.getHeight() > 0.0f)
            g.fillRect(x, kInset, 1.0f, s.getHeight());
        if (s.getWidth() > 0.0f)
            g.fillRect(kInset, y, s.getWidth(), 1.0f);
    }
    return background;
}

XYPad::Shown XYPad::present() const
{
    Shown now;
    const auto s = screenArea();
    const auto& slots = processor->getSlots();
    const float liveX = processor->getLiveBlendX(), liveY = processor->getLiveBlendY();
    const auto weights = blendWeights(slots, liveX, liveY);
    for (size_t i = 0; i < 4; ++i)
    {
        now.loaded[i] = slots[i] != nullptr;
        now.glowAlphas[i] =
            juce::Colours::black.withAlpha(now.loaded[i] ? 0.55f * weights[i] + 0.15f : 0.05f).getAlpha();
        now.percents[i] = static_cast<int>(std::nearbyint(100.0f * weights[i]));
    }
    now.dot = {kInset + (xParam != nullptr ? xParam->getValue() : 0.5f) * s.getWidth(),
               kInset + (yParam != nullptr ? yParam->getValue() : 0.5f) * s.getHeight()};
    now.live = {kInset + liveX * s.getWidth(), kInset + liveY * s.getHeight()};
    now.width = getWidth();
    now.height = getHeight();
    return now;
}

void XYPad::refresh()
{
    if (!(present() == shown))
        repaint();
}

void XYPad::paint(juce::Graphics& g)
{
    const auto s = screenArea();
    shown = present();
    const std::array<juce::Point<float>, 4> corners{s.getTopLeft(), s.getTopRight(), s.getBottomLeft(),
                                                    s.getBottomRight()};
    const float scale = std::max(0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    {
        juce::Graphics::ScopedSaveState saved(g);
        // One device pixel of the cache to one of the screen: a plain blit.
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed(backgroundFor(scale, shown.glowAlphas),
                               juce::AffineTransform::scale(1.0f / scale));
    }

    // Badges sit 18 pixels inside their corner; the weight text stands beside the badge, towards the middle.
    const std::array<juce::Point<float>, 4> inwards{
        juce::Point<float>(18, 18), {-18, 18}, {18, -18}, {-18, -18}};
    g.setFont(font(12.0f, true));
    for (size_t i = 0; i < 4; ++i)
    {
        const bool loaded = shown.loaded[i];
        const auto colour = slotColour(static_cast<int>(i));
        const auto square = circleAt(corners[i] + inwards[i], 20.0f);
        g.setColour(loaded ? colour : colour.withAlpha(static_cast<juce::uint8>(0x4C)));
        g.fillEllipse(square);
        g.setColour(juce::Colours::black);
        g.drawText(juce::String(static_cast<int>(i) + 1), square, juce::Justification::centred, false);
        if (!loaded)
            continue;
        const bool left = i == 0 || i == 2;
        const juce::Rectangle<float> box(square.getX() + (left ? 24.0f : -40.0f), square.getY(), 36.0f,
                                         20.0f);
        g.setColour(chromeHi.withAlpha(static_cast<juce::uint8>(0xE6)));
        g.drawText(juce::String(shown.percents[i]) + "%", box,
                   left ? juce::Justification::centredLeft : juce::Justification::centredRight, false);
    }

    const auto dot = shown.dot, live = shown.live;
    g.setColour(accent2.withAlpha(static_cast<juce::uint8>(0x80)));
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
