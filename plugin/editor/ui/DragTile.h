#pragma once
// A tile that hands a freshly rendered audio file to the outside world: dragging it out renders the file
// and starts an operating-system file drag; clicking it renders, reports where it was saved and shows it
// in the file browser. It knows nothing of audio: a producer renders and returns the file.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
class DragTile : public juce::Component, public juce::SettableTooltipClient
{
public:
    using Producer = std::function<juce::File()>;
    using StatusCallback = std::function<void(const juce::String&)>;

    static constexpr int kDragThreshold = 5; // pixels of movement that still do not start a drag

    DragTile(const juce::String& title, const juce::String& subtitle, juce::Colour colour,
             Producer produceFile, StatusCallback onStatus);
    ~DragTile() override;

    void paint(juce::Graphics&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const juce::String title;
    const juce::String subtitle;
    const juce::Colour colour;
    const Producer produceFile;
    const StatusCallback onStatus;
    bool dragStarted = false;
    bool hovered = false;

protected:
    // The hand-over to the operating system; a test replaces them to watch what would happen.
    virtual void startExternalDrag(const juce::File& file);
    virtual void showInFileBrowser(const juce::File& file);

private:
    void click();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DragTile)
};
} // namespace ui
