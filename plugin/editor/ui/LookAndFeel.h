/*
 * Replaces a set of JUCE's drawing, font and layout hooks, which the controls call while they
 * paint or lay themselves out. It adds no fields, so what it holds is the colour table set by the
 * constructor, and one instance can serve many controls. Components refer to it without owning it,
 * so it must outlive their use of it.
 */
#pragma once
// The editor's hardware look: buttons and combo boxes as keycaps, toggles as pill switches, rotary
// sliders as metal knobs, and the palette's colours for every JUCE control the main view holds.

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    // drawButtonText calls this too, so the size fitted here is the size drawn.
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    // The button rectangle is ignored; the arrow is placed from the width.
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    // The position is a proportion from 0 to 1 here, but a pixel coordinate in drawLinearSlider.
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    ~LookAndFeel() override;
};
} // namespace ui
