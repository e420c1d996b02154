/*
 * Draws the history strip and connects it to a PlintHistory that it points to but does not own, so
 * the history must outlive the bar. Clicks go straight to the history and are followed by refresh,
 * which copies the history's state back into the buttons. Nothing here listens to the history, so
 * a timer repeats that refresh to pick up changes made elsewhere. The layout pass also stores the
 * divider position that paint uses.
 */
#include "PlintHistoryBar.h"

#include "HardwarePalette.h"

#include <cmath>

namespace bv
{
void PlintHistoryBar::Look::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                 bool highlighted, bool down)
{
    // The toggled state is tested first, so the current slot stays orange even while hovered or
    // pressed.
    juce::Colour fill = ui::C::panel;
    if (button.getToggleState())
        fill = ui::C::orange;
    else if (down)
        fill = ui::C::panelHi.brighter(0.2f);
    else if (highlighted)
        fill = ui::C::panelHi;
    g.setColour(fill);
    // Inset by half a pixel on each side, so a 46 pixel button is filled from 0.5 to 45.5; the
    // clamp covers buttons squeezed to zero width.
    g.fillRoundedRectangle(0.5f, 0.5f, std::max(0.0f, static_cast<float>(button.getWidth()) - 1.0f),
                           std::max(0.0f, static_cast<float>(button.getHeight()) - 1.0f), 4.0f);
}

void PlintHistoryBar::Look::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont(ui::font(11.0f, true));
    if (button.getToggleState())
        g.setColour(ui::C::dark);
    else if (!button.isEnabled())
        g.setColour(ui::C::textDim.withAlpha(static_cast<juce::uint8>(0x80)));
    else
        g.setColour(ui::C::text);
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

PlintHistoryBar::PlintHistoryBar(PlintHistory& h) : history(&h)
{
    undoButton.setButtonText("UNDO");
    redoButton.setButtonText("REDO");
    slotA.setButtonText("A");
    slotB.setButtonText("B");
    slotC.setButtonText("C");
    slotD.setButtonText("D");
    copyButton.setButtonText("A>B");
    for (auto* b : buttons())
    {
        b->setLookAndFeel(&look);
        addAndMakeVisible(*b);
    }
    // Must follow the loop above, which makes every button visible. Visibility is decided only
    // here while resized asks again each time, so the number of snapshots has to be settled before
    // the bar is built.
    const bool four = hasFourSnapshots();
    slotC.setVisible(four);
    slotD.setVisible(four);
    copyButton.setVisible(!four);

    const juce::String snapshotTip =
        "Snapshot: switch to compare. One you have not used yet starts as a copy of what you hear now.";
    undoButton.setTooltip("Undo the last change (Cmd/Ctrl+Z)");
    redoButton.setTooltip("Redo (Cmd/Ctrl+Shift+Z)");
    slotA.setTooltip("Compare: settings A");
    slotB.setTooltip("Compare: settings B");
    slotC.setTooltip(snapshotTip);
    slotD.setTooltip(snapshotTip);
    copyButton.setTooltip("Copy the settings you hear now into the other slot");
    // Screen readers read the tooltip as each button's help beside its text.
    for (auto* b : buttons())
        b->setHelpText(b->getTooltip());

    undoButton.onClick = [this]
    {
        history->undo();
        refresh();
    };
    redoButton.onClick = [this]
    {
        history->redo();
        refresh();
    };
    juce::TextButton* slots[] = {&slotA, &slotB, &slotC, &slotD};
    for (int i = 0; i < 4; ++i)
        slots[i]->onClick = [this, i]
        {
            history->selectSlot(i);
            refresh();
        };
    copyButton.onClick = [this]
    {
        history->copyToOtherSlot();
        refresh();
    };

    setTitle("Settings history");
    refresh();
    startTimer(kRefreshMs);
}

PlintHistoryBar::~PlintHistoryBar()
{
    // Stopped first, so no refresh can reach the buttons during teardown.
    stopTimer();
    for (auto* b : buttons())
        b->setLookAndFeel(nullptr);
}

std::array<juce::TextButton*, 7> PlintHistoryBar::buttons()
{
    return {&undoButton, &redoButton, &slotA, &slotB, &slotC, &slotD, &copyButton};
}

bool PlintHistoryBar::hasFourSnapshots() const
{
    return history->snapshots.size() >= 4;
}

void PlintHistoryBar::refresh()
{
    undoButton.setEnabled(!history->undoStack.empty());
    redoButton.setEnabled(!history->redoStack.empty());
    juce::TextButton* slots[] = {&slotA, &slotB, &slotC, &slotD};
    // Setting the state with a notification would count as a click and run the slot's onClick,
    // which switches slots and calls refresh again.
    for (int i = 0; i < 4; ++i)
        slots[i]->setToggleState(history->currentSlot == i, juce::dontSendNotification);
    const juce::String copyText = history->currentSlot == 0 ? "A>B" : "B>A";
    // Compared first, so the timer's five calls a second repaint the button only after a slot
    // change.
    if (copyButton.getButtonText() != copyText)
    {
        copyButton.setButtonText(copyText);
        copyButton.repaint();
    }
}

void PlintHistoryBar::timerCallback()
{
    refresh();
}

void PlintHistoryBar::resized()
{
    const int w = getWidth();
    int avail = std::max(0, w - 6);
    const int innerHeight = std::max(0, getHeight() - 6);
    // Capped at 1, so a bar wider than the design keeps its fixed widths and the surplus goes to
    // the last pieces placed. At 107 pixels the factor is 0.5 and UNDO wants 23.
    const float s = std::min(1.0f, static_cast<float>(w) / static_cast<float>(kDesignWidth));
    const auto scaled = [s](float width) { return juce::roundToInt(width * s); };
    int x = 3;
    // Each piece takes what it wants while room is left, so a narrow bar ends in zero widths.
    const auto take = [&avail](int wanted)
    {
        const int got = std::max(0, std::min(wanted, avail));
        avail -= got;
        return got;
    };
    // place and gap both advance x and use up avail, so the calls below must run from left to
    // right.
    const auto place = [&](juce::Component& c, int wanted)
    {
        const int width = take(wanted);
        c.setBounds(x, 3, width, innerHeight);
        x += width;
    };
    const auto gap = [&](int wanted) { x += take(wanted); };

    place(undoButton, scaled(46.0f));
    gap(2);
    place(redoButton, scaled(46.0f));
    gap(scaled(5.0f));
    // At 214 pixels this is 3 + 46 + 2 + 46 + 5 = 102. The gap after it is one wider than the gap
    // before, making room for the line itself.
    dividerX = x;
    gap(scaled(6.0f));

    if (!hasFourSnapshots())
    {
        place(slotA, scaled(26.0f));
        gap(2);
        place(slotB, scaled(26.0f));
        gap(scaled(4.0f));
        place(copyButton, avail);
        return;
    }
    // The 6 is the three gaps of 2 between four slots. At 214 pixels 103 are left, so each slot
    // gets 97 / 4 = 24 and one pixel stays free.
    const int each = std::max(0, avail - 6) / 4;
    juce::TextButton* slots[] = {&slotA, &slotB, &slotC, &slotD};
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            gap(2);
        place(*slots[i], each);
    }
}

void PlintHistoryBar::paint(juce::Graphics& g)
{
    g.setColour(ui::C::dark.withAlpha(static_cast<juce::uint8>(0xD9)));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
    g.setColour(ui::C::chromeLo);
    g.fillRect(dividerX, 5, 1, getHeight() - 10);
}
} // namespace bv
