#include "ui/XYPad.h"

#include "HardwareDrawing.h"
#include "PluginProcessor.h"
#include "ui/BlendWeights.h"
#include "ui/Palette.h"

#include <juce_dsp/juce_dsp.h>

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

namespace
{
// Lays the composed glows of one device row over the bare screen through its rounded outline, with the
// very arithmetic of JUCE's image fill (premultiplied "over": c = glow + base * (256 - glow alpha) >> 8,
// at most 255), so the pad looks exactly as if the glows were an image drawn clipped to that outline.
struct GlowFill
{
    const juce::Image::BitmapData& from; // bare screen
    const juce::Image::BitmapData& to;
    const juce::uint8* glowBytes = nullptr;  // the row's glow pixels, from the glow area's left edge
    const juce::uint16* keepBytes = nullptr; // 256 - glow alpha, per byte
    int left = 0;
    const juce::uint8* source = nullptr;
    juce::uint8* line = nullptr;

    void setEdgeTableYPos(int y)
    {
        source = from.getLinePointer(y);
        line = to.getLinePointer(y);
    }
    juce::PixelARGB glowAt(int x) const
    {
        juce::PixelARGB p;
        std::memcpy(&p, glowBytes + 4 * (x - left), sizeof(p));
        return p;
    }
    void blendPartly(int x, int width, int level) const
    {
        auto* d = reinterpret_cast<juce::PixelARGB*>(line);
        const auto* b = reinterpret_cast<const juce::PixelARGB*>(source);
        for (int i = x; i < x + width; ++i)
        {
            d[i] = b[i];
            d[i].blend(glowAt(i), static_cast<juce::uint32>(level));
        }
    }
    void handleEdgeTablePixel(int x, int level) const { blendPartly(x, 1, level); }
    void handleEdgeTablePixelFull(int x) const { handleEdgeTableLineFull(x, 1); }
    // JUCE's image fill takes a run's level from 254 up as full.
    void handleEdgeTableLine(int x, int width, int level) const
    {
        if (level < 0xfe)
            blendPartly(x, width, level);
        else
            handleEdgeTableLineFull(x, width);
    }
    void handleEdgeTableLineFull(int x, int width) const
    {
        const int first = 4 * x, count = 4 * width, offset = 4 * left;
        const juce::uint8* b = source + first;
        const juce::uint8* g = glowBytes + first - offset;
        const juce::uint16* k = keepBytes + first - offset;
        juce::uint8* d = line + first;
        for (int j = 0; j < count; ++j)
        {
            const int v = g[j] + ((b[j] * k[j]) >> 8);
            d[j] = static_cast<juce::uint8>(v < 255 ? v : 255);
        }
    }
};
} // namespace

// The grid: three lines each way at the quarters of the screen, one pixel wide.
std::vector<juce::Rectangle<float>> XYPad::gridRects(juce::Rectangle<float> s)
{
    std::vector<juce::Rectangle<float>> lines;
    for (int k = 1; k <= 3; ++k)
    {
        const float x = kInset + std::trunc(static_cast<float>(k) * 0.25f * s.getWidth());
        const float y = kInset + std::trunc(static_cast<float>(k) * 0.25f * s.getHeight());
        if (s.getHeight() > 0.0f)
            lines.emplace_back(x, kInset, 1.0f, s.getHeight());
        if (s.getWidth() > 0.0f)
            lines.emplace_back(kInset, y, s.getWidth(), 1.0f);
    }
    return lines;
}

