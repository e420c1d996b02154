#include "ui/XYPad.h"

#include "HardwareDrawing.h"
#include "PluginProcessor.h"
#include "WideVectors.h"
#include "ui/BlendWeights.h"
#include "ui/Palette.h"
#include "ui/XYPadBlit.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define NZ_PAD_SSE2 1
#else
#define NZ_PAD_SSE2 0
#endif
// 256-bit versions of the two hot loops, chosen at run time on processors that have AVX2.
#if HX_WIDE
#include <immintrin.h>
#endif

namespace ui
{
XYPad::XYPad(HalvexAudioProcessor& owner)
    : processor(&owner), xParam(owner.parameters.getParameter("morphX")),
      yParam(owner.parameters.getParameter("morphY"))
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setTitle("Blend pad");
    badgeFont = font(12.0f, true);
}

XYPad::~XYPad() = default;

bool XYPad::directCopies = true;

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

// JUCE rasterises a shape over every row of the clip's bounds, however small the shape. With the clip
// first narrowed to the shape's own box (and a margin beyond its antialiased edge) it gives the same
// pixels from a few rows.
// An ellipse filled from its kept coverage where the renderer allows (the same pixels, which the tests
// check by switching it off).
void fillEllipse(juce::Graphics& g, juce::Rectangle<float> ellipse, EllipseCoverage& kept)
{
    if (!(XYPad::directCopies && fillEllipseKept(g, ellipse, kept)))
        g.fillEllipse(ellipse);
}

template <typename Draw> void withinBox(juce::Graphics& g, juce::Rectangle<float> box, Draw&& draw)
{
    juce::Graphics::ScopedSaveState saved(g);
    if (g.reduceClipRegion(box.expanded(2.0f).getSmallestIntegerContainer()))
        draw();
}
} // namespace

namespace
{
#if HX_WIDE
// The blend of a run of full-coverage bytes, 32 at a time: the arithmetic of the 16-byte loop below.
// Returns how many bytes it did.
HX_WIDE_TARGET int layOverWide(const juce::uint8* b, const juce::uint8* g, const juce::uint16* k,
                               juce::uint8* d, int count)
{
    int j = 0;
    for (; j + 32 <= count; j += 32)
    {
        const __m256i low = _mm256_srli_epi16(
            _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j))),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k + j))),
            8);
        const __m256i high = _mm256_srli_epi16(
            _mm256_mullo_epi16(
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j + 16))),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k + j + 16))),
            8);
        // packus works within each 128-bit half: put the four 8-byte pieces back in order.
        const __m256i kept = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
        const __m256i glow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + j));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + j), _mm256_adds_epu8(glow, kept));
    }
    return j;
}

// The two 128-bit halves of `v` stored `step` elements apart.
template <typename T> HX_WIDE_TARGET inline void storeHalves(T* to, int step, __m256i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + step), _mm256_extracti128_si256(v, 1));
}

struct GlowColours
{
    float strength[4], red[4], green[4], blue[4];
};

