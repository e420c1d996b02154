#pragma once
// A labelled rotary knob bound to one parameter: the caption above, the metal knob with its value text
// below. The knob owns its attachment, which goes before the slider it binds.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ui
{
class Knob : public juce::Component
{
public:
    Knob(juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
         const juce::String& caption, juce::Colour colour, const juce::String& tooltip, bool large);
    ~Knob() override;

    void resized() override;

    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    const bool large;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Knob)
};
} // namespace ui
