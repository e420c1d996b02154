/*
 * Checks the editor's look-and-feel by painting stock JUCE controls with it and sampling pixels at
 * places computed from the control's geometry, with stored images covering the rest. Colours,
 * fonts and label placement are queried from the look directly, without painting. The paint helper
 * attaches the look only for the duration of one paint, so a test that needs it on a component
 * afterwards attaches it again itself.
 */
#include "editor/PixelTesting.h"

#include "ui/LookAndFeel.h"
#include "ui/Palette.h"

using namespace nztest;

namespace
{
class LookAndFeelTest : public PixelTest
{
protected:
    // The look is attached before the bounds are set, so any layout done on resizing already uses
    // it. It is detached before returning, which lets the component and the look be destroyed in
    // either order; the returned image needs neither of them.
    template <typename C> juce::Image paintWithLook(C& component, int w, int h, float scale = 1.0f)
    {
        component.setLookAndFeel(&look);
        component.setBounds(0, 0, w, h);
        auto image = paintComponent(component, scale);
        component.setLookAndFeel(nullptr);
        return image;
    }

    ui::LookAndFeel look;
};

// The unlit cap is a vertical gradient, so half way down it has the mean of both ends: red (38 +
// 23) / 2, green (40 + 24) / 2 and blue (44 + 27) / 2, or roughly 30, 32, 35.
juce::Colour expectedUnlitCentre()
{
    return juce::Colour(0xFF26282C).interpolatedWith(juce::Colour(0xFF17181B), 0.5f);
}
} // namespace

