#pragma once
// The strip of buttons that drives a settings history: undo, redo, the snapshot slots and a copy into
// the other slot. Designed 214 pixels wide; narrower bars shrink every fixed width.

#include "PlintHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace bv
{
class PlintHistoryBar : public juce::Component, public juce::Timer
{
public:
    static constexpr int kDesignWidth = 214;
    static constexpr int kRefreshMs = 200;

    // Flat buttons in the toolkit colours: orange when on, dimmed text when disabled.
    class Look : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                            bool shouldDrawButtonAsDown) override;
    };

    explicit PlintHistoryBar(PlintHistory& history);
    ~PlintHistoryBar() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Brings the buttons in line with the history.
    void refresh();

    PlintHistory* history;
    Look look;
    juce::TextButton undoButton, redoButton, slotA, slotB, slotC, slotD, copyButton;
    int dividerX = 0;

private:
    bool hasFourSnapshots() const;
    std::array<juce::TextButton*, 7> buttons();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlintHistoryBar)
};
} // namespace bv