// Two groups of four blocks at a time, eight blocks in one register: per block the same float arithmetic,
// in the same order, as XYPad::fillGlowRow's four at a time. A corner out of reach of one group's blocks
// has fades of 0 there, which leave its sums exactly as they are. Returns how many groups it did.
template <int bytes, int shiftR, int shiftG, int shiftB, int shiftA>
HX_WIDE_TARGET int fillGlowGroupsWide(const float* fades, const juce::uint8* corners, int groups,
                                      const GlowColours& c, juce::uint8* glows, juce::uint16* keeps)
{
    const __m256 one = _mm256_set1_ps(1.0f), full = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    int group = 0;
    for (; group + 2 <= groups; group += 2, fades += 32)
    {
        const int reach = corners[group] | corners[group + 1];
        __m256 a = _mm256_setzero_ps(), r = a, g = a, b = a;
        for (int i = 0; i < 4; ++i)
        {
            if ((reach & (1 << i)) == 0)
                continue;
            const __m256 fade = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(fades + 4 * i)),
                                                     _mm_load_ps(fades + 16 + 4 * i), 1);
            const __m256 ga = _mm256_mul_ps(fade, _mm256_set1_ps(c.strength[i]));
            const __m256 rest = _mm256_sub_ps(one, ga);
            a = _mm256_add_ps(ga, _mm256_mul_ps(a, rest));
            r = _mm256_add_ps(_mm256_mul_ps(ga, _mm256_set1_ps(c.red[i])), _mm256_mul_ps(r, rest));
            g = _mm256_add_ps(_mm256_mul_ps(ga, _mm256_set1_ps(c.green[i])), _mm256_mul_ps(g, rest));
            b = _mm256_add_ps(_mm256_mul_ps(ga, _mm256_set1_ps(c.blue[i])), _mm256_mul_ps(b, rest));
        }
        // (No lambda here: it would not inherit the function's instruction set.)
        const __m256i alpha = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(a, full), half));
        const __m256i red = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(r, full), half));
        const __m256i green = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(g, full), half));
        const __m256i blue = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(b, full), half));
        __m256i packed =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(red, shiftR), _mm256_slli_epi32(green, shiftG)),
                            _mm256_slli_epi32(blue, shiftB));
        if constexpr (bytes == 4)
            packed = _mm256_or_si256(packed, _mm256_slli_epi32(alpha, shiftA));
        const __m256i keep = _mm256_sub_epi32(_mm256_set1_epi32(256), alpha);
        // Each block is two device columns: its pixel twice, beside 256 - its alpha for each of their bytes
        // (the keep fits 16 bits). Shuffles work within each 128-bit half, which holds one group.
        auto* glowsAt = glows + 2 * bytes * 4 * group;
        auto* keepsAt = keeps + 2 * bytes * 4 * group;
        if constexpr (bytes == 3)
        {
            // A group's 24 glow bytes: its first 16, then 8.
            const __m256i first = _mm256_shuffle_epi8(
                packed, _mm256_setr_epi8(0, 1, 2, 0, 1, 2, 4, 5, 6, 4, 5, 6, 8, 9, 10, 8, 0, 1, 2, 0, 1, 2, 4,
                                         5, 6, 4, 5, 6, 8, 9, 10, 8));
            const __m256i rest = _mm256_shuffle_epi8(
                packed, _mm256_setr_epi8(9, 10, 12, 13, 14, 12, 13, 14, -128, -128, -128, -128, -128, -128,
                                         -128, -128, 9, 10, 12, 13, 14, 12, 13, 14, -128, -128, -128, -128,
                                         -128, -128, -128, -128));
            storeHalves(glowsAt, 24, first);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(glowsAt + 16), _mm256_castsi256_si128(rest));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(glowsAt + 40), _mm256_extracti128_si256(rest, 1));
            // A group's 24 keeps, six per block, in three pieces of eight.
            const __m256i k0 =
                _mm256_shuffle_epi8(keep, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 0,
                                                           1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5));
            const __m256i k1 =
                _mm256_shuffle_epi8(keep, _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 8, 9, 8, 9, 8, 9, 8, 9, 4,
                                                           5, 4, 5, 4, 5, 4, 5, 8, 9, 8, 9, 8, 9, 8, 9));
            const __m256i k2 = _mm256_shuffle_epi8(
                keep, _mm256_setr_epi8(8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9, 8, 9,
                                       12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13));
            storeHalves(keepsAt, 24, k0);
            storeHalves(keepsAt + 8, 24, k1);
            storeHalves(keepsAt + 16, 24, k2);
        }
        else
        {
            // A group's 32 glow bytes, each pixel twice; its 32 keeps, eight per block.
            const __m256i low = _mm256_unpacklo_epi32(packed, packed),
                          high = _mm256_unpackhi_epi32(packed, packed);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(glowsAt),
                                _mm256_permute2x128_si256(low, high, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(glowsAt + 32),
                                _mm256_permute2x128_si256(low, high, 0x31));
            const __m256i twoKeeps = _mm256_or_si256(keep, _mm256_slli_epi32(keep, 16));
            const __m256i b0 = _mm256_shuffle_epi32(twoKeeps, 0x00),
                          b1 = _mm256_shuffle_epi32(twoKeeps, 0x55);
            const __m256i b2 = _mm256_shuffle_epi32(twoKeeps, 0xAA),
                          b3 = _mm256_shuffle_epi32(twoKeeps, 0xFF);
            auto* k = reinterpret_cast<__m256i*>(keepsAt);
            _mm256_storeu_si256(k, _mm256_permute2x128_si256(b0, b1, 0x20));
            _mm256_storeu_si256(k + 1, _mm256_permute2x128_si256(b2, b3, 0x20));
            _mm256_storeu_si256(k + 2, _mm256_permute2x128_si256(b0, b1, 0x31));
            _mm256_storeu_si256(k + 3, _mm256_permute2x128_si256(b2, b3, 0x31));
        }
    }
    return group;
}
#endif

