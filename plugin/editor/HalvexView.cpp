/*
 * Creates, names and wires the view's controls, then starts the tick that keeps them current. Most
 * parameter controls are bound through attachments or knobs; the style box, the type buttons and
 * the preview button use callbacks instead, and the tick keeps them in step. The constructor
 * builds the steps first, since focus order and layout need the finished children. The tooltip
 * window has its own life cycle: the pointer watch creates it on entry, feeds it clicks and wheel
 * turns, and has it dropped once the pointer has left the whole view.
 */
#include "HalvexView.h"

#include "ExportRender.h"
#include "Params.h"
#include "PluginProcessor.h"
#include "Styles.h"
#include "ViewRules.h"
#include "ViewTables.h"
#include "ui/Palette.h"

#include <type_traits>

// Builds the view's component tree in the order of the four steps; layout and painting live in
// HalvexViewLayout.cpp, the actions in HalvexViewActions.cpp, the timer in HalvexViewRefresh.cpp.

namespace
{
// Every child gets its field name as its id (tests and the screenshot find controls by it) and an
// accessible title.
void identify(juce::Component& c, const juce::String& id, const juce::String& title = {})
{
    c.setComponentID(id);
    if (title.isNotEmpty())
        c.setTitle(title);
}

void addItems(juce::ComboBox& box, const juce::StringArray& names)
{
    // Item ids start at 1 because JUCE keeps 0 for "nothing selected", so the name at index 0 gets
    // id 1.
    for (int i = 0; i < names.size(); ++i)
        box.addItem(names[i], i + 1);
}
} // namespace

namespace
{
std::unique_ptr<ui::Knob> makeKnob(juce::AudioProcessorValueTreeState& state, const ui::KnobRow& row,
                                   bool large)
{
    return std::make_unique<ui::Knob>(state, row.parameterId, row.label, juce::Colour(row.colour),
                                      row.tooltip, large);
}
} // namespace

// The tile callbacks capture `this` while members are still being constructed. That works because
// they are only stored here and run later, when `statusLabel` and the rest exist.
HalvexView::HalvexView(HalvexAudioProcessor& p)
    : processor(p), historyBar(p.history),
      loopTile(
          "Drag Loop", "4 bars, in key & tempo", ui::accent2,
          [this] { return hx::renderLoopFile(processor); }, [this](const juce::String& m) { setStatus(m); }),
      oneShotTile(
          "Drag One-Shot", "single note to chop/sample", juce::Colour(0xFFFF7A1A),
          [this] { return hx::renderOneShotFile(processor); },
          [this](const juce::String& m) { setStatus(m); })
{
    setLookAndFeel(&lookAndFeel);
    setTitle("Nimbel Zentrel");
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus(true);

    // The four build calls must precede `setFocusOrder`, which dereferences the slots and knobs
    // they allocate, and `setSize`, which calls `resized` synchronously as soon as the size
    // changes from zero.
    buildHeader();
    buildSoundStep();
    buildBlendStep();
    buildPlayStep();
    setFocusOrder();

    setSize(kWidth, kHeight);
    // `true` also delivers the events of nested children; without it the watch would miss the
    // pointer whenever it is over a control.
    addMouseListener(&pointerWatch, true);
    // The bar's refresh rides on this view's tick.
    historyBar.stopTimer();
    // The first four names follow the order of `LiveInputs::choices`, and the pad position comes
    // last. The list must stay as long as `watchedValues`, whose size bounds the loop. The atomics
    // belong to the processor's parameters and are only borrowed, so the tick can read them
    // without looking up a name.
    const char* watched[] = {"style", "type", "energy", "character", "morphX", "morphY"};
    for (size_t i = 0; i < watchedValues.size(); ++i)
        watchedValues[i] = processor.parameters.getRawParameterValue(watched[i]);
    startTimer(kTimerMs);
    // The first tick runs by hand, so the controls show the current state at once instead of after
    // the first 33 ms.
    timerCallback();
}

