#include "editor/PixelTesting.h"

#include "HardwareDrawing.h"
#include "HardwareKnob.h"

#include <cmath>

using namespace nztest;

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

juce::Image keycap(float w, float h, bool lit, bool hover, bool down, float radius, float scale = 1.0f)
{
    return paintDrawing((int)std::ceil(w) + 4, (int)std::ceil(h) + 4, scale,
                        [&](juce::Graphics& g) {
                            bv::hw::drawKeycap(g, {2.0f, 2.0f, w, h}, lit, hover, down, radius);
                        });
}

juce::Image knob(float size, float proportion, bv::ui::HardwareKnobStyle style, float scale = 1.0f)
{
    return paintDrawing(
        (int)size, (int)size, scale,
        [&](juce::Graphics& g) {
            bv::ui::drawHardwareKnob(g, {0.0f, 0.0f, size, size}, proportion, 1.2f * kPi, 2.8f * kPi, style);
        });
}

bv::ui::HardwareKnobStyle knobStyle(bool bipolar = false, bool enabled = true)
{
    bv::ui::HardwareKnobStyle style;
    style.accentColour = juce::Colour(0xFFFF7A1A);
    style.bipolar = bipolar;
    style.enabled = enabled;
    return style;
}

// The pixel at angle a (clockwise from 12 o'clock) and distance d from the centre of a size x size knob.
juce::Colour onArc(const juce::Image& image, float size, float a, float d, float scale = 1.0f)
{
    const float c = size / 2.0f;
    return pixelAt(image, c + d * std::sin(a), c - d * std::cos(a), scale);
}