void XYPad::buildBase(float scale, int pw, int ph)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const auto s = screenArea();
    base = juce::Image(juce::Image::ARGB, pw, ph, true);
    backgroundScale = scale;
    {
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
    background = base.createCopy();
    backgroundContext = std::make_unique<juce::Graphics>(background);
    backgroundContext->addTransform(juce::AffineTransform::scale(scale));

    // The outline's coverage, built the way a clipped image fill builds it.
    juce::Path outline;
    outline.addRoundedRectangle(s, 10.0f);
    juce::EdgeTable clip{juce::RectangleList<int>(background.getBounds())};
    clip.clipToEdgeTable(
        juce::EdgeTable(clip.getMaximumBounds(), outline, juce::AffineTransform::scale(scale)));
    glowClip = std::make_unique<juce::EdgeTable>(background.getBounds());
    glowClip->clipToEdgeTable(clip);

    // Each corner fades from its slot colour at its strength down to nothing at 0.85 of the screen's
    // width; the fades depend only on the geometry, so they are worked out here once.
    glowArea = (s * scale).getSmallestIntegerContainer().getIntersection(background.getBounds());
    blocksWide = (glowArea.getWidth() + 1) / 2;
    blocksHigh = (glowArea.getHeight() + 1) / 2;
    const float reach = 0.85f * s.getWidth() * scale;
    const float inverseReach = reach > 0.0f ? 1.0f / reach : 0.0f;
    const std::array<juce::Point<float>, 4> corners{s.getTopLeft() * scale, s.getTopRight() * scale,
                                                    s.getBottomLeft() * scale, s.getBottomRight() * scale};
    const auto blocks = static_cast<size_t>(blocksWide) * static_cast<size_t>(blocksHigh);
    for (size_t i = 0; i < 4; ++i)
    {
        auto& fade = glowFade[i];
        fade.assign(blocks, 0.0f);
        for (int by = 0; by < blocksHigh; ++by)
            for (int bx = 0; bx < blocksWide; ++bx)
            {
                const float dx = static_cast<float>(glowArea.getX() + 2 * bx) + 0.5f - corners[i].x;
                const float dy = static_cast<float>(glowArea.getY() + 2 * by) + 0.5f - corners[i].y;
                const float t = 1.0f - std::sqrt(dx * dx + dy * dy) * inverseReach;
                // A corner out of reach adds nothing: a fade of 0 leaves the colour as it is.
                fade[static_cast<size_t>(by * blocksWide + bx)] = t > 0.0f ? t : 0.0f;
            }
    }
    glowBytes.assign(4 * static_cast<size_t>(glowArea.getWidth()), 0);
    keepBytes.assign(4 * static_cast<size_t>(glowArea.getWidth()), 0);
    gridShapes = gridRects(s);
    gridLines.clear();
    for (const auto& line : gridShapes)
        gridLines.push_back(
            (line * scale).getSmallestIntegerContainer().getIntersection(background.getBounds()));
}

// One block row of the four glows laid over each other in slot order (premultiplied), spread to every
// device pixel of the row as bytes in the pixel's memory order, beside 256 - alpha for the blend.
void XYPad::fillGlowRow(int blockRow, const std::array<juce::uint8, 4>& glowAlphas)
{
    // The four channels (alpha, red, green, blue) side by side in one register: the same float
    // arithmetic per channel as one at a time, four at once.
    using Lanes = juce::dsp::SIMDRegister<float>;
    static_assert(Lanes::SIMDNumElements == 4, "one lane per channel");
    std::array<float, 4> strength{};
    std::array<Lanes, 4> colour{};
    for (size_t i = 0; i < 4; ++i)
    {
        const auto c = slotColour(static_cast<int>(i));
        strength[i] = static_cast<float>(glowAlphas[i]) / 255.0f;
        alignas(16) const float channels[4] = {1.0f, c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue()};
        colour[i] = Lanes::fromRawArray(channels);
    }
    const auto first = static_cast<size_t>(blockRow) * static_cast<size_t>(blocksWide);
    const std::array<const float*, 4> fades{glowFade[0].data() + first, glowFade[1].data() + first,
                                            glowFade[2].data() + first, glowFade[3].data() + first};
    const int blocks = blocksWide;
    juce::uint8* bytes = glowBytes.data();
    juce::uint16* keeps = keepBytes.data();
    const int width = glowArea.getWidth();
    constexpr int order[4] = {juce::PixelARGB::indexA, juce::PixelARGB::indexR, juce::PixelARGB::indexG,
                              juce::PixelARGB::indexB};
    for (int k = 0; k < blocks; ++k)
    {
        auto sum = Lanes::expand(0.0f);
        for (size_t i = 0; i < 4; ++i)
        {
            const float fade = fades[i][k];
            if (fade <= 0.0f) // out of this corner's reach: it adds nothing
                continue;
            const float ga = strength[i] * fade;
            sum = colour[i] * ga + sum * (1.0f - ga);
        }
        alignas(16) float channels[4];
        (sum * 255.0f + 0.5f).copyToRawArray(channels);
        juce::uint8 pixel[4];
        for (size_t c = 0; c < 4; ++c)
            pixel[order[c]] = static_cast<juce::uint8>(static_cast<int>(channels[c]));
        const auto keep = static_cast<juce::uint16>(256 - pixel[juce::PixelARGB::indexA]);
        // Both device columns of the block (the last block may have only one).
        for (int x = 2 * k; x < std::min(2 * k + 2, width); ++x)
        {
            std::memcpy(bytes + 4 * x, pixel, 4);
            for (int c = 0; c < 4; ++c)
                keeps[4 * x + c] = keep;
        }
    }
}