HalvexView::~HalvexView()
{
    // Teardown runs while all members are still alive. The timer stops first so that no tick meets
    // a half-destroyed view. The watch is a member and the listener list belongs to the base
    // class, which outlives it. The look and feel is detached last because it is a member too, and
    // the base class must not keep pointing at it.
    stopTimer();
    removeMouseListener(&pointerWatch);
    tooltipWindow.reset();
    setLookAndFeel(nullptr);
}

// Entering any child also arrives here, so an existing window is kept and its waiting or showing
// tip is not reset.
void HalvexView::pointerEntered()
{
    if (tooltipWindow)
        return;
    // With the view as parent the tip is drawn as one of its children and scales with it; 500 is
    // the delay in milliseconds before a tip appears.
    tooltipWindow.emplace(this, 500);
    // JUCE's window listens to every click and wheel on the desktop, which makes the desktop poll the
    // pointer (an X round trip) ten times a second while a tip waits. A tip here only needs the
    // view's own: the pointer watch passes those on.
    juce::Desktop::getInstance().removeGlobalMouseListener(&*tooltipWindow);
    // JUCE starts the polls only where the pointer can hover.
    tooltipsPoll = tooltipTimer().isTimerRunning();
    // The timer may stop only after its state was saved in `tooltipsPoll`, since afterwards it
    // would always read as not running. The tick takes over the polls at every fourth round: 4 x
    // 33 ms = 132 ms.
    tooltipTimer().stopTimer();
}

// Call this only while `tooltipWindow` holds a window, as it is dereferenced unchecked. A C-style
// cast is the one cast allowed to reach an inaccessible base, and it still adjusts the address
// correctly. The assertion guards that: if the timer were no longer a base, the same cast would
// silently reinterpret the memory.
juce::Timer& HalvexView::tooltipTimer()
{
    static_assert(std::is_base_of_v<juce::Timer, juce::TooltipWindow>);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-cstyle-cast,google-readability-casting)
    return (juce::Timer&)*tooltipWindow;
}

void HalvexView::passToTooltips(const juce::MouseEvent& e, const juce::MouseWheelDetails* wheel)
{
    if (!tooltipWindow)
        return;
    // The window's own handlers hide a showing tip on a click or a wheel turn.
    auto& listener = static_cast<juce::MouseListener&>(*tooltipWindow);
    // Both calls go through the `MouseListener` interface, where the handlers are public, so their
    // access level in the window's own class does not matter.
    if (wheel != nullptr)
        listener.mouseWheelMove(e, *wheel);
    else
        listener.mouseDown(e);
}

void HalvexView::pointerLeft()
{
    // Moving from one control to the next also leaves one; only a pointer gone from the whole view
    // (asked once the move is over) drops the window.
    juce::MessageManager::callAsync(
        [view = juce::Component::SafePointer<HalvexView>(this)]
        {
            // The safe pointer is null if the view was deleted while the message waited. `true`
            // counts the children as part of the view, so a pointer resting on a button keeps the
            // window.
            if (view != nullptr && !view->isMouseOver(true))
                view->tooltipWindow.reset();
        });
}

// Gives null for an unknown id, so callers test the result before using it.
juce::RangedAudioParameter* HalvexView::parameter(const juce::String& id) const
{
    return processor.parameters.getParameter(id);
}

