#pragma once
// One of the four sample wells: drop audio files on it or click to browse; it shows the processor's
// sample in this slot with its number, name, waveform, root and length. A drop of several files fills
// this slot and the following ones. Every outcome is one status line through the view's callback.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class HalvexAudioProcessor;

namespace ui
{
class SampleSlot : public juce::Component,
                   public juce::FileDragAndDropTarget,
                   public juce::SettableTooltipClient
{
public:
    using StatusCallback = std::function<void(const juce::String&)>;

    static constexpr const char* kExtensions = "wav;aif;aiff;flac;ogg;mp3;m4a;caf";
    static constexpr const char* kWildcard = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf";

    SampleSlot(HalvexAudioProcessor& processor, int slotIndex, StatusCallback onStatus);
    ~SampleSlot() override;

    void paint(juce::Graphics&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Reads and analyses `file` into processor slot `slot` (0 to 3) and reports the outcome. A file that
    // fails leaves the slot as it was.
    void load(int slot, const juce::File& file);

    // The clear mark's box: a click there empties a loaded slot.
    juce::Rectangle<int> clearBox() const;

    HalvexAudioProcessor* processor;
    const int slotIndex;
    const StatusCallback onStatus;
    std::unique_ptr<juce::FileChooser> chooser;
    bool dragOver = false;
    bool hovered = false;

protected:
    // Opens the file dialog; a test replaces it to see that a click would have opened one.
    virtual void browse();

private:
    static bool acceptable(const juce::File& file);
    bool loaded() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SampleSlot)
};
} // namespace ui
