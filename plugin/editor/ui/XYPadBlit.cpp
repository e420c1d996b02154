#include "ui/XYPadBlit.h"

#include "WideVectors.h"

#include <cmath>
#include <cstring>

#if HX_WIDE
#include <immintrin.h>
#endif

namespace ui
{
namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleRegion = juce::RenderingHelpers::ClipRegions<SavedState>::RectangleListRegion;
using EdgeTableRegion = juce::RenderingHelpers::ClipRegions<SavedState>::EdgeTableRegion;

// The renderer keeps its current state in a protected member; a pointer to that member, formed through
// a derived class, reads it without making one.
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SavedState& of(juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        constexpr auto stackOf = &RendererState::stack;
        return *(renderer.*stackOf);
    }
};

// The byte orders the fast loops are written for (those of every desktop build JUCE makes).
constexpr bool kPlainOrder = juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 &&
                             juce::PixelRGB::indexR == 2 && juce::PixelARGB::indexB == 0 &&
                             juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2 &&
                             juce::PixelARGB::indexA == 3;

#if HX_WIDE
// Eight pixels at a time: 24 bytes of RGB spread to 32 of ARGB with the alpha bytes set. Returns how
// many pixels it did.
HX_WIDE_TARGET int opaqueRowWide(const juce::uint8* source, juce::uint8* dest, int count)
{
    // The low half takes pixels 0-3 from bytes 0-15, the high half pixels 4-7 from bytes 8-23.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 4,
                                            5, 6, -128, 7, 8, 9, -128, 10, 11, 12, -128, 13, 14, 15, -128);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const auto* s = source + 3 * i;
        const __m256i both = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 4 * i),
                            _mm256_or_si256(_mm256_shuffle_epi8(both, spread), opaque));
    }
    return i;
}
#endif

// One row of opaque RGB pixels into an ARGB row, as PixelARGB::set(PixelRGB) makes each.
void opaqueRow(const juce::uint8* source, juce::uint8* dest, int count, bool wide)
{
    int i = 0;
    if constexpr (kPlainOrder)
    {
#if HX_WIDE
        if (wide)
        {
            i = opaqueRowWide(source, dest, count);
            // The rest as the last eight pixels again (the picture is not the image drawn into).
            if (i < count && count >= 8)
                i = count - 8 + opaqueRowWide(source + 3 * (count - 8), dest + 4 * (count - 8), 8);
        }
#else
        juce::ignoreUnused(wide);
#endif
        // Four bytes read per pixel, the fourth belonging to the next one: not for the row's last pixel.
        for (; i + 1 < count; ++i)
        {
            juce::uint32 v;
            std::memcpy(&v, source + 3 * i, 4);
            v |= 0xFF000000u;
            std::memcpy(dest + 4 * i, &v, 4);
        }
    }
    else
        juce::ignoreUnused(wide);
    for (; i < count; ++i)
        reinterpret_cast<juce::PixelARGB*>(dest)[i].set(reinterpret_cast<const juce::PixelRGB*>(source)[i]);
}
} // namespace

bool copyOpaquePicture(juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& transform,
                       bool wideVectors)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext());
    if (renderer == nullptr || !picture.isValid() || picture.getFormat() != juce::Image::RGB)
        return false;
    auto& state = RendererState::of(*renderer);
    if (state.clip == nullptr)
        return true; // nothing would be drawn
    const auto* region = dynamic_cast<const RectangleRegion*>(state.clip.get());
    const auto target = state.image.getFormat();
    if (region == nullptr || state.fillType.colour.getAlpha() != 255 ||
        (target != juce::Image::ARGB && target != juce::Image::RGB))
        return false;
    // Where the renderer blits: a transform within 0.002 of a plain translation, its position taken in
    // 1/256 pixels and rounded to whole pixels, when resampling is low or the position is within 1/8 of
    // a pixel of a whole one. The same decision, so that the picture lands where JUCE would put it.
    const auto t = state.transform.getTransformWith(transform);
    constexpr float tolerance = 0.002f;
    if (std::abs(t.mat01) >= tolerance || std::abs(t.mat10) >= tolerance ||
        std::abs(t.mat00 - 1.0f) >= tolerance || std::abs(t.mat11 - 1.0f) >= tolerance ||
        !(std::abs(t.mat02) < 1.0e6f && std::abs(t.mat12) < 1.0e6f))
        return false;
    const int x256 = static_cast<int>(t.mat02 * 256.0f), y256 = static_cast<int>(t.mat12 * 256.0f);
    if (state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((x256 | y256) & 224) != 0)
        return false;
    const int left = (x256 + 128) >> 8, top = (y256 + 128) >> 8;
    const auto area = juce::Rectangle<int>(left, top, picture.getWidth(), picture.getHeight())
                          .getIntersection(state.image.getBounds());
    if (area.isEmpty())
        return true;

    const juce::Image::BitmapData from(picture, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to(state.image, juce::Image::BitmapData::readWrite);
    for (const auto& r : region->clip)
    {
        const auto part = r.getIntersection(area);
        if (part.isEmpty())
            continue;
        for (int y = part.getY(); y < part.getBottom(); ++y)
        {
            const auto* source = from.getPixelPointer(part.getX() - left, y - top);
            auto* dest = to.getPixelPointer(part.getX(), y);
            if (target == juce::Image::ARGB)
                opaqueRow(source, dest, part.getWidth(), wideVectors);
            else if (to.pixelStride == from.pixelStride)
                std::memcpy(dest, source, static_cast<size_t>(part.getWidth() * from.pixelStride));
            else
                for (int x = 0; x < part.getWidth(); ++x)
                    std::memcpy(dest + x * to.pixelStride, source + x * from.pixelStride, 3);
        }
    }
    return true;
}

bool fillEllipseKept(juce::Graphics& g, juce::Rectangle<float> ellipse, EllipseCoverage& kept)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext());
    if (renderer == nullptr)
        return false;
    auto& state = RendererState::of(*renderer);
    if (state.clip == nullptr)
        return true; // nothing would be drawn
    // As the renderer fills a path: its coverage over the clip's bounds, when its bounds reach them.
    const auto transform = state.transform.getTransformWith({});
    const auto clipBounds = state.clip->getClipBounds();
    if (!kept.valid || kept.ellipse != ellipse || kept.clipBounds != clipBounds ||
        !(kept.transform == transform))
    {
        juce::Path path;
        path.addEllipse(ellipse);
        kept.ellipse = ellipse;
        kept.clipBounds = clipBounds;
        kept.transform = transform;
        kept.valid = true;
        kept.reaches =
            path.getBoundsTransformed(transform).getSmallestIntegerContainer().intersects(clipBounds);
        kept.table = kept.reaches ? std::make_unique<juce::EdgeTable>(clipBounds, path, transform) : nullptr;
    }
    if (kept.reaches)
        state.fillShape(*new EdgeTableRegion(*kept.table), false);
    return true;
}
} // namespace ui