// Lays the composed glows of one device row over the bare screen through its rounded outline, with the
// very arithmetic of JUCE's image fill (premultiplied "over": c = glow + base * (256 - glow alpha) >> 8,
// at most 255), so the pad looks exactly as if the glows were an image drawn clipped to that outline.
// `Pixel` is the format of the cache (PixelRGB where it is opaque, PixelARGB otherwise).
template <typename Pixel> struct GlowFill
{
    static constexpr int bytes = static_cast<int>(sizeof(Pixel));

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
        Pixel p;
        const int at = bytes * (x - left);
        std::memcpy(&p, glowBytes + at, sizeof(p));
        return {static_cast<juce::uint8>(256 - keepBytes[at]), p.getRed(), p.getGreen(), p.getBlue()};
    }
    void blendPartly(int x, int width, int level) const
    {
        auto* d = reinterpret_cast<Pixel*>(line);
        const auto* b = reinterpret_cast<const Pixel*>(source);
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
        const int first = bytes * x, count = bytes * width, offset = bytes * left;
        const juce::uint8* b = source + first;
        const juce::uint8* g = glowBytes + first - offset;
        const juce::uint16* k = keepBytes + first - offset;
        juce::uint8* d = line + first;
        int j = 0;
#if HX_WIDE
        if (hx::wideVectors())
        {
            j = layOverWide(b, g, k, d, count);
            // The rest as the last 32 bytes again: each byte comes from the screen and the glows alone,
            // so those written twice come out the same.
            if (j < count && count >= 32)
                j = count - 32 +
                    layOverWide(b + count - 32, g + count - 32, k + count - 32, d + count - 32, 32);
        }
#endif
#if NZ_PAD_SSE2
        // Sixteen bytes at a time: b * k fits 16 bits (at most 255 * 256), and the saturating add is the
        // "at most 255". The rest, as above, as the last sixteen again.
        const __m128i zero = _mm_setzero_si128();
        const auto sixteen = [&](int at)
        {
            const __m128i base = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
            const __m128i low =
                _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(base, zero),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + at))),
                               8);
            const __m128i high =
                _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(base, zero),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + at + 8))),
                               8);
            const __m128i glow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at),
                             _mm_adds_epu8(glow, _mm_packus_epi16(low, high)));
        };
        for (; j + 16 <= count; j += 16)
            sixteen(j);
        if (j < count && count >= 16)
        {
            sixteen(count - 16);
            j = count;
        }
#endif
        for (; j < count; ++j)
        {
            const int v = g[j] + ((b[j] * k[j]) >> 8);
            d[j] = static_cast<juce::uint8>(v < 255 ? v : 255);
        }
    }
};

// True when every pixel of `area` is opaque.
bool opaqueOver(const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*>(data.getLinePointer(y));
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (row[x].getAlpha() != 255)
                return false;
    }
    return true;
}

