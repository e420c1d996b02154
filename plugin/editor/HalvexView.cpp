#include "HalvexView.h"

#include "ExportRender.h"
#include "Params.h"
#include "PluginProcessor.h"
#include "Styles.h"
#include "ViewRules.h"
#include "ViewTables.h"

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
    for (int i = 0; i < names.size(); ++i)
        box.addItem(names[i], i + 1);
}
} // namespace

HalvexView::HalvexView(HalvexAudioProcessor& p) : processor(p), tooltipWindow(this, 500)
{
    setLookAndFeel(&lookAndFeel);
    setTitle("Nimbel Zentrel");
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus(true);

    buildHeader();
    buildSoundStep();
    buildBlendStep();
    buildPlayStep();
    setFocusOrder();

    setSize(kWidth, kHeight);
    startTimer(kTimerMs);
    timerCallback();
}

HalvexView::~HalvexView()
{
    stopTimer();
    setLookAndFeel(nullptr);
}

juce::RangedAudioParameter* HalvexView::parameter(const juce::String& id) const
{
    return processor.parameters.getParameter(id);
}

void HalvexView::buildHeader()
{
    auto& state = processor.parameters;
    identify(historyBar, "historyBar", "Undo, redo and compare");

    tempoSlider.setSliderStyle(juce::Slider::LinearBar);
    tempoSlider.setTextBoxStyle(juce::Slider::TextBoxLeft, false, 70, 30);
    tempoSlider.setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xFF1C1E22));
    tempoSlider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    tempoSlider.setTooltip(ui::text::tempoTip);
    tempoAttachment = std::make_unique<SliderAttachment>(state, "bpm", tempoSlider);
    identify(tempoSlider, "tempoSlider", "Tempo");
    addAndMakeVisible(tempoSlider);

    tempoLabel.setJustificationType(juce::Justification::centred);
    tempoLabel.setFont(juce::Font(15.0f, juce::Font::bold));
    tempoLabel.setColour(juce::Label::backgroundColourId, juce::Colour(0xFFE3E6EA));
    tempoLabel.setTooltip(ui::text::tempoLabelTip);
    identify(tempoLabel, "tempoLabel", "Host tempo");
    addAndMakeVisible(tempoLabel);

    syncToggle.setTooltip(ui::text::syncTip);
    syncAttachment = std::make_unique<ButtonAttachment>(state, "sync", syncToggle);
    identify(syncToggle, "syncToggle");
    addAndMakeVisible(syncToggle);

    addItems(keyBox, hx::keyNames());
    keyBox.setTooltip(ui::text::keyTip);
    keyAttachment = std::make_unique<ComboBoxAttachment>(state, "key", keyBox);
    identify(keyBox, "keyBox", "Key");
    addAndMakeVisible(keyBox);

    addItems(scaleBox, hx::scaleNames());
    scaleBox.setTooltip(ui::text::scaleTip);
    scaleAttachment = std::make_unique<ComboBoxAttachment>(state, "scale", scaleBox);
    identify(scaleBox, "scaleBox", "Scale");
    addAndMakeVisible(scaleBox);

    snapToggle.setTooltip(ui::text::snapTip);
    snapAttachment = std::make_unique<ButtonAttachment>(state, "keyLock", snapToggle);
    identify(snapToggle, "snapToggle");
    addAndMakeVisible(snapToggle);

    for (size_t i = 0; i < slotViews.size(); ++i)
    {
        slotViews[i] = std::make_unique<juce::Component>();
        identify(*slotViews[i], "slotView" + juce::String(i), "Sample slot " + juce::String(i + 1));
        addAndMakeVisible(*slotViews[i]);
    }
}

void HalvexView::buildSoundStep()
{
    ui::fillStyleMenu(styleBox, hx::styles());
    styleBox.setTooltip(ui::text::styleTip);
    styleBox.onChange = [this] { styleChanged(); };
    identify(styleBox, "styleBox", "Style");
    addAndMakeVisible(styleBox);

    surpriseButton.setTooltip(ui::text::surpriseTip);
    surpriseButton.onClick = [this] { surprise(); };
    identify(surpriseButton, "surpriseButton");
    addAndMakeVisible(surpriseButton);

    const auto& types = hx::typeNames();
    for (size_t i = 0; i < typeButtons.size(); ++i)
    {
        auto& b = typeButtons[i];
        b.setButtonText(types[static_cast<int>(i)]);
        b.setRadioGroupId(1001);
        b.setClickingTogglesState(true);
        b.setTooltip(ui::kTypeTooltips[i]);
        b.onClick = [this, i] { typeChosen(static_cast<int>(i)); };
        identify(b, "typeButton" + juce::String(i));
        addAndMakeVisible(b);
    }

    energyKnob = std::make_unique<juce::Component>();
    identify(*energyKnob, "energyKnob", ui::kEnergyKnob.label);
    addAndMakeVisible(*energyKnob);
    characterKnob = std::make_unique<juce::Component>();
    identify(*characterKnob, "characterKnob", ui::kCharacterKnob.label);
    addAndMakeVisible(*characterKnob);

    // The look and feel draws the "hero" button as the one lit main key.
    generateButton.getProperties().set("hero", true);
    generateButton.setTooltip(ui::text::generateTip);
    generateButton.onClick = [this] { generate(); };
    identify(generateButton, "generateButton");
    addAndMakeVisible(generateButton);
    mutateButton.setTooltip(ui::text::mutateTip);
    mutateButton.onClick = [this] { mutate(); };
    identify(mutateButton, "mutateButton");
    prevButton.setTooltip(ui::text::prevTip);
    prevButton.onClick = [this] { processor.previousSeed(); };
    identify(prevButton, "prevButton", "Previous sound");
    nextButton.setTooltip(ui::text::nextTip);
    nextButton.onClick = [this] { processor.nextSeed(); };
    identify(nextButton, "nextButton", "Next sound");
    addAndMakeVisible(mutateButton);
    addAndMakeVisible(prevButton);
    addAndMakeVisible(nextButton);

    soundLabel.setJustificationType(juce::Justification::centred);
    soundLabel.setFont(juce::Font(14.0f, juce::Font::bold));
    soundLabel.setColour(juce::Label::textColourId, juce::Colour(0xFFFF7A1A));
    identify(soundLabel, "soundLabel", "Sound");
    addAndMakeVisible(soundLabel);
}

