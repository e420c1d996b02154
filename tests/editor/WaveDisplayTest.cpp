#include "editor/BlendTestSupport.h"
#include "editor/PixelTesting.h"

#include "ui/Palette.h"
#include "ui/WaveDisplay.h"

#include <cmath>

using namespace nztest;

namespace
{
class WaveDisplayTest : public PixelTest
{
protected:
    WaveDisplayTest() { display.setSize(372, 88); } // plot area 348 x 64, baseline at y 76

    float magnitude(int n) const
    {
        return std::hypot(display.spectrum.re[(size_t)n], display.spectrum.im[(size_t)n]);
    }

    HalvexAudioProcessor processor;
    ui::WaveDisplay display{processor};
};
} // namespace

TEST_F(WaveDisplayTest, StartsEmptyAndFlat)
{
    for (size_t i = 0; i < hx::kSpectrumSize; ++i)
    {
        EXPECT_EQ(display.spectrum.re[i], 0.0f);
        EXPECT_EQ(display.tiltCurve[i], 0.0f);
    }
    for (float v : display.table)
        EXPECT_EQ(v, 0.0f);
    const auto image = paintComponent(display, 1.0f);
    // A flat line through the middle of the plot (y 12 + 32).
    EXPECT_TRUE(coloursNear(pixelAt(image, 186.0f, 44.0f), ui::orangeHi, 40));
    EXPECT_TRUE(matchesGolden(image, "wave-display-empty"));
}

TEST_F(WaveDisplayTest, TiltCurveFollowsTheTiltParameter)
{
    struct Case
    {
        float tilt, exponent;
    };
    const Case cases[] = {{1.0f, 0.8f}, {-1.0f, -0.8f}, {0.0f, 0.0f}, {0.5f, 0.4f}};
    for (const auto& c : cases)
    {
        processor.setParameterPlain("tilt", c.tilt);
        display.refresh();
        EXPECT_EQ(display.tiltCurve[0], 0.0f);
        for (int k : {1, 2, 17, 512})
            EXPECT_NEAR(display.tiltCurve[(size_t)k], std::pow((float)k, c.exponent),
                        1e-4f * std::pow((float)k, c.exponent))
                << c.tilt << " k " << k;
    }
}

TEST_F(WaveDisplayTest, FollowsTheEnginesLiveBlend)
{
    // Slot 1 is a sine, slot 2 is rich in odd harmonics over the same root.
    processor.installSlot(0, harmonicSample("sine", {1.0f}));
    processor.installSlot(1, harmonicSample("odd", {1.0f, 0.0f, 0.9f, 0.0f, 0.8f}));
    processor.setParameterPlain("tilt", 0.0f);

    settleBlend(processor, 0.0f, 0.0f);
    display.refresh();
    EXPECT_LT(magnitude(3), 0.05f * magnitude(1));
    const auto sineTable = display.table;

    settleBlend(processor, 1.0f, 0.0f);
    display.refresh();
    EXPECT_GT(magnitude(3), 0.5f * magnitude(1));
    EXPECT_GT(magnitude(5), 0.4f * magnitude(1));
    float change = 0.0f;
    for (size_t j = 0; j < hx::kTableSize; ++j)
        change = std::max(change, std::abs(display.table[j] - sineTable[j]));
    EXPECT_GT(change, 0.1f);
    EXPECT_TRUE(matchesGolden(paintComponent(display, 1.0f), "wave-display-odd"));
}

TEST_F(WaveDisplayTest, RebuildsOnlyWhenItsInputsChange)
{
    processor.setParameterPlain("tilt", 0.0f);
    display.refresh();
    const auto saw = display.table;
    display.table[5] = 42.0f; // a marker a rebuild would overwrite
    display.refresh();
    EXPECT_EQ(display.table[5], 42.0f) << "nothing changed: no rebuild";
    processor.setParameterPlain("tilt", 0.7f);
    display.refresh();
    EXPECT_NE(display.table[5], 42.0f);
    processor.setParameterPlain("tilt", 0.0f);
    display.refresh();
    for (size_t j = 0; j < saw.size(); ++j)
        ASSERT_NEAR(display.table[j], saw[j], 1e-4f) << j;
    display.table[5] = 42.0f;
    processor.installSlot(3, harmonicSample("new", {1.0f, 0.5f}));
    display.refresh();
    EXPECT_NE(display.table[5], 42.0f) << "a new slot sample";
}

TEST_F(WaveDisplayTest, BarsAndCurveOfTheFallbackSaw)
{
    display.refresh(); // no samples: the engine's fallback sawtooth
    for (float scale : {1.0f, 2.0f})
    {
        const auto image = paintComponent(display, scale);
        // Bar k spans x 13 + k * 5.4375 .. + 3.4375; harmonic 1 is the tallest (57.6 px above the baseline).
        const auto inBar = pixelAt(image, 14.5f, 74.0f, scale), between = pixelAt(image, 17.5f, 74.0f, scale);
        EXPECT_GT(inBar.getBrightness(), between.getBrightness() + 0.03f) << scale;
        EXPECT_GT(pixelAt(image, 14.5f, 20.0f, scale).getBrightness(),
                  pixelAt(image, 17.5f, 20.0f, scale).getBrightness())
            << scale;
        // The last bar (harmonic 64) at x 355.56 is far shorter than the first.
        EXPECT_NEAR(pixelAt(image, 357.0f, 40.0f, scale).getBrightness(),
                    pixelAt(image, 360.0f, 40.0f, scale).getBrightness(), 0.01f);
        EXPECT_TRUE(matchesGolden(image, scale == 1.0f ? "wave-display-saw" : "wave-display-saw@2x"));
    }
}

// The display keeps its last picture and draws a new one only after a refresh that rebuilt the sound:
// whatever it showed before, it then looks exactly like a display that paints that sound first.
TEST_F(WaveDisplayTest, ARefreshedDisplayLooksLikeAFreshOne)
{
    const auto odd = harmonicSample("odd", {1.0f, 0.0f, 0.33f, 0.0f, 0.2f});
    for (float scale : {1.0f, 2.0f, 1.5f})
    {
        processor.installSlot(0, nullptr);
        processor.setParameterPlain("tilt", 0.0f);
        display.refresh();
        const auto saw = paintComponent(display, scale);
        processor.installSlot(0, odd);
        display.refresh();
        ui::WaveDisplay fresh(processor);
        fresh.setSize(display.getWidth(), display.getHeight());
        fresh.refresh();
        const auto now = paintComponent(display, scale);
        EXPECT_TRUE(sameImage(now, paintComponent(fresh, scale))) << "@" << scale;
        EXPECT_FALSE(sameImage(now, saw)) << "@" << scale;
    }
}

// The view leaves the body unpainted under the display's opaque area, so that area must be opaque at
// every scale and device-pixel offset the editor can give it.
TEST_F(WaveDisplayTest, ItsOpaqueAreaIsOpaque)
{
    display.refresh();
    for (const auto size : {juce::Point<int>(372, 88), {30, 20}})
    {
        display.setSize(size.x, size.y);
        for (float scale : {0.5f, 0.75f, 1.0f, 1.5f, 2.0f})
            for (const auto offset : {juce::Point<float>(), {0.4f, 0.7f}, {0.5f, 0.5f}})
                EXPECT_TRUE(opaqueWithin(display, display.opaqueArea(), scale, offset)) << size.toString();
    }
}