// The device pixels wholly inside `r`, as JUCE's renderer takes an excluded rectangle.
juce::Rectangle<int> largestWithin(juce::Rectangle<float> r)
{
    const int x1 = static_cast<int>(std::ceil(r.getX())), y1 = static_cast<int>(std::ceil(r.getY()));
    return {x1, y1, static_cast<int>(std::floor(r.getRight())) - x1,
            static_cast<int>(std::floor(r.getBottom())) - y1};
}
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
    // The paint draws `interior` from an opaque RGB picture and the rest from `base`. The renderer takes
    // both clips in whole device pixels, within 2 of `interior` scaled wherever the blit's rounding puts
    // the pad: so the RGB picture may serve when everything the glows and the grid change lies well inside
    // and `base` is opaque all over what that picture may show.
    interior = getLocalBounds().reduced(6);
    const auto inside = interior.toFloat() * scale;
    const auto changed = (s.expanded(1.0f) * scale).getSmallestIntegerContainer();
    const bool opaque =
        !interior.isEmpty() && largestWithin(inside).reduced(2).contains(changed) &&
        opaqueOver(base, inside.getSmallestIntegerContainer().expanded(2).getIntersection(base.getBounds()));
    if (!opaque)
        interior = {};
    bare = opaque ? base.convertedToFormat(juce::Image::RGB) : base;
    background = bare.createCopy();
    // At scales whose inverse is exact (1, 2) a blit of the moving area's part of the picture lands on the
    // same device pixels as a blit of the whole, and needs no clip when the repaint lies within it.
    movingPicture = screenPicture = {};
    if (opaque && (scale == 1.0f || scale == 2.0f))
    {
        const auto inDevicePixels = [scale](juce::Rectangle<int> r) -> juce::Rectangle<int>
        {
            return {juce::roundToInt(static_cast<float>(r.getX()) * scale),
                    juce::roundToInt(static_cast<float>(r.getY()) * scale),
                    juce::roundToInt(static_cast<float>(r.getWidth()) * scale),
                    juce::roundToInt(static_cast<float>(r.getHeight()) * scale)};
        };
        movingDevice = inDevicePixels(movingArea());
        screenDevice = inDevicePixels(screenRepaintArea());
        if (!movingDevice.isEmpty() && interior.contains(movingArea()))
            movingPicture = background.getClippedImage(movingDevice);
        if (!screenDevice.isEmpty() && interior.contains(screenRepaintArea()))
            screenPicture = background.getClippedImage(screenDevice);
    }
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
    groupsWide = (blocksWide + 3) / 4;
    const float reach = 0.85f * s.getWidth() * scale;
    const float inverseReach = reach > 0.0f ? 1.0f / reach : 0.0f;
    const std::array<juce::Point<float>, 4> corners{s.getTopLeft() * scale, s.getTopRight() * scale,
                                                    s.getBottomLeft() * scale, s.getBottomRight() * scale};
    // Blocks past the right edge (to fill the last group) have a fade of 0 and are never shown.
    glowFade.assign(static_cast<size_t>(blocksHigh) * static_cast<size_t>(groupsWide) * 4, FourFades{});
    glowCorners.assign(static_cast<size_t>(blocksHigh) * static_cast<size_t>(groupsWide), 0);
    for (int by = 0; by < blocksHigh; ++by)
        for (int bx = 0; bx < blocksWide; ++bx)
            for (size_t i = 0; i < 4; ++i)
            {
                const float dx = static_cast<float>(glowArea.getX() + 2 * bx) + 0.5f - corners[i].x;
                const float dy = static_cast<float>(glowArea.getY() + 2 * by) + 0.5f - corners[i].y;
                const float t = 1.0f - std::sqrt(dx * dx + dy * dy) * inverseReach;
                // A corner out of reach adds nothing: a fade of 0 leaves the colour as it is.
                const auto group = static_cast<size_t>(by * groupsWide + bx / 4);
                glowFade[group * 4 + i].fade[bx % 4] = t > 0.0f ? t : 0.0f;
                if (t > 0.0f)
                    glowCorners[group] = static_cast<juce::uint8>(glowCorners[group] | (1 << i));
            }
    // Every block of every group is written whole (two device columns), past the glow area's right edge
    // into room kept for it.
    const auto rowBytes = static_cast<size_t>(background.getFormat() == juce::Image::RGB ? 3 : 4) * 8 *
                          static_cast<size_t>(groupsWide);
    glowBytes.assign(rowBytes + 8, 0);
    keepBytes.assign(rowBytes + 8, 0);
    gridShapes = gridRects(s);
    gridLines.clear();
    for (const auto& line : gridShapes)
        gridLines.push_back(
            (line * scale).getSmallestIntegerContainer().getIntersection(background.getBounds()));
}

