#pragma once
// The plug-in window: the one main view, scaled as a whole to the window's size. The host resizes it
// with JUCE's corner, within 0.75 to 2 times the design and at its aspect; the last scale is kept in
// the processor so the session reopens at the same size.

#include "HalvexView.h"

#include <juce_audio_processors/juce_audio_processors.h>

class HalvexAudioProcessor;

class HalvexEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr float kMinScale = 0.75f;
    static constexpr float kMaxScale = 2.0f;

    explicit HalvexEditor(HalvexAudioProcessor& processor);
    ~HalvexEditor() override;

    void resized() override;

    // The window size for a stored scale (clamped, rounded to the nearest pixel, halves to even).
    static juce::Rectangle<int> sizeForScale(float uiScale);

    HalvexView& getView() { return view; }

private:
    HalvexAudioProcessor& processor;
    HalvexView view;
    bool opened = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HalvexEditor)
};