void HalvexView::buildHeader()
{
    auto& state = processor.parameters;
    // Only the id and title are set here; the bar becomes a child in `buildPlayStep`, and
    // `linkToggle` is likewise added there.
    identify(historyBar, "historyBar", "Undo, redo and compare");

    tempoSlider.setSliderStyle(juce::Slider::LinearBar);
    tempoSlider.setTextBoxStyle(juce::Slider::TextBoxLeft, false, 70, 30);
    tempoSlider.setColour(juce::Slider::textBoxTextColourId, ui::text);
    tempoSlider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    tempoSlider.setTooltip(ui::strings::tempoTip);
    // The attachment takes the range and the current value from the parameter, which is why no
    // range is set on the slider.
    tempoAttachment = std::make_unique<SliderAttachment>(state, "bpm", tempoSlider);
    identify(tempoSlider, "tempoSlider", "Tempo");
    addAndMakeVisible(tempoSlider);

    tempoLabel.setJustificationType(juce::Justification::centred);
    tempoLabel.setFont(ui::font(15.0f, true));
    tempoLabel.setColour(juce::Label::backgroundColourId, ui::panelHi);
    tempoLabel.setTooltip(ui::strings::tempoLabelTip);
    identify(tempoLabel, "tempoLabel", "Host tempo");
    addAndMakeVisible(tempoLabel);

    syncToggle.setTooltip(ui::strings::syncTip);
    syncAttachment = std::make_unique<ButtonAttachment>(state, "sync", syncToggle);
    identify(syncToggle, "syncToggle");
    addAndMakeVisible(syncToggle);

    // Items go in before the attachment is made, because it selects the current item at once and
    // works out which from the number of items. On an empty box the first selection would be lost.
    // The scale, rate and fusion boxes keep the same order.
    addItems(keyBox, hx::keyNames());
    keyBox.setTooltip(ui::strings::keyTip);
    keyAttachment = std::make_unique<ComboBoxAttachment>(state, "key", keyBox);
    identify(keyBox, "keyBox", "Key");
    addAndMakeVisible(keyBox);

    addItems(scaleBox, hx::scaleNames());
    scaleBox.setTooltip(ui::strings::scaleTip);
    scaleAttachment = std::make_unique<ComboBoxAttachment>(state, "scale", scaleBox);
    identify(scaleBox, "scaleBox", "Scale");
    addAndMakeVisible(scaleBox);

    snapToggle.setTooltip(ui::strings::snapTip);
    snapAttachment = std::make_unique<ButtonAttachment>(state, "keyLock", snapToggle);
    identify(snapToggle, "snapToggle");
    addAndMakeVisible(snapToggle);

    for (size_t i = 0; i < slotViews.size(); ++i)
    {
        slotViews[i] = std::make_unique<ui::SampleSlot>(processor, static_cast<int>(i),
                                                        [this](const juce::String& m) { setStatus(m); });
        // Ids count from 0 and titles from 1: `slotView0` is announced as "Sample slot 1".
        identify(*slotViews[i], "slotView" + juce::String(i), "Sample slot " + juce::String(i + 1));
        addAndMakeVisible(*slotViews[i]);
    }
}

void HalvexView::buildSoundStep()
{
    ui::fillStyleMenu(styleBox, hx::styles());
    styleBox.setTooltip(ui::strings::styleTip);
    // There is no attachment on this box. A choice leaves through `styleChanged`, which reads the
    // id as parameter value plus 1, so the menu has to number its styles that way.
    styleBox.onChange = [this] { styleChanged(); };
    identify(styleBox, "styleBox", "Style");
    addAndMakeVisible(styleBox);

    surpriseButton.setTooltip(ui::strings::surpriseTip);
    surpriseButton.onClick = [this] { surprise(); };
    identify(surpriseButton, "surpriseButton");
    addAndMakeVisible(surpriseButton);

    const auto& types = hx::typeNames();
    // The array length drives the loop, so the type names and `kTypeTooltips` each need at least
    // 13 entries in the same order; the index is also the value written to the `type` parameter.
    for (size_t i = 0; i < typeButtons.size(); ++i)
    {
        auto& b = typeButtons[i];
        b.setButtonText(types[static_cast<int>(i)]);
        // Buttons that share a parent and a group number switch each other off, so one type at
        // most stays lit.
        b.setRadioGroupId(1001);
        b.setClickingTogglesState(true);
        b.setTooltip(ui::kTypeTooltips[i]);
        b.onClick = [this, i] { typeChosen(static_cast<int>(i)); };
        identify(b, "typeButton" + juce::String(i));
        addAndMakeVisible(b);
    }

    energyKnob = makeKnob(processor.parameters, ui::kEnergyKnob, true);
    identify(*energyKnob, "energyKnob", ui::kEnergyKnob.label);
    addAndMakeVisible(*energyKnob);
    characterKnob = makeKnob(processor.parameters, ui::kCharacterKnob, true);
    identify(*characterKnob, "characterKnob", ui::kCharacterKnob.label);
    addAndMakeVisible(*characterKnob);

    // The look and feel draws the "hero" button as the one lit main key.
    generateButton.getProperties().set("hero", true);
    generateButton.setTooltip(ui::strings::generateTip);
    generateButton.onClick = [this] { generate(); };
    identify(generateButton, "generateButton");
    addAndMakeVisible(generateButton);
    mutateButton.setTooltip(ui::strings::mutateTip);
    mutateButton.onClick = [this] { mutate(); };
    identify(mutateButton, "mutateButton");
    prevButton.setTooltip(ui::strings::prevTip);
    // This button and the next one go straight to the processor and write no status line.
    prevButton.onClick = [this] { processor.previousSeed(); };
    identify(prevButton, "prevButton", "Previous sound");
    nextButton.setTooltip(ui::strings::nextTip);
    nextButton.onClick = [this] { processor.nextSeed(); };
    identify(nextButton, "nextButton", "Next sound");
    addAndMakeVisible(mutateButton);
    addAndMakeVisible(prevButton);
    addAndMakeVisible(nextButton);

    soundLabel.setJustificationType(juce::Justification::centred);
    soundLabel.setFont(ui::font(14.0f, true));
    soundLabel.setColour(juce::Label::textColourId, ui::accent);
    identify(soundLabel, "soundLabel", "Sound");
    addAndMakeVisible(soundLabel);
}