// One block row of the four glows laid over each other in slot order (premultiplied), spread to every
// device pixel of the row as bytes in the pixel's memory order, beside 256 - alpha for the blend.
template <typename Pixel> void XYPad::fillGlowRow(int blockRow, const std::array<juce::uint8, 4>& glowAlphas)
{
    // Four blocks side by side in one register, each channel in its own: per block the same float
    // arithmetic, in the same order, as one block at a time.
    using Lanes = juce::dsp::SIMDRegister<float>;
    static_assert(Lanes::SIMDNumElements == 4, "one lane per block of a group");
    std::array<float, 4> strength{}, red{}, green{}, blue{};
    for (size_t i = 0; i < 4; ++i)
    {
        const auto c = slotColour(static_cast<int>(i));
        strength[i] = static_cast<float>(glowAlphas[i]) / 255.0f;
        red[i] = c.getFloatRed();
        green[i] = c.getFloatGreen();
        blue[i] = c.getFloatBlue();
    }
    constexpr int bytes = static_cast<int>(sizeof(Pixel));
    const auto first = static_cast<size_t>(blockRow) * static_cast<size_t>(groupsWide);
    const FourFades* fades = glowFade.data() + first * 4;
    const juce::uint8* corners = glowCorners.data() + first;
    juce::uint8* glows = glowBytes.data();
    juce::uint16* keeps = keepBytes.data();
    const auto one = Lanes::expand(1.0f);
    int group = 0;
#if HX_WIDE
    if (hx::wideVectors())
    {
        GlowColours c;
        std::memcpy(c.strength, strength.data(), sizeof(c.strength));
        std::memcpy(c.red, red.data(), sizeof(c.red));
        std::memcpy(c.green, green.data(), sizeof(c.green));
        std::memcpy(c.blue, blue.data(), sizeof(c.blue));
        constexpr int alphaShift = bytes == 4 ? 8 * juce::PixelARGB::indexA : 0;
        group =
            fillGlowGroupsWide<bytes, 8 * Pixel::indexR, 8 * Pixel::indexG, 8 * Pixel::indexB, alphaShift>(
                fades->fade, corners, groupsWide, c, glows, keeps);
        fades += 4 * group;
    }
#endif
    for (; group < groupsWide; ++group, fades += 4)
    {
        auto a = Lanes::expand(0.0f), r = a, g = a, b = a;
        for (size_t i = 0; i < 4; ++i)
        {
            // A corner out of reach of all four blocks (fades of 0) would leave the sums exactly as they are.
            if ((corners[group] & (1 << i)) == 0)
                continue;
            const auto ga = Lanes::fromRawArray(fades[i].fade) * strength[i];
            const auto rest = one - ga;
            a = ga + a * rest;
            r = ga * red[i] + r * rest;
            g = ga * green[i] + g * rest;
            b = ga * blue[i] + b * rest;
        }
        alignas(16) float channels[4][4];
        (a * 255.0f + 0.5f).copyToRawArray(channels[0]);
        (r * 255.0f + 0.5f).copyToRawArray(channels[1]);
        (g * 255.0f + 0.5f).copyToRawArray(channels[2]);
        (b * 255.0f + 0.5f).copyToRawArray(channels[3]);
        // Per block: its pixel as the cache stores it, and four copies of 256 - its alpha.
        alignas(16) juce::uint32 pixels[4];
        alignas(16) juce::uint64 fourKeeps[4];
#if NZ_PAD_SSE2
        const auto whole = [&](int c) { return _mm_cvttps_epi32(_mm_load_ps(channels[c])); };
        const __m128i alpha = whole(0);
        __m128i packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(whole(1), 8 * Pixel::indexR),
                                                   _mm_slli_epi32(whole(2), 8 * Pixel::indexG)),
                                      _mm_slli_epi32(whole(3), 8 * Pixel::indexB));
        if constexpr (bytes == 4)
            packed = _mm_or_si128(packed, _mm_slli_epi32(alpha, 8 * juce::PixelARGB::indexA));
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels), packed);
        const __m128i keep = _mm_sub_epi32(_mm_set1_epi32(256), alpha);
        const __m128i twoKeeps = _mm_or_si128(keep, _mm_slli_epi32(keep, 16));
        _mm_store_si128(reinterpret_cast<__m128i*>(fourKeeps), _mm_unpacklo_epi32(twoKeeps, twoKeeps));
        _mm_store_si128(reinterpret_cast<__m128i*>(fourKeeps + 2), _mm_unpackhi_epi32(twoKeeps, twoKeeps));
