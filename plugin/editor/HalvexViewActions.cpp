/*
 * Turns clicks, menu choices and shortcuts into changes on the processor, then updates what the
 * view shows. Direct style and type choices are written inside a host gesture, while Surprise and
 * Mutate write their values without one. Handlers for controls that the tick also drives set
 * `controlsStale`, so the next tick corrects a control that disagrees with the processor. Memory
 * and chain lights are read back from the processor after each action.
 */
#include "HalvexView.h"

#include "PluginProcessor.h"
#include "Styles.h"
#include "ViewRules.h"
#include "ViewTables.h"

// What the buttons, boxes and shortcuts of the main view do. Each action works through the processor's
// parameters and named operations and answers with one status line.

namespace
{
juce::String styleLine(int index)
{
    const auto& style = hx::styleAt(index);
    return style.name + ":  " + style.description;
}
} // namespace

void HalvexView::setStatus(const juce::String& message)
{
    statusLabel.setText(message, juce::dontSendNotification);
}

// `plainValue` is in the parameter's own units and is converted to the 0 to 1 range hosts use. The
// begin and end calls let the host record the write as one user edit; they must stay paired. An
// unknown id is ignored.
void HalvexView::writeWithGesture(const juce::String& id, float plainValue)
{
    if (auto* p = parameter(id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->convertTo0to1(plainValue));
        p->endChangeGesture();
    }
}

void HalvexView::writeWithoutGesture(const juce::String& id, float plainValue)
{
    if (auto* p = parameter(id))
        p->setValueNotifyingHost(p->convertTo0to1(plainValue));
}

void HalvexView::styleChanged()
{
    controlsStale = true; // the box may now show what the parameter does not
    // The id is 0 when nothing is selected, which writes nothing. Otherwise id 1 means style 0.
    // The clamp below only keeps the status lookup within the list.
    const int id = styleBox.getSelectedId();
    if (id < 1)
        return;
    writeWithGesture("style", static_cast<float>(id - 1));
    const int n = static_cast<int>(hx::styles().size());
    setStatus(styleLine(std::min(id - 1, n - 1)));
}

void HalvexView::surprise()
{
    const auto current = static_cast<int>(hx::SynthParams::fromState(processor.parameters).style);
    const int chosen =
        ui::surpriseStyle(current, static_cast<int>(hx::styles().size()), juce::Random::getSystemRandom());
    // The style is written before its defaults are applied and the new sound is generated, so both
    // steps run with the new style in place. The status then reads the style back from the
    // parameters.
    writeWithoutGesture("style", static_cast<float>(chosen));
    processor.applyStyleDefaults(chosen);
    processor.generateNew();
    setStatus("Surprise!  " + styleLine(hx::SynthParams::fromState(processor.parameters).style));
}

void HalvexView::typeChosen(int type)
{
    controlsStale = true;
    writeWithGesture("type", static_cast<float>(type));
}

void HalvexView::generate()
{
    processor.generateNew();
    setStatus(ui::strings::generated);
}

void HalvexView::mutate()
{
    // All new values are computed from one snapshot before any is written, so no write can
    // influence another. Row `i` of `kMutateRows` belongs to `m.values[i]`, so the two must keep
    // the same order and length.
    const auto p = hx::SynthParams::fromState(processor.parameters);
    juce::Random random(juce::Random::getSystemRandom().nextInt64());
    const auto m = ui::mutate(p, processor.getGatePattern(), random);
    for (size_t i = 0; i < ui::kMutateRows.size(); ++i)
        writeWithoutGesture(ui::kMutateRows[i].parameterId, m.values[i]);
    processor.setGatePattern(m.gatePattern);
    setStatus(ui::strings::mutated);
}

void HalvexView::showPreviewState(bool on)
{
    // The text names what the next click will do, so a running preview shows the stop text.
    const juce::String text = on ? ui::strings::stopPreview : ui::strings::playPreview;
    if (previewButton.getButtonText() != text)
        previewButton.setButtonText(text);
}

void HalvexView::previewSwitched()
{
    controlsStale = true;
    const bool on = previewButton.getToggleState();
    processor.setPreviewPlaying(on);
    showPreviewState(on);
}

void HalvexView::advancedSwitched()
{
    advancedPanel.setVisible(advancedButton.getToggleState());
}

void HalvexView::showMemoryState()
{
    // A lit button means that its memory holds a pattern. No notification is sent, because these
    // are displays of state and must not run the click handlers, which call this method
    // themselves.
    for (size_t j = 0; j < memoryButtons.size(); ++j)
        memoryButtons[j].setToggleState(!processor.getMemory(static_cast<int>(j)).empty(),
                                        juce::dontSendNotification);
    chainToggle.setToggleState(processor.isChainEnabled(), juce::dontSendNotification);
}

void HalvexView::memoryClicked(int memory)
{
    // A click with Shift held clears the memory and leaves the status line as it was; a plain
    // click stores.
    if (juce::ModifierKeys::currentModifiers.isShiftDown())
    {
        processor.clearMemory(memory);
    }
    else
    {
        processor.storeMemory(memory);
        setStatus("Stored the pattern in " +
                  juce::String::charToString(static_cast<juce::juce_wchar>('A' + memory)) + ".");
    }
    showMemoryState();
}

void HalvexView::chainSwitched()
{
    const bool on = chainToggle.getToggleState();
    processor.setChainEnabled(on);
    if (on)
    {
        const auto& memories = processor.getMemories();
        // Only non-empty memories are counted: with A and C filled the message is built for 2.
        const auto filled =
            std::count_if(memories.begin(), memories.end(), [](const auto& m) { return !m.empty(); });
        setStatus(ui::chainOnMessage(static_cast<int>(filled)));
    }
    showMemoryState();
}

bool HalvexView::keyPressed(const juce::KeyPress& key)
{
    int code = key.getKeyCode();
    // Makes "z" and "Z" the same key; larger codes pass through unchanged.
    if (code <= 255)
        code = juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(code));
    // The flags are compared for equality, so an additional modifier such as Alt stops the match.
    // `commandModifier` is Cmd on macOS and Ctrl elsewhere.
    const auto mods = key.getModifiers().withoutMouseButtons().getRawFlags();
    const int command = juce::ModifierKeys::commandModifier;
    const int commandShift = command | juce::ModifierKeys::shiftModifier;

    const bool undo = code == 'Z' && mods == command;
    const bool redo = (code == 'Z' && mods == commandShift) || (code == 'Y' && mods == command);
    // Returning false lets the key travel on to other handlers. A matched shortcut is consumed
    // even if the history has nothing to undo or redo.
    if (!undo && !redo)
        return false;
    if (undo)
        processor.history.undo();
    else
        processor.history.redo();
    // Updates the bar now instead of leaving it until its next turn on the tick.
    historyBar.refresh();
    return true;
}