void HalvexView::buildBlendStep()
{
    blendPad.setTooltip(ui::strings::blendTip);
    waveDisplay.setTooltip(ui::strings::waveTip);
    identify(blendPad, "blendPad", "Blend");
    identify(waveDisplay, "waveDisplay", "Fused wave");
    addAndMakeVisible(blendPad);
    addAndMakeVisible(waveDisplay);

    for (size_t i = 0; i < ui::kMainKnobs.size(); ++i)
    {
        auto knob = makeKnob(processor.parameters, ui::kMainKnobs[i], false);
        identify(*knob, "mainKnob" + juce::String(i), ui::kMainKnobs[i].label);
        addAndMakeVisible(*knob);
        // The pointer is moved last, since `knob` is empty afterwards. The knob itself stays on
        // the heap, so the child pointer held by the view remains valid when the vector grows.
        mainKnobs.push_back(std::move(knob));
    }
    for (size_t i = 0; i < ui::kAdvancedKnobs.size(); ++i)
    {
        auto knob = makeKnob(processor.parameters, ui::kAdvancedKnobs[i], false);
        identify(*knob, "advancedKnob" + juce::String(i), ui::kAdvancedKnobs[i].label);
        // These knobs are children of the panel, not of the view, so hiding the panel hides them
        // all together.
        advancedPanel.addAndMakeVisible(*knob);
        advancedKnobs.push_back(std::move(knob));
    }

    auto& state = processor.parameters;
    addItems(rateBox, hx::rateNames());
    rateBox.setTooltip(ui::strings::rateTip);
    rateAttachment = std::make_unique<ComboBoxAttachment>(state, "rate", rateBox);
    identify(rateBox, "rateBox", "Motion Rate");
    addItems(fusionBox, hx::fusionNames());
    fusionBox.setTooltip(ui::strings::fusionTip);
    fusionAttachment = std::make_unique<ComboBoxAttachment>(state, "fusion", fusionBox);
    identify(fusionBox, "fusionBox", "Fusion Mode");
    for (auto* label : {&rateLabel, &fusionLabel})
    {
        label->setFont(ui::font(12.5f, true));
        label->setColour(juce::Label::textColourId, ui::textDim);
        label->setJustificationType(juce::Justification::centredRight);
    }
    identify(rateLabel, "rateLabel");
    identify(fusionLabel, "fusionLabel");
    advancedPanel.addAndMakeVisible(rateBox);
    advancedPanel.addAndMakeVisible(fusionBox);
    advancedPanel.addAndMakeVisible(rateLabel);
    advancedPanel.addAndMakeVisible(fusionLabel);
    identify(advancedPanel, "advancedPanel", "Advanced");
    // Added without being made visible: the panel starts hidden, matching the untoggled Advanced
    // button, until `advancedSwitched` shows it.
    addChildComponent(advancedPanel);
}