#else
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto whole = [&](int c)
            { return static_cast<juce::uint32>(static_cast<int>(channels[c][lane])); };
            const auto alpha = whole(0);
            pixels[lane] = whole(1) << (8 * Pixel::indexR) | whole(2) << (8 * Pixel::indexG) |
                           whole(3) << (8 * Pixel::indexB);
            if constexpr (bytes == 4)
                pixels[lane] |= alpha << (8 * juce::PixelARGB::indexA);
            fourKeeps[lane] = (256 - alpha) * 0x0001000100010001ull;
        }
#endif
        for (int lane = 0; lane < 4; ++lane)
        {
            // Both device columns of the block: the first store of each pair may reach one value into the
            // next, which the next store then writes.
            const int at = 2 * bytes * (4 * group + lane);
            std::memcpy(glows + at, pixels + lane, 4);
            std::memcpy(glows + at + bytes, pixels + lane, 4);
            std::memcpy(keeps + at, fourKeeps + lane, 8);
            std::memcpy(keeps + at + 2 * bytes - 4, fourKeeps + lane, 8);
        }
    }
}

void XYPad::composeGlows(const std::array<juce::uint8, 4>& glowAlphas)
{
    if (background.getFormat() == juce::Image::RGB)
        composeGlowsIn<juce::PixelRGB>(glowAlphas);
    else
        composeGlowsIn<juce::PixelARGB>(glowAlphas);
}

