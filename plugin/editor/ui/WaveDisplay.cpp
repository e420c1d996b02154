/*
 * Turns the four sample slots, blended at the engine's live position, into a cached picture of
 * bars and a curve. refresh() compares a snapshot of its inputs with the last one and, on a
 * change, recomputes the tilt curve, spectrum and table in that order, then raises `version`.
 * paint() redraws its cached picture when that number or the geometry differs, and otherwise just
 * blits. Both share the spectrum and table members, which drawPicture() only reads.
 */
#include "ui/WaveDisplay.h"

#include "HardwareDrawing.h"
#include "Params.h"
#include "PluginProcessor.h"
#include "ui/BlendWeights.h"
#include "ui/Palette.h"

#include <cmath>
#include <cstring>

namespace ui
{
// Until the first refresh() the spectrum and table are all zero, so a paint shows no bars and a
// flat line.
WaveDisplay::WaveDisplay(HalvexAudioProcessor& owner) : processor(owner)
{
    setTitle("Fused wave");
}

WaveDisplay::~WaveDisplay() = default;

void WaveDisplay::refresh()
{
    const auto params = processor.readParameters();
    const auto& slots = processor.getSlots();
    Inputs now;
    // Samples are compared by address, not content; an empty slot gives null.
    for (size_t i = 0; i < 4; ++i)
        now.samples[i] = slots[i].get();
    now.x = processor.getLiveBlendX();
    now.y = processor.getLiveBlendY();
    now.scan = processor.getLiveScanPosition();
    now.tilt = params.tilt;
    now.fusion = params.fusion;
    // A still sound needs neither a new cycle nor a repaint: an idle editor costs next to nothing.
    if (built && now == lastInputs)
        return;
    // Motion moves the blend and the scan, not the tilt: its curve (512 powers) stands until it changes.
    const bool newTilt = !built || now.tilt != lastInputs.tilt;
    // Must follow the newTilt test: with lastInputs overwritten first, the tilt would compare
    // equal and the curve would never be filled.
    built = true;
    lastInputs = now;
    const auto weights = blendWeights(slots, now.x, now.y);
    if (newTilt)
        hx::fillTiltCurve(params.tilt, tiltCurve.data());
    hx::blendSpectrum(slots, weights.data(), now.scan, params.fusion, tiltCurve.data(), spectrum);
    tableBuilder.build(spectrum, kMaxHarmonics, table.data());
    // repaint() only schedules a paint, so several refreshes before it cost one redraw.
    ++version;
    repaint();
}

void WaveDisplay::paint(juce::Graphics& g)
{
    // The floor keeps the division by scale below finite; the sizes are at least 1 because an
    // image needs a pixel.
    const float scale = std::max(0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int pw = std::max(1, juce::roundToInt(static_cast<float>(getWidth()) * scale));
    const int ph = std::max(1, juce::roundToInt(static_cast<float>(getHeight()) * scale));
    if (!picture.isValid() || picture.getWidth() != pw || picture.getHeight() != ph || pictureScale != scale)
    {
        glass = juce::Image(juce::Image::ARGB, pw, ph, true);
        {
            juce::Graphics screen(glass);
            screen.addTransform(juce::AffineTransform::scale(scale));
            const float W = std::max(0.0f, static_cast<float>(getWidth()) - 4.0f);
            const float H = std::max(0.0f, static_cast<float>(getHeight()) - 4.0f);
            bv::hw::drawScreen(screen, {2.0f, 2.0f, W, H});
        }
        picture = juce::Image(juce::Image::ARGB, pw, ph, true);
        pictureContext = std::make_unique<juce::Graphics>(picture);
        pictureContext->addTransform(juce::AffineTransform::scale(scale));
        pictureScale = scale;
        // `version` starts at 0 and counts up, so -1 forces the redraw below onto the new, empty
        // picture.
        pictureVersion = -1;
    }
    if (pictureVersion != version)
    {
        pictureVersion = version;
        {
            // Copying the bare glass erases the previous bars and curve. Raw rows can be copied
            // because both images share one size and format. The scope ends pixel access before
            // drawing starts.
            const juce::Image::BitmapData from(glass, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData to(picture, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < ph; ++y)
                std::memcpy(to.getLinePointer(y), from.getLinePointer(y),
                            static_cast<size_t>(pw) * sizeof(juce::PixelARGB));
        }
        // The context outlives this paint, so its state is restored while its scale transform
        // stays.
        const juce::Graphics::ScopedSaveState saved(*pictureContext);
        drawPicture(*pictureContext);
    }
    const juce::Graphics::ScopedSaveState saved(g);
    // One device pixel of the picture to one of the screen: a plain blit.
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(picture, juce::AffineTransform::scale(1.0f / scale));
}

// Bars, curve and the glass's sheen over the screen.
void WaveDisplay::drawPicture(juce::Graphics& g) const
{
    const float W = std::max(0.0f, static_cast<float>(getWidth()) - 4.0f);
    const float H = std::max(0.0f, static_cast<float>(getHeight()) - 4.0f);

    // Ten pixels of padding inside the glass: a width of 300 gives W = 296 and PW = 276, from x =
    // 12 to 288.
    const float PW = std::max(0.0f, W - 20.0f), PH = std::max(0.0f, H - 20.0f);
    constexpr float left = 12.0f;
    const float baseline = 12.0f + PH;

    std::array<float, kBars> magnitudes{};
    // The tiny floor turns silence into bars of zero height instead of 0/0.
    float peakMagnitude = 0.000000001f;
    for (int n = 1; n <= kBars; ++n)
    {
        const float m = std::sqrt(spectrum.re[static_cast<size_t>(n)] * spectrum.re[static_cast<size_t>(n)] +
                                  spectrum.im[static_cast<size_t>(n)] * spectrum.im[static_cast<size_t>(n)]);
        magnitudes[static_cast<size_t>(n - 1)] = m;
        peakMagnitude = std::max(peakMagnitude, m);
    }
    const float pitch = PW / static_cast<float>(kBars);
    g.setColour(accent2.withAlpha(static_cast<juce::uint8>(0x29)));
    for (int k = 0; k < kBars; ++k)
    {
        // The root lifts weak harmonics: one at a hundredth of the peak still gets 0.1 * 0.9 = 9%
        // of PH.
        const float height = std::sqrt(magnitudes[static_cast<size_t>(k)] / peakMagnitude) * PH * 0.9f;
        g.fillRect(juce::Rectangle<float>(left + 1.0f + static_cast<float>(k) * pitch, baseline - height,
                                          std::max(0.0f, pitch - 2.0f), height));
    }

    float peak = 0.000001f;
    for (int j = 0; j < hx::kTableSize; ++j)
        peak = std::max(peak, std::abs(table[static_cast<size_t>(j)]));
    const float mid = 12.0f + 0.5f * PH;
    // Scaled to its own peak, the curve reaches 42% of PH either side of the middle, however quiet
    // the sound.
    const float amplitude = PH * 0.42f / peak;
    juce::Path curve;
    curve.preallocateSpace(3 * (kCurvePoints + 1));
    curve.startNewSubPath(left, mid - table[0] * amplitude);
    for (int k = 1; k <= kCurvePoints; ++k)
    {
        // Two cycles across the width.
        const double phase = 2.0 * k / kCurvePoints;
        // At k = 300 the phase is 1.5, so the index is half the table; at k = 400 it wraps to 0,
        // ending on the starting value.
        const int i = static_cast<int>((phase - std::floor(phase)) * hx::kTableSize) % hx::kTableSize;
        curve.lineTo(left + static_cast<float>(k) * PW / static_cast<float>(kCurvePoints),
                     mid - table[static_cast<size_t>(i)] * amplitude);
    }
    const juce::PathStrokeType wide(6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType thin(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x40)));
    g.strokePath(curve, wide);
    g.setColour(orangeHi);
    g.strokePath(curve, thin);

    // This clip lasts to the end of the function, keeping both the sheen and the highlight line
    // within the rounded corners.
    juce::Graphics::ScopedSaveState saved(g);
    juce::Path glassOutline;
    glassOutline.addRoundedRectangle(2.0f, 2.0f, W, H, 10.0f);
    g.reduceClipRegion(glassOutline);
    juce::Path sheen;
    sheen.startNewSubPath(2.0f, 2.0f);
    sheen.lineTo(2.0f + 0.62f * W, 2.0f);
    sheen.lineTo(2.0f + 0.38f * W, H + 2.0f);
    sheen.lineTo(2.0f, H);
    sheen.closeSubPath();
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x12FFFFFF), 2.0f, 2.0f, juce::Colour(0x00FFFFFF),
                                           2.0f, H + 2.0f, false));
    g.fillPath(sheen);
    // The line is W - 20 wide, so it is skipped on a glass too narrow to hold it.
    if (W - 8.0f > 12.0f)
    {
        g.setColour(juce::Colour(0x14FFFFFF));
        g.fillRect(juce::Rectangle<float>(12.0f, 3.0f, W - 8.0f - 12.0f, 1.0f));
    }
}
} // namespace ui