int countNear(const juce::Image& image, juce::Colour colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += near(image.getPixelAt(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

bool allTransparent(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

class HardwareDrawing : public PixelTest
{
};
} // namespace

TEST_F(HardwareDrawing, KeycapFacesAtBothScales)
{
    const juce::Colour orange(0xFFFF6A13);
    struct Case
    {
        bool lit, hover;
        juce::Colour centre;
    };
    const Case cases[] = {
        {true, false, orange},
        {true, true, orange.brighter(0.12f)},
        // Unlit: the gradient's midpoint, washed with 0x12 white under the mouse.
        {false, false, juce::Colour(0xFF26282C).interpolatedWith(juce::Colour(0xFF17181B), 0.5f)},
        {false, true,
         juce::Colour(0xFF26282C)
             .interpolatedWith(juce::Colour(0xFF17181B), 0.5f)
             .overlaidWith(juce::Colour(0x12FFFFFF))},
    };
    for (float scale : {1.0f, 2.0f})
        for (const auto& c : cases)
        {
            const auto image = keycap(60.0f, 30.0f, c.lit, c.hover, false, 6.0f, scale);
            EXPECT_TRUE(coloursNear(pixelAt(image, 32.0f, 20.0f, scale), c.centre, 3))
                << "lit " << c.lit << " hover " << c.hover << " scale " << scale;
        }
}

TEST_F(HardwareDrawing, KeycapLegendBarOnlyOnLargeUnlitCaps)
{
    const juce::Colour legend(0xFF55595F);
    struct Case
    {
        float w, h;
        bool lit;
        bool bar;
    };
    const Case cases[] = {{60, 30, false, true},
                          {30, 26, false, true},
                          {29, 30, false, false},
                          {60, 25, false, false},
                          {60, 30, true, false}};
    for (const auto& c : cases)
    {
        const auto image = keycap(c.w, c.h, c.lit, false, false, 6.0f);
        // The bar's middle: y + 3.5 .. y + 5.5 at the cap's horizontal centre.
        const bool found = near(pixelAt(image, 2.0f + c.w / 2.0f, 2.0f + 4.5f), legend, 6);
        EXPECT_EQ(found, c.bar) << c.w << " x " << c.h << " lit " << c.lit;
    }
}

TEST_F(HardwareDrawing, KeycapRadiusClampsAndPressMovesTheCapDown)
{
    // A radius above half the height makes a pill: the point 2 px inside the corner is outside the cap.
    EXPECT_LT(pixelAt(keycap(60, 30, true, false, false, 100.0f), 4.5f, 4.5f).getAlpha(), 0x40);
    EXPECT_TRUE(coloursNear(pixelAt(keycap(60, 30, true, false, false, 3.0f), 4.5f, 4.5f),
                            juce::Colour(0xFFFF6A13), 3));
    // Radii below 3 become 3: the same image as radius 3.
    const auto r1 = keycap(60, 30, false, false, false, 1.0f), r3 = keycap(60, 30, false, false, false, 3.0f);
    EXPECT_TRUE(sameImage(r1, r3));
    EXPECT_TRUE(matchesGolden(r3, "keycap-unlit-radius3"));
    // Pressed, the face's top edge moves 0.8 px down; the row just above it stays shadow only.
    const auto up = keycap(60, 30, true, false, false, 6.0f), down = keycap(60, 30, true, false, true, 6.0f);
    EXPECT_GT(pixelAt(up, 32.0f, 2.0f).getRed(), pixelAt(down, 32.0f, 2.0f).getRed());
}

TEST_F(HardwareDrawing, KeycapGoldens)
{
    struct Case
    {
        const char* name;
        bool lit, hover, down;
    };
    const Case cases[] = {{"keycap-unlit", false, false, false},
                          {"keycap-unlit-hover", false, true, false},
                          {"keycap-unlit-down", false, false, true},
                          {"keycap-lit", true, false, false},
                          {"keycap-lit-hover", true, true, false}};
    for (const auto& c : cases)
    {
        EXPECT_TRUE(matchesGolden(keycap(80, 34, c.lit, c.hover, c.down, 8.0f), c.name));
        EXPECT_TRUE(
            matchesGolden(keycap(80, 34, c.lit, c.hover, c.down, 8.0f, 2.0f), juce::String(c.name) + "@2x"));
    }
}

TEST_F(HardwareDrawing, ScreenBezelAndGlass)
{
    const auto image = paintDrawing(120, 80, 1.0f,
                                    [](juce::Graphics& g) {
                                        bv::hw::drawScreen(g, {10, 10, 100, 60});
                                    });
    // The glass runs from 0xFF101216 at the top to the screen colour at the bottom.
    EXPECT_TRUE(coloursNear(pixelAt(image, 60.0f, 11.0f), juce::Colour(0xFF101216), 2));
    EXPECT_TRUE(coloursNear(pixelAt(image, 60.0f, 68.0f), juce::Colour(0xFF07080A), 2));
    // Outside the bezel nothing is drawn; the bezel itself is dark.
    EXPECT_EQ(pixelAt(image, 5.0f, 40.0f).getAlpha(), 0);
    EXPECT_GT(pixelAt(image, 8.5f, 40.0f).getAlpha(), 0x80);
    // The corner radius argument has no effect.
    const auto other = paintDrawing(120, 80, 1.0f,
                                    [](juce::Graphics& g) {
                                        bv::hw::drawScreen(g, {10, 10, 100, 60}, 30.0f);
                                    });
    EXPECT_TRUE(sameImage(image, other));
    EXPECT_TRUE(matchesGolden(image, "screen"));
    EXPECT_TRUE(matchesGolden(paintDrawing(120, 80, 2.0f,
                                           [](juce::Graphics& g) {
                                               bv::hw::drawScreen(g, {10, 10, 100, 60});
                                           }),
                              "screen@2x"));
}

TEST_F(HardwareDrawing, GrainTileIsOneFixedImage)
{
    const auto& tile = bv::hw::grainTile();
    EXPECT_EQ(&tile, &bv::hw::grainTile());
    ASSERT_EQ(tile.getWidth(), 256);
    ASSERT_EQ(tile.getHeight(), 256);
    int maxWhite = 0, maxBlack = 0, lighter = 0, darker = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const auto p = tile.getPixelAt(x, y);
            if (p.getAlpha() == 0)
                continue;
            const bool white = p.getRed() > 128;
            (white ? maxWhite : maxBlack) = std::max(white ? maxWhite : maxBlack, (int)p.getAlpha());
            ++(white ? lighter : darker);
        }
    EXPECT_LE(maxWhite, 14);
    EXPECT_LE(maxBlack, 18);
    EXPECT_GT(lighter, 1000);
    EXPECT_GT(darker, 1000);
    EXPECT_TRUE(matchesGolden(tile, "grain-tile", kExact));
}

TEST_F(HardwareDrawing, KnobArcsFollowTheValue)
{
    constexpr float size = 100.0f; // r = 37, arcs at radius 36
    const juce::Colour accent(0xFFFF7A1A);
    for (float scale : {1.0f, 2.0f})
    {
        const auto half = knob(size, 0.5f, knobStyle(), scale);
        // Between the start (1.2 pi) and the value (2 pi) the arc is the accent colour...
        EXPECT_TRUE(coloursNear(onArc(half, size, 1.6f * kPi, 36.0f, scale), accent, 8)) << scale;
        // ...beyond it only the faint track.
        const auto track = onArc(half, size, 2.4f * kPi, 36.0f, scale);
        EXPECT_NEAR(track.getAlpha(), 0.35 * 255, 12) << scale;
        EXPECT_TRUE(coloursNear(track.withAlpha(1.0f), juce::Colour(0xFF9AA0A7), 6)) << scale;
        // The pointer: a dark dot at 0.66 R from the cap centre (0.11 R above the knob's centre).
        const float R = 0.74f * 37.0f;
        const auto pointer = pixelAt(half, 50.0f, 50.0f - 0.11f * R - 0.66f * R, scale);
        EXPECT_TRUE(coloursNear(pointer, juce::Colour(0xFF2A2D31), 10)) << scale;
    }
}

TEST_F(HardwareDrawing, KnobEdgeCases)
{
    constexpr float size = 100.0f;
    const juce::Colour accent(0xFFFF7A1A);
    // Too small for an 8-pixel knob: nothing at all, not even the track.
    EXPECT_TRUE(allTransparent(knob(10.0f, 0.5f, knobStyle())));
    EXPECT_FALSE(allTransparent(knob(11.0f, 0.5f, knobStyle())));
    // A unipolar knob at its minimum shows no value arc.
    EXPECT_EQ(countNear(knob(size, 0.0f, knobStyle()), accent, 20), 0);
    // A bipolar knob at its zero point shows no arc but its origin dot at 12 o'clock.
    const auto zero = knob(size, 0.5f, knobStyle(true));
    EXPECT_EQ(countNear(zero, accent, 20), 0);
    EXPECT_TRUE(coloursNear(onArc(zero, size, 0.0f, 36.0f), juce::Colour(0xFF6B7178), 12));
    // Out-of-range proportions draw at the nearer end.
    EXPECT_TRUE(sameImage(knob(size, 1.7f, knobStyle()), knob(size, 1.0f, knobStyle())));
    EXPECT_TRUE(sameImage(knob(size, -0.3f, knobStyle()), knob(size, 0.0f, knobStyle())));
    EXPECT_TRUE(matchesGolden(knob(size, 1.0f, knobStyle()), "knob-full"));
    EXPECT_TRUE(matchesGolden(knob(size, 0.0f, knobStyle()), "knob-empty"));
}

TEST_F(HardwareDrawing, DisabledKnobFadesButKeepsItsGeometry)
{
    constexpr float size = 100.0f;
    const auto on = knob(size, 0.75f, knobStyle()), off = knob(size, 0.75f, knobStyle(false, false));
    // The arc keeps its place at 45 % strength, over the track at 0.35 x 45 %.
    const auto arcOn = onArc(on, size, 1.6f * kPi, 36.0f), arcOff = onArc(off, size, 1.6f * kPi, 36.0f);
    EXPECT_TRUE(coloursNear(arcOn, juce::Colour(0xFFFF7A1A), 4));
    const auto faded = juce::Colour(0x009AA0A7)
                           .withAlpha(0.35f * 0.45f)
                           .overlaidWith(juce::Colour(0xFFFF7A1A).withAlpha((juce::uint8)115));
    EXPECT_TRUE(coloursNear(arcOff, faded, 6));
    // The pointer dot turns half transparent over the washed cap: lighter than the enabled one.
    const float R = 0.74f * 37.0f;
    const float a = (1.2f + 0.75f * 1.6f) * kPi;
    const auto pointer = [&](const juce::Image& image)
    { return pixelAt(image, 50.0f + 0.66f * R * std::sin(a), 50.0f - 0.11f * R - 0.66f * R * std::cos(a)); };
    EXPECT_GT(pointer(off).getBrightness(), pointer(on).getBrightness() + 0.2f);
}

TEST_F(HardwareDrawing, KnobGoldens)
{
    struct Case
    {
        const char* name;
        float proportion;
        bool bipolar, enabled;
    };
    const Case cases[] = {{"knob-unipolar", 0.62f, false, true},
                          {"knob-bipolar-left", 0.2f, true, true},
                          {"knob-bipolar-zero", 0.5f, true, true},
                          {"knob-disabled", 0.62f, false, false}};
    for (const auto& c : cases)
    {
        EXPECT_TRUE(matchesGolden(knob(70.0f, c.proportion, knobStyle(c.bipolar, c.enabled)), c.name));
        EXPECT_TRUE(matchesGolden(knob(70.0f, c.proportion, knobStyle(c.bipolar, c.enabled), 2.0f),
                                  juce::String(c.name) + "@2x"));
    }
}

TEST_F(HardwareDrawing, KnobStyleFromTheSlider)
{
    struct Case
    {
        double min, max, skewCentre;
        bool property;
        bool bipolar;
        float origin;
    };
    const Case cases[] = {
        {0.0, 1.0, 0.0, false, false, 0.5f},
        {0.0, 1.0, 0.0, true, true, 0.5f},    // the component property makes it bipolar at the middle
        {-1.0, 1.0, 0.0, false, true, 0.5f},  // a range across 0
        {-60.0, 6.0, -12.0, false, true, -1}, // skewed: the origin is where 0 dB lies
        {-2.0, 0.0, 0.0, false, false, 0.5f}, // ends at 0 without crossing it
    };
    for (const auto& c : cases)
    {
        juce::Slider slider;
        slider.setRange(c.min, c.max);
        if (c.skewCentre != 0.0)
            slider.setSkewFactorFromMidPoint(c.skewCentre);
        if (c.property)
            slider.getProperties().set("bipolar", true);
        const auto style = bv::ui::hardwareKnobStyleFor(slider, juce::Colours::red);
        EXPECT_EQ(style.bipolar, c.bipolar) << c.min << ".." << c.max;
        const float origin = c.origin >= 0.0f ? c.origin : (float)slider.valueToProportionOfLength(0.0);
        EXPECT_FLOAT_EQ(style.origin, origin) << c.min << ".." << c.max;
        EXPECT_EQ(style.accentColour, juce::Colours::red);
        EXPECT_FLOAT_EQ(style.sizeRatio, 0.74f);
        EXPECT_TRUE(style.enabled);
    }
    juce::Component parent;
    juce::Slider child;
    parent.addAndMakeVisible(child);
    parent.setEnabled(false);
    EXPECT_FALSE(bv::ui::hardwareKnobStyleFor(child, juce::Colours::red).enabled);
}
