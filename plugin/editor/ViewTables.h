#pragma once
// The main view's fixed texts and knob rows: one table per group of controls, so the view's
// construction, its tests and the screenshot all read the same words.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace ui
{
struct KnobRow
{
    const char* parameterId;
    const char* label;
    juce::uint32 colour; // ARGB
    const char* tooltip;
};

extern const std::array<KnobRow, 10> kMainKnobs;
extern const std::array<KnobRow, 14> kAdvancedKnobs;
extern const KnobRow kEnergyKnob;
extern const KnobRow kCharacterKnob;

// One tooltip per sound type, in the order of the type list.
extern const std::array<const char*, 13> kTypeTooltips;

namespace strings
{
extern const char* const welcome;
extern const char* const tempoTip;
extern const char* const tempoLabelTip;
extern const char* const syncTip;
extern const char* const keyTip;
extern const char* const scaleTip;
extern const char* const snapTip;
extern const char* const styleTip;
extern const char* const surpriseTip;
extern const char* const generateTip;
extern const char* const mutateTip;
extern const char* const prevTip;
extern const char* const nextTip;
extern const char* const blendTip;
extern const char* const waveTip;
extern const char* const rateTip;
extern const char* const fusionTip;
extern const char* const previewTip;
extern const char* const advancedTip;
extern const char* const sliceTip;
extern const char* const chainTip;
extern const char* const generated;
extern const char* const mutated;
extern const char* const chainEmpty;
extern const char* const linkTipFirstLine;
extern const char* const noOtherPlugins;
extern const char* const sliceTitle;
extern const char* const slicePatterns;
extern const char* const playPreview;
extern const char* const stopPreview;
extern const char* const freeStyle;
} // namespace strings

// "Pattern memory A: click to store ..." for memory 0..3.
juce::String memoryTooltip(int memory);
} // namespace ui
