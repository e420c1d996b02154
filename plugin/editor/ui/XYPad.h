#pragma once
// The blend pad: a dark screen with one corner per sample slot. Dragging the dot writes morphX and morphY
// as one host gesture; the pad also shows where the engine's modulated blend really is, each loaded
// slot's weight and a glow per corner. Everything it shows is read at paint time.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class HalvexAudioProcessor;

namespace ui
{
class XYPad : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr float kInset = 16.0f; // the screen sits this far inside the pad on every side

    explicit XYPad(HalvexAudioProcessor& processor);
    ~XYPad() override;

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

    // The usable area (the screen) for the pad's present size.
    juce::Rectangle<float> screenArea() const;

    HalvexAudioProcessor* processor;
    juce::RangedAudioParameter* xParam;
    juce::RangedAudioParameter* yParam;

private:
    void setFromPosition(juce::Point<float> position);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(XYPad)
};
} // namespace ui