TEST_F(LookAndFeelTest, PaletteAndSlotColours)
{
    EXPECT_EQ(ui::bg.getARGB(), 0xFFE8EAEDu);
    EXPECT_EQ(ui::accent.getARGB(), 0xFFFF7A1Au);
    EXPECT_EQ(ui::ink.getARGB(), 0xFF141414u);
    const juce::uint32 slots[] = {0xFFFF7A1A, 0xFF8D939A, 0xFFFFB054, 0xFF4F545B};
    // Indices wrap in both directions. Masking with 3 also handles negatives: -4 gives slot 0, -1
    // gives slot 3 and 5 gives slot 1, where a plain % 4 would give a negative index for -1.
    for (int i = -4; i < 8; ++i)
        EXPECT_EQ(ui::slotColour(i).getARGB(), slots[i & 3]) << i;
    for (float size : {9.0f, 15.0f})
        for (bool bold : {false, true})
        {
            const auto f = ui::font(size, bold);
            EXPECT_FLOAT_EQ(f.getHeight(), size);
            EXPECT_EQ(f.isBold(), bold);
            EXPECT_EQ(f.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        }
}

TEST_F(LookAndFeelTest, SetsEveryControlColour)
{
    // Pairs of JUCE colour id and expected ARGB value. Alpha counts too: some entries are fully
    // transparent, and 0x66FF7A1A is the accent at 40 % opacity.
    const std::pair<int, juce::uint32> expected[] = {
        {0x1005700, 0xFFE8EAED}, {0x1000281, 0xFF1C1E22},
        {0x1000B00, 0xFFE3E6EA}, {0x1000A00, 0xFFFFFFFF},
        {0x1000C00, 0x00000000}, {0x1000E00, 0xFF5F656D},
        {0x1000700, 0xFFE3E6EA}, {0x1000600, 0xFF1C1E22},
        {0x1000900, 0xFFFF7A1A}, {0x1000800, 0xFF141414},
        {0x1000601, 0xFFFF7A1A}, {0x1000100, 0xFFE3E6EA},
        {0x1000101, 0xFFFF7A1A}, {0x1000102, 0xFF141414},
        {0x1000103, 0xFF141414}, {0x1001400, 0xFF5F656D},
        {0x1001700, 0x00000000}, {0x1001500, 0x00000000},
        {0x1001600, 0x66FF7A1A}, {0x1001B00, ui::panelHi.brighter(0.1f).getARGB()},
        {0x1001C00, 0xFF1C1E22}, {0x1001C10, 0xFFC8CDD3},
        {0x1006501, 0xFF1C1E22}, {0x1006502, 0xFFFF7A1A},
    };
    for (const auto& [id, argb] : expected)
        EXPECT_EQ(look.findColour(id).getARGB(), argb) << std::hex << id;
}

TEST_F(LookAndFeelTest, TextButtonKeycaps)
{
    // Either the hero property or the toggle state alone is enough to light the cap; with neither
    // it shows the unlit gradient.
    struct Case
    {
        const char* name;
        bool hero, toggled, enabled;
        juce::Colour centre;
    };
    const juce::Colour orange(0xFFFF6A13);
    const Case cases[] = {
        {"button-plain", false, false, true, expectedUnlitCentre()},
        {"button-hero", true, false, true, orange},
        {"button-toggled", false, true, true, orange},
        // Disabled: the whole keycap at 40 % opacity.
        {"button-disabled", false, false, false, expectedUnlitCentre().withAlpha((juce::uint8)102)},
    };
    for (float scale : {1.0f, 2.0f})
        for (const auto& c : cases)
        {
            juce::TextButton button("GENERATE");
            // The look reads this from the component's property set, so it has to be there before
            // painting.
            button.getProperties().set("hero", c.hero);
            button.setToggleState(c.toggled, juce::dontSendNotification);
            button.setEnabled(c.enabled);
            const auto image = paintWithLook(button, 140, 44, scale);
            // Left of the text, half way down the cap; faint pixels lose precision when unpremultiplied.
            EXPECT_TRUE(coloursNear(pixelAt(image, 8.0f, 22.0f, scale), c.centre, c.enabled ? 3 : 6))
                << c.name << " @" << scale;
            // The stored images exist for scale 1 only; at scale 2 the sampled colour is the whole
            // check.
            if (scale == 1.0f)
            {
                EXPECT_TRUE(matchesGolden(image, c.name));
            }
        }
}

TEST_F(LookAndFeelTest, ButtonFontShrinksToFit)
{
    struct Case
    {
        const char* text;
        int width, height;
        float expectedHeight; // < 0: anything above 10.5 that fits
    };
    // The starting size is 0.42 x height, held within 12..22: 80 gives 33.6, so 22, and 10 gives
    // 4.2, so 12. From there it drops a point at a time while the text is too wide and the size is
    // above 10.5. The long caption goes 16.8, 15.8 and so on to 10.8, which may still shrink, and
    // ends at 9.8.
    const Case cases[] = {
        {"OK", 100, 40, 0.42f * 40},                                          // fits: 16.8
        {"Tall", 100, 80, 22.0f},                                             // clamped to 22
        {"Tiny", 100, 10, 12.0f},                                             // clamped to 12
        {"A very long button caption that never fits", 40, 40, 16.8f - 7.0f}, // stops at 9.8, below 10.5
        {"Medium length text", 120, 40, -1.0f},
    };
    for (const auto& c : cases)
    {
        juce::TextButton button(c.text);
        button.setSize(c.width, c.height);
        const auto f = look.getTextButtonFont(button, c.height);
        EXPECT_TRUE(f.isBold());
        if (c.expectedHeight > 0.0f)
            EXPECT_NEAR(f.getHeight(), c.expectedHeight, 0.001f) << c.text;
        else
        {
            // The text has 10 pixels less than the button, here 120 - 10 = 110. The next check,
            // below the 16.8 start, proves that at least one step was taken.
            EXPECT_LE(f.getStringWidthFloat(c.text), (float)c.width - 10.0f) << c.text;
            EXPECT_LT(f.getHeight(), 16.8f) << c.text;
        }
    }
    // Never more than eight steps down.
    juce::TextButton wide("WWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    wide.setSize(20, 80);
    // At 14 the size is still above the 10.5 floor and the text still too wide, so only the step
    // limit can have ended the shrinking.
    EXPECT_NEAR(look.getTextButtonFont(wide, 80).getHeight(), 22.0f - 8.0f, 0.001f);
}

TEST_F(LookAndFeelTest, ToggleButtons)
{
    struct Case
    {
        const char* name;
        bool on;
        int width;
    };
    // The narrow case has the pill without enough width for the caption beside it; the body sample
    // is measured from the right edge, so it moves with the width.
    const Case cases[] = {
        {"toggle-on", true, 100}, {"toggle-off", false, 100}, {"toggle-no-room", false, 34}};
    for (const auto& c : cases)
    {
        juce::ToggleButton toggle("Sync");
        toggle.setToggleState(c.on, juce::dontSendNotification);
        const auto image = paintWithLook(toggle, c.width, 30);
        // Right of the thumb, inside the pill: orange when on, the panel colour when off.
        const auto body = pixelAt(image, (float)c.width - 6.0f, 15.0f);
        EXPECT_TRUE(coloursNear(body, c.on ? juce::Colour(0xFFFF6A13) : ui::panelHi, 6)) << c.name;
        EXPECT_TRUE(matchesGolden(image, c.name));
    }
}

TEST_F(LookAndFeelTest, ComboBoxLinearBarAndPopup)
{
    juce::ComboBox box;
    box.addItem("C#", 1);
    box.setSelectedId(1, juce::dontSendNotification);
    const auto combo = paintWithLook(box, 64, 30);
    // The arrow's middle: (w - 16, h / 2).
    EXPECT_TRUE(coloursNear(pixelAt(combo, 48.0f, 15.0f), ui::accent, 8));
    EXPECT_TRUE(matchesGolden(combo, "combo-box"));
    // The paint helper has detached the look, so it is attached again for the direct layout call.
    // The label leaves room for the arrow on the right: 64 - 26 = 38 wide, and 30 - 2 = 28 high.
    box.setLookAndFeel(&look);
    look.positionComboBoxText(box, *dynamic_cast<juce::Label*>(box.getChildComponent(0)));
    EXPECT_EQ(box.getChildComponent(0)->getBounds(), juce::Rectangle<int>(6, 1, 38, 28));
    box.setLookAndFeel(nullptr);

    // A bar slider at its minimum still shows an 8-pixel stub of the accent.
    juce::Slider bar(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar.setRange(60.0, 200.0);
    bar.setValue(60.0, juce::dontSendNotification);
    const auto atMin = paintWithLook(bar, 110, 30);
    // The bar's fill is the accent at alpha 0x73, about 45 %, laid over the panel colour, so the
    // expected pixel is the blend and not the accent itself.
    const auto stub = ui::panelHi.overlaidWith(ui::accent.withAlpha((juce::uint8)0x73));
    EXPECT_TRUE(coloursNear(pixelAt(atMin, 5.0f, 15.0f), stub, 4));
    EXPECT_TRUE(coloursNear(pixelAt(atMin, 30.0f, 15.0f), ui::panelHi, 4));
    // (130 - 60) / (200 - 60) = 0.5, so the fill reaches about x = 55 of 110 and x = 40 now lies
    // inside it. At the minimum, x = 30 was bare panel.
    bar.setValue(130.0, juce::dontSendNotification);
    const auto middle = paintWithLook(bar, 110, 30);
    EXPECT_TRUE(coloursNear(pixelAt(middle, 40.0f, 15.0f), stub, 4));
    EXPECT_TRUE(matchesGolden(middle, "linear-bar"));

    const auto popup =
        paintDrawing(120, 60, 1.0f, [this](juce::Graphics& g) { look.drawPopupMenuBackground(g, 120, 60); });
    EXPECT_TRUE(coloursNear(pixelAt(popup, 60.0f, 30.0f), ui::panelHi, 1));
    EXPECT_FALSE(look.getPopupMenuFont().isBold());
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), 15.0f);
    EXPECT_TRUE(look.getComboBoxFont(box).isBold());
}

TEST_F(LookAndFeelTest, RotarySliderDrawsTheHardwareKnob)
{
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // A range with 0 strictly inside makes the knob bipolar without setting the property.
    knob.setRange(-1.0, 1.0);
    knob.setValue(0.5, juce::dontSendNotification);
    // Differs from the palette accent, so the arc check fails if the look ignores the slider's own
    // colour.
    knob.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0xFFFFA64D));
    const auto image = paintWithLook(knob, 80, 80);
    EXPECT_TRUE(matchesGolden(image, "rotary-bipolar"));
    // Bipolar: the value arc runs clockwise from 12 o'clock (value 0) towards the value.
    const float r = (76.0f * 0.74f) / 2.0f - 1.0f;
    // With JUCE's default rotary range of 1.2 pi to 2.8 pi, value 0.5 is proportion 0.75 and ends
    // at 2.4 pi, which is 0.4 pi past 12 o'clock. The sample at 0.2 pi is therefore in the middle
    // of the arc, clear of its ends.
    const float a = 0.2f * juce::MathConstants<float>::pi;
    const auto arc = pixelAt(image, 40.0f + r * std::sin(a), 40.0f - r * std::cos(a));
    // Alpha is checked loosely on its own, then forced to full so that the colour comparison
    // ignores antialiasing at the edge.
    EXPECT_GT(arc.getAlpha(), 0xC0);
    EXPECT_TRUE(coloursNear(arc.withAlpha(1.0f), juce::Colour(0xFFFFA64D), 6));
}