// The glows laid over the bare screen through its outline, then the grid over them.
template <typename Pixel> void XYPad::composeGlowsIn(const std::array<juce::uint8, 4>& glowAlphas)
{
    const juce::Image::BitmapData from(bare, juce::Image::BitmapData::readOnly);
    {
        juce::Image::BitmapData to(background, juce::Image::BitmapData::readWrite);
        // The grid blends over what lies beneath it, so its pixels start from the bare screen again.
        for (const auto& line : gridLines)
            for (int y = line.getY(); y < line.getBottom(); ++y)
                std::memcpy(to.getPixelPointer(line.getX(), y), from.getPixelPointer(line.getX(), y),
                            static_cast<size_t>(line.getWidth()) * sizeof(Pixel));
        GlowFill<Pixel> fill{from, to};
        fill.left = glowArea.getX();
        // Lines are visited top to bottom, two to a block row.
        struct RowByRow
        {
            XYPad& pad;
            GlowFill<Pixel>& fill;
            const std::array<juce::uint8, 4>& alphas;
            int row = -1;
            void setEdgeTableYPos(int y)
            {
                const int r = juce::jlimit(0, pad.blocksHigh - 1, (y - pad.glowArea.getY()) >> 1);
                if (r != row)
                {
                    row = r;
                    pad.fillGlowRow<Pixel>(r, alphas);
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

juce::Rectangle<int> XYPad::ringBounds(juce::Point<float> live)
{
    // The ring's stroke reaches one pixel past its circle; one more for the edge's antialiasing.
    return circleAt(live, 14.0f).expanded(2.0f).getSmallestIntegerContainer();
}

void XYPad::refresh()
{
    const auto now = present();
    if (now == shown)
        return;
    if (now.dot == shown.dot && now.width == shown.width && now.height == shown.height)
    {
        const auto screen = screenRepaintArea();
        if (screen.contains(ringBounds(now.live)) && screen.contains(ringBounds(shown.live)))
            repaint(screen);
        else
            repaint(movingArea());
    }
    else
        repaint();
}

void XYPad::paint(juce::Graphics& g)
{
    const auto s = screenArea();
    // What the pad shows once this paint is done. A paint of the moving area alone leaves the rim, where
    // the dot's halo reaches, as it was: it keeps the old dot, so that refresh() repaints the whole pad
    // if the dot moved meanwhile. A smaller paint (another window's corner) leaves more as it was.
    const auto drawn = present();
    const auto lastDot = shown.dot, lastLive = shown.live;
    shown = drawn;
    const auto clip = g.getClipBounds().expanded(1); // the bounds come back rounded to within a pixel
    if (!clip.contains(getLocalBounds()))
    {
        shown.dot = lastDot;
        // A paint of the screen alone is whole while the old and the new ring lie within it.
        const bool screenWhole = clip.contains(screenRepaintArea()) && clip.contains(ringBounds(lastLive)) &&
                                 clip.contains(ringBounds(drawn.live));
        if (!clip.contains(movingArea()) && !screenWhole)
            shown.width = -1;
    }
    const std::array<juce::Point<float>, 4> corners{s.getTopLeft(), s.getTopRight(), s.getBottomLeft(),
                                                    s.getBottomRight()};
    const float scale = std::max(0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    {
        juce::Graphics::ScopedSaveState saved(g);
        // One device pixel of the cache to one of the screen: a plain blit.
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        const auto toDevice = juce::AffineTransform::scale(1.0f / scale);
        const auto& picture = backgroundFor(scale, drawn.glowAlphas);
        // The clip's bounds come back as the smallest whole rectangle around it: within the moving area,
        // that part of the picture alone covers everything the repaint may touch, and needs no clip.
        const auto clipBounds = g.getClipBounds();
        const auto blit = [&](const juce::Image& part, const juce::AffineTransform& transform)
        {
            if (!(directCopies && copyOpaquePicture(g, part, transform, hx::wideVectors())))
                g.drawImageTransformed(part, transform);
        };
        const auto blitPart = [&](const juce::Image& part, juce::Rectangle<int> device)
        {
            blit(part, juce::AffineTransform::translation(static_cast<float>(device.getX()),
                                                          static_cast<float>(device.getY()))
                           .scaled(1.0f / scale));
        };
        if (screenPicture.isValid() && screenRepaintArea().contains(clipBounds))
        {
            blitPart(screenPicture, screenDevice);
        }
        else if (movingPicture.isValid() && movingArea().contains(clipBounds))
        {
            blitPart(movingPicture, movingDevice);
        }
        else
        {
            // The rim from `base`, then the opaque inside from the RGB picture. A repaint within the
            // inside needs no rim: its clip, whose bounds come back rounded to within a pixel, lies inside
            // what the RGB picture covers.
            if (!interior.isEmpty() && !interior.contains(g.getClipBounds().expanded(1)))
            {
                {
                    juce::Graphics::ScopedSaveState rim(g);
                    g.excludeClipRegion(interior);
                    g.drawImageTransformed(base, toDevice);
                }
                g.reduceClipRegion(interior);
            }
            blit(picture, toDevice);
        }
    }

    // Badges sit 18 pixels inside their corner; the weight text stands beside the badge, towards the middle.
    const std::array<juce::Point<float>, 4> inwards{
        juce::Point<float>(18, 18), {-18, 18}, {18, -18}, {-18, -18}};
    if (texts.width != getWidth() || texts.height != getHeight())
    {
        texts = {};
        texts.width = getWidth();
        texts.height = getHeight();
    }
    // The very glyphs drawText would lay out for the same font, text, box and justification, kept per
    // badge and value: a repaint neither lays text out nor makes strings.
    const auto drawLaidOut = [&](std::unique_ptr<juce::GlyphArrangement>& laidOut, int number,
                                 const char* unit, juce::Rectangle<float> box,
                                 juce::Justification justification)
    {
        if (!g.getInternalContext().clipRegionIntersects(box.getSmallestIntegerContainer()))
            return;
        if (laidOut == nullptr)
        {
            laidOut = std::make_unique<juce::GlyphArrangement>();
            laidOut->addCurtailedLineOfText(badgeFont, juce::String(number) + unit, 0.0f, 0.0f,
                                            box.getWidth(), false);
            laidOut->justifyGlyphs(0, laidOut->getNumGlyphs(), box.getX(), box.getY(), box.getWidth(),
                                   box.getHeight(), justification);
        }
        laidOut->draw(g);
    };
    g.setFont(badgeFont);
    for (size_t i = 0; i < 4; ++i)
    {
        const bool loaded = drawn.loaded[i];
        const auto colour = slotColour(static_cast<int>(i));
        const auto square = circleAt(corners[i] + inwards[i], 20.0f);
        withinBox(g, square,
                  [&]
                  {
                      g.setColour(loaded ? colour : colour.withAlpha(static_cast<juce::uint8>(0x4C)));
                      fillEllipse(g, square, ellipses[i]);
                  });
        g.setColour(juce::Colours::black);
        drawLaidOut(texts.numbers[i], static_cast<int>(i) + 1, "", square, juce::Justification::centred);
        if (!loaded)
            continue;
        const bool left = i == 0 || i == 2;
        const juce::Rectangle<float> box(square.getX() + (left ? 24.0f : -40.0f), square.getY(), 36.0f,
                                         20.0f);
        g.setColour(chromeHi.withAlpha(static_cast<juce::uint8>(0xE6)));
        const int percent = juce::jlimit(0, 100, drawn.percents[i]);
        drawLaidOut(texts.percents[i][static_cast<size_t>(percent)], percent, "%", box,
                    left ? juce::Justification::centredLeft : juce::Justification::centredRight);
    }

    const auto dot = drawn.dot, live = drawn.live;
    // The ring's stroke reaches a pixel past its circle, the line 0.75 past its ends' box.
    withinBox(g, circleAt(live, 16.0f).getUnion(juce::Rectangle<float>(dot, live).expanded(1.0f)),
              [&]
              {
                  g.setColour(accent2.withAlpha(static_cast<juce::uint8>(0x80)));
                  g.drawLine({dot, live}, 1.5f);
                  g.drawEllipse(circleAt(live, 14.0f), 2.0f);
              });

    withinBox(g, circleAt(dot, 52.0f),
              [&]
              {
                  const std::pair<juce::uint8, float> halo[] = {{0x12, 52.0f}, {0x24, 42.0f}, {0x36, 32.0f}};
                  size_t next = 4;
                  for (const auto& [alpha, diameter] : halo)
                  {
                      g.setColour(accent.withAlpha(alpha));
                      fillEllipse(g, circleAt(dot, diameter), ellipses[next++]);
                  }
                  g.setGradientFill(chromeGradient(dot.y - 10.0f, dot.y + 10.0f));
                  fillEllipse(g, circleAt(dot, 20.0f), ellipses[7]);
                  g.setColour(accent);
                  fillEllipse(g, circleAt(dot, 8.0f), ellipses[8]);
              });
}
} // namespace ui
