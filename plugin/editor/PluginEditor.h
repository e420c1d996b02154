#pragma once
// The plug-in window. For now it shows every parameter with JUCE's generic controls.

#include <juce_audio_processors/juce_audio_processors.h>

class HalvexAudioProcessor;

class HalvexEditor : public juce::AudioProcessorEditor
{
public:
    explicit HalvexEditor(HalvexAudioProcessor& processor);
    void resized() override;

private:
    juce::GenericAudioProcessorEditor generic;
};
