/*
 * Builds a captioned rotary slider, styles it by size and then ties it to its parameter, while
 * resized() stacks the caption over the slider.
 */
#include "ui/Knob.h"

#include "ui/Palette.h"

namespace ui
{
Knob::Knob(juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
           const juce::String& caption, juce::Colour colour, const juce::String& tooltip, bool isLarge)
    : large(isLarge)
{
    const auto textColour = large ? text : textDim;
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 80, large ? 18 : 16);
    slider.setColour(juce::Slider::rotarySliderFillColourId, colour);
    slider.setColour(juce::Slider::textBoxTextColourId, textColour);
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setTooltip(tooltip);
    // Screen readers announce the caption as the control's name and the tooltip as its help.
    slider.setTitle(caption);
    slider.setHelpText(tooltip);
    addAndMakeVisible(slider);

    label.setText(caption, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centred);
    label.setFont(font(large ? 15.0f : 12.5f, true));
    label.setColour(juce::Label::textColourId, textColour);
    // Mouse events pass through the caption to the Knob component behind it.
    label.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(label);

    // JUCE's attachment dereferences the parameter, so an unknown id leaves the knob unbound.
    if (auto* parameter = state.getParameter(parameterId))
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
            state, parameterId, slider);
        // getDefaultValue() is normalised but the slider works in the parameter's own units: on a
        // linear range of 20 to 220, a default of 0.5 becomes 120.
        slider.setDoubleClickReturnValue(true, parameter->convertFrom0to1(parameter->getDefaultValue()));
    }

    setTitle(caption);
}

Knob::~Knob()
{
    // The attachment listens to the slider, so it must go first; the explicit reset keeps that
    // order even if the members are rearranged.
    attachment.reset();
}

void Knob::resized()
{
    // A knob shorter than its caption gives the caption all its height, leaving the slider 0 and
    // not a negative height.
    const int c = std::min(getHeight(), large ? 20 : 16);
    label.setBounds(0, 0, getWidth(), c);
    slider.setBounds(0, c, getWidth(), getHeight() - c);
}
} // namespace ui
