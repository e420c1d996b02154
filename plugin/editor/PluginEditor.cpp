#include "PluginEditor.h"

#include "PluginProcessor.h"

HalvexEditor::HalvexEditor(HalvexAudioProcessor& p) : juce::AudioProcessorEditor(p), generic(p)
{
    addAndMakeVisible(generic);
    setResizable(true, true);
    setSize(1080, 750);
}

void HalvexEditor::resized()
{
    generic.setBounds(getLocalBounds());
}