void HalvexView::buildPlayStep()
{
    // JUCE flips the toggle before calling `onClick`, so `previewSwitched` already reads the new
    // state. The Advanced button relies on the same order.
    previewButton.setClickingTogglesState(true);
    previewButton.setTooltip(ui::strings::previewTip);
    previewButton.onClick = [this] { previewSwitched(); };
    identify(previewButton, "previewButton", "Preview");
    addAndMakeVisible(previewButton);
    advancedButton.setClickingTogglesState(true);
    advancedButton.setTooltip(ui::strings::advancedTip);
    advancedButton.onClick = [this] { advancedSwitched(); };
    identify(advancedButton, "advancedButton");
    addAndMakeVisible(advancedButton);

    identify(loopTile, "loopTile", "Drag Loop");
    identify(oneShotTile, "oneShotTile", "Drag One-Shot");
    addAndMakeVisible(loopTile);
    addAndMakeVisible(oneShotTile);

    statusLabel.setFont(ui::font(13.0f, false));
    statusLabel.setColour(juce::Label::textColourId, ui::textDim);
    statusLabel.setJustificationType(juce::Justification::centredLeft);
    statusLabel.setAlpha(0.7f);
    statusLabel.setText(ui::strings::welcome, juce::dontSendNotification);
    identify(statusLabel, "statusLabel", "Status");
    addAndMakeVisible(statusLabel);

    sliceButton.setTooltip(ui::strings::sliceTip);
    sliceButton.onClick = [this] { openLoopSlicer(); };
    identify(sliceButton, "sliceButton");
    addAndMakeVisible(sliceButton);

    for (size_t i = 0; i < memoryButtons.size(); ++i)
    {
        auto& b = memoryButtons[i];
        // Index 0 gives "A" and index 3 gives "D", the letters `memoryClicked` reports. The text
        // must be set before `identify`, which builds the title from it. These buttons do not
        // toggle on a click; their lit state comes from `showMemoryState`.
        b.setButtonText(juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)));
        b.setTooltip(ui::memoryTooltip(static_cast<int>(i)));
        b.onClick = [this, i] { memoryClicked(static_cast<int>(i)); };
        identify(b, "memoryButton" + juce::String(i), "Pattern memory " + b.getButtonText());
        addAndMakeVisible(b);
    }
    chainToggle.setTooltip(ui::strings::chainTip);
    chainToggle.onClick = [this] { chainSwitched(); };
    identify(chainToggle, "chainToggle");
    addAndMakeVisible(chainToggle);

    // Shows the memories and chain state the processor already holds, as the view can be opened
    // long after they were set.
    showMemoryState();
    addAndMakeVisible(historyBar);

    linkAttachment = std::make_unique<ButtonAttachment>(processor.parameters, "link", linkToggle);
    identify(linkToggle, "linkToggle");
    addAndMakeVisible(linkToggle);
}

// Keyboard focus walks the four steps in reading order.
void HalvexView::setFocusOrder()
{
    // Counting starts at 1 because JUCE treats 0 as "no explicit order" and sorts such components
    // last. The header takes 1 to 8, the slots 9 to 12, the style box 13, and so on, so moving a
    // call here moves the control in the Tab order.
    int order = 1;
    const auto next = [&order](juce::Component& c) { c.setExplicitFocusOrder(order++); };
    for (auto* c :
         std::initializer_list<juce::Component*>{&tempoSlider, &syncToggle, &keyBox, &scaleBox, &snapToggle,
                                                 &sliceButton, &linkToggle, &historyBar})
        next(*c);
    for (auto& slot : slotViews)
        next(*slot);
    next(styleBox);
    next(surpriseButton);
    for (auto& b : typeButtons)
        next(b);
    next(*energyKnob);
    next(*characterKnob);
    for (auto* c : {&generateButton, &prevButton, &mutateButton, &nextButton})
        next(*c);
    next(blendPad);
    next(waveDisplay);
    for (auto& knob : mainKnobs)
        next(*knob);
    // The panel takes a single number. Its knobs and boxes get none here, since explicit order
    // ranks siblings and they have a different parent.
    next(advancedPanel);
    for (auto& b : memoryButtons)
        next(b);
    next(chainToggle);
    for (auto* c :
         std::initializer_list<juce::Component*>{&previewButton, &loopTile, &oneShotTile, &advancedButton})
        next(*c);
}