// The glows laid over the bare screen through its outline, then the grid over them.
void XYPad::composeGlows(const std::array<juce::uint8, 4>& glowAlphas)
{
    const juce::Image::BitmapData from(base, juce::Image::BitmapData::readOnly);
    {
        juce::Image::BitmapData to(background, juce::Image::BitmapData::readWrite);
        // The grid blends over what lies beneath it, so its pixels start from the bare screen again.
        for (const auto& line : gridLines)
            for (int y = line.getY(); y < line.getBottom(); ++y)
                std::memcpy(to.getPixelPointer(line.getX(), y), from.getPixelPointer(line.getX(), y),
                            static_cast<size_t>(line.getWidth()) * sizeof(juce::PixelARGB));
        GlowFill fill{from, to};
        fill.left = glowArea.getX();
        // Lines are visited top to bottom, two to a block row.
        struct RowByRow
        {
            XYPad& pad;
            GlowFill& fill;
            const std::array<juce::uint8, 4>& alphas;
            int row = -1;
            void setEdgeTableYPos(int y)
            {
                const int r = juce::jlimit(0, pad.blocksHigh - 1, (y - pad.glowArea.getY()) >> 1);
                if (r != row)
                {
                    row = r;
                    pad.fillGlowRow(r, alphas);
                }
                fill.setEdgeTableYPos(y);
            }
            void handleEdgeTablePixel(int x, int level) const { fill.handleEdgeTablePixel(x, level); }
            void handleEdgeTablePixelFull(int x) const { fill.handleEdgeTablePixelFull(x); }
            void handleEdgeTableLine(int x, int w, int level) const { fill.handleEdgeTableLine(x, w, level); }
            void handleEdgeTableLineFull(int x, int w) const { fill.handleEdgeTableLineFull(x, w); }
        } rows{*this, fill, glowAlphas};
        fill.glowBytes = glowBytes.data();
        fill.keepBytes = keepBytes.data();
        if (blocksWide > 0 && blocksHigh > 0)
            glowClip->iterate(rows);
    }

    auto& g = *backgroundContext;
    g.setColour(juce::Colour(0x0DFFFFFF));
    for (const auto& line : gridShapes)
        g.fillRect(line);
}

const juce::Image& XYPad::backgroundFor(float scale, const std::array<juce::uint8, 4>& glowAlphas)
{
    const int pw = std::max(1, juce::roundToInt(static_cast<float>(getWidth()) * scale));
    const int ph = std::max(1, juce::roundToInt(static_cast<float>(getHeight()) * scale));
    const bool sameBase =
        base.isValid() && base.getWidth() == pw && base.getHeight() == ph && backgroundScale == scale;
    if (sameBase && backgroundAlphas == glowAlphas)
        return background;
    if (!sameBase)
        buildBase(scale, pw, ph);
    backgroundAlphas = glowAlphas;
    composeGlows(glowAlphas);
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