void HalvexView::buildBlendStep()
{
    identify(blendPad, "blendPad", "Blend");
    identify(waveDisplay, "waveDisplay", "Fused wave");
    addAndMakeVisible(blendPad);
    addAndMakeVisible(waveDisplay);

    for (size_t i = 0; i < ui::kMainKnobs.size(); ++i)
    {
        auto knob = std::make_unique<juce::Component>();
        identify(*knob, "mainKnob" + juce::String(i), ui::kMainKnobs[i].label);
        addAndMakeVisible(*knob);
        mainKnobs.push_back(std::move(knob));
    }
    for (size_t i = 0; i < ui::kAdvancedKnobs.size(); ++i)
    {
        auto knob = std::make_unique<juce::Component>();
        identify(*knob, "advancedKnob" + juce::String(i), ui::kAdvancedKnobs[i].label);
        advancedPanel.addAndMakeVisible(*knob);
        advancedKnobs.push_back(std::move(knob));
    }

    auto& state = processor.parameters;
    addItems(rateBox, hx::rateNames());
    rateBox.setTooltip(ui::text::rateTip);
    rateAttachment = std::make_unique<ComboBoxAttachment>(state, "rate", rateBox);
    identify(rateBox, "rateBox", "Motion Rate");
    addItems(fusionBox, hx::fusionNames());
    fusionBox.setTooltip(ui::text::fusionTip);
    fusionAttachment = std::make_unique<ComboBoxAttachment>(state, "fusion", fusionBox);
    identify(fusionBox, "fusionBox", "Fusion Mode");
    for (auto* label : {&rateLabel, &fusionLabel})
    {
        label->setFont(juce::Font(12.5f, juce::Font::bold));
        label->setColour(juce::Label::textColourId, juce::Colour(0xFF5F656D));
        label->setJustificationType(juce::Justification::centredRight);
    }
    identify(rateLabel, "rateLabel");
    identify(fusionLabel, "fusionLabel");
    advancedPanel.addAndMakeVisible(rateBox);
    advancedPanel.addAndMakeVisible(fusionBox);
    advancedPanel.addAndMakeVisible(rateLabel);
    advancedPanel.addAndMakeVisible(fusionLabel);
    identify(advancedPanel, "advancedPanel", "Advanced");
    addChildComponent(advancedPanel);
}

void HalvexView::buildPlayStep()
{
    previewButton.setClickingTogglesState(true);
    previewButton.setTooltip(ui::text::previewTip);
    previewButton.onClick = [this] { previewSwitched(); };
    identify(previewButton, "previewButton", "Preview");
    addAndMakeVisible(previewButton);
    advancedButton.setClickingTogglesState(true);
    advancedButton.setTooltip(ui::text::advancedTip);
    advancedButton.onClick = [this] { advancedSwitched(); };
    identify(advancedButton, "advancedButton");
    addAndMakeVisible(advancedButton);

    identify(loopTile, "loopTile", "Drag Loop");
    identify(oneShotTile, "oneShotTile", "Drag One-Shot");
    addAndMakeVisible(loopTile);
    addAndMakeVisible(oneShotTile);

    statusLabel.setFont(juce::Font(13.0f, juce::Font::plain));
    statusLabel.setColour(juce::Label::textColourId, juce::Colour(0xFF5F656D));
    statusLabel.setJustificationType(juce::Justification::centredLeft);
    statusLabel.setAlpha(0.7f);
    statusLabel.setText(ui::text::welcome, juce::dontSendNotification);
    identify(statusLabel, "statusLabel", "Status");
    addAndMakeVisible(statusLabel);

    sliceButton.setTooltip(ui::text::sliceTip);
    sliceButton.onClick = [this] { openLoopSlicer(); };
    identify(sliceButton, "sliceButton");
    addAndMakeVisible(sliceButton);

    for (size_t i = 0; i < memoryButtons.size(); ++i)
    {
        auto& b = memoryButtons[i];
        b.setButtonText(juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)));
        b.setTooltip(ui::memoryTooltip(static_cast<int>(i)));
        b.onClick = [this, i] { memoryClicked(static_cast<int>(i)); };
        identify(b, "memoryButton" + juce::String(i), "Pattern memory " + b.getButtonText());
        addAndMakeVisible(b);
    }
    chainToggle.setTooltip(ui::text::chainTip);
    chainToggle.onClick = [this] { chainSwitched(); };
    identify(chainToggle, "chainToggle");
    addAndMakeVisible(chainToggle);

    showMemoryState();
    addAndMakeVisible(historyBar);

    linkAttachment = std::make_unique<ButtonAttachment>(processor.parameters, "link", linkToggle);
    identify(linkToggle, "linkToggle");
    addAndMakeVisible(linkToggle);
}

// Keyboard focus walks the four steps in reading order.
void HalvexView::setFocusOrder()
{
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
    next(advancedPanel);
    for (auto& b : memoryButtons)
        next(b);
    next(chainToggle);
    for (auto* c :
         std::initializer_list<juce::Component*>{&previewButton, &loopTile, &oneShotTile, &advancedButton})
        next(*c);
}
