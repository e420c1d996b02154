/*
 * Builds real knobs on the plugin's parameters and checks layout, styling, two-way parameter
 * binding and rendered appearance. Tests get their knob from the fixture's factory, which leaves
 * it attached to the fixture's look-and-feel, so they detach it before the knob goes away. The
 * processor is shared by the knobs within one test, so a value written through a slider can be
 * read back from the parameter and the other way round.
 */
#include "editor/PixelTesting.h"

#include "PluginProcessor.h"
#include "ui/Knob.h"
#include "ui/LookAndFeel.h"
#include "ui/Palette.h"

using namespace nztest;

namespace
{
class KnobTest : public PixelTest
{
protected:
    // The caller owns the knob and must call setLookAndFeel(nullptr) on it when done, because the
    // look belongs to the fixture. An id the processor does not know still yields a knob, as the
    // unbound test shows.
    std::unique_ptr<ui::Knob> make(const juce::String& id, bool large, int w, int h)
    {
        auto knob = std::make_unique<ui::Knob>(processor.parameters, id, "CAPTION", juce::Colour(0xFFFF7A1A),
                                               "What it does", large);
        knob->setLookAndFeel(&look);
        knob->setSize(w, h);
        return knob;
    }

    HalvexAudioProcessor processor;
    ui::LookAndFeel look;
};
} // namespace

TEST_F(KnobTest, LayoutTextsAndColours)
{
    struct Case
    {
        bool large;
        int w, h;
        int caption;
        juce::Colour textColour;
        float fontHeight;
        int textBoxHeight;
    };
    // The slider gets the height left under the caption: 149 - 16 = 133, then 108 - 20 = 88. In
    // the last case the caption is limited to the knob's 12 pixels and the slider's height is 0,
    // not negative.
    const Case cases[] = {{false, 70, 149, 16, ui::textDim, 12.5f, 16},
                          {true, 143, 108, 20, ui::text, 15.0f, 18},
                          {true, 143, 12, 12, ui::text, 15.0f, 18}}; // caption no taller than the knob
    for (const auto& c : cases)
    {
        auto knob = make("tone", c.large, c.w, c.h);
        EXPECT_EQ(knob->label.getBounds(), juce::Rectangle<int>(0, 0, c.w, c.caption));
        EXPECT_EQ(knob->slider.getBounds(), juce::Rectangle<int>(0, c.caption, c.w, c.h - c.caption));
        EXPECT_EQ(knob->label.getText(), "CAPTION");
        EXPECT_FLOAT_EQ(knob->label.getFont().getHeight(), c.fontHeight);
        EXPECT_TRUE(knob->label.getFont().isBold());
        EXPECT_EQ(knob->label.findColour(juce::Label::textColourId), c.textColour);
        EXPECT_EQ(knob->slider.findColour(juce::Slider::textBoxTextColourId), c.textColour);
        EXPECT_EQ(knob->slider.getTextBoxHeight(), c.textBoxHeight);
        EXPECT_EQ(knob->slider.getTextBoxWidth(), 80);
        EXPECT_TRUE(knob->slider.isTextBoxEditable());
        EXPECT_EQ(knob->slider.getTooltip(), "What it does");
        EXPECT_EQ(knob->slider.getTitle(), "CAPTION");
        bool selfClicks = true, childClicks = true;
        knob->label.getInterceptsMouseClicks(selfClicks, childClicks);
        EXPECT_FALSE(selfClicks);
        EXPECT_FALSE(childClicks);
        knob->setLookAndFeel(nullptr);
    }
}

TEST_F(KnobTest, BindsItsParameterAndReturnsToTheDefault)
{
    auto knob = make("volume", false, 70, 149);
    auto* volume = processor.parameters.getParameter("volume");
    ASSERT_NE(volume, nullptr);
    const auto range = processor.parameters.getParameterRange("volume");
    EXPECT_DOUBLE_EQ(knob->slider.getMinimum(), range.start);
    EXPECT_DOUBLE_EQ(knob->slider.getMaximum(), range.end);
    // The synchronous notification makes the attachment write the parameter before the next line
    // reads it.
    knob->slider.setValue(-20.0, juce::sendNotificationSync);
    EXPECT_NEAR(range.convertFrom0to1(volume->getValue()), -20.0f, 0.01f);
    // The host side works in 0..1, so the plain value 2 is converted first; the slider must then
    // show 2 again in plain units.
    volume->setValueNotifyingHost(range.convertTo0to1(2.0f));
    EXPECT_NEAR(knob->slider.getValue(), 2.0, 0.01);
    EXPECT_TRUE(knob->slider.isDoubleClickReturnEnabled());
    EXPECT_NEAR(knob->slider.getDoubleClickReturnValue(), range.convertFrom0to1(volume->getDefaultValue()),
                1e-4);
    EXPECT_EQ(knob->slider.getTextFromValue(knob->slider.getValue()), volume->getCurrentValueAsText());
    // Destroying the knob lets go of the parameter: later changes reach no slider.
    knob->setLookAndFeel(nullptr);
    // The look has to be detached first, since this leaves the pointer null.
    knob.reset();
    volume->setValueNotifyingHost(0.1f);
}

TEST_F(KnobTest, UnknownParameterLeavesTheKnobUnbound)
{
    auto knob = make("noSuchParameter", false, 70, 149);
    EXPECT_EQ(knob->attachment, nullptr);
    EXPECT_FALSE(knob->slider.isDoubleClickReturnEnabled());
    knob->setLookAndFeel(nullptr);
}

TEST_F(KnobTest, Goldens)
{
    // Ids are chosen so that both small and large layouts are drawn with a real parameter bound
    // behind them.
    struct Case
    {
        const char* name;
        const char* id;
        bool large;
        int w, h;
    };
    const Case cases[] = {{"knob-component-tone", "tone", false, 70, 149},
                          {"knob-component-volume", "volume", false, 70, 149},
                          {"knob-component-large", "energy", true, 143, 108}};
    for (const auto& c : cases)
    {
        auto knob = make(c.id, c.large, c.w, c.h);
        EXPECT_TRUE(matchesGolden(paintComponent(*knob, 1.0f), c.name));
        EXPECT_TRUE(matchesGolden(paintComponent(*knob, 2.0f), juce::String(c.name) + "@2x"));
        knob->setLookAndFeel(nullptr);
    }
}
