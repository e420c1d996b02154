#include "PluginEditor.h"

#include "PluginProcessor.h"

#include <cmath>

namespace
{
int roundHalfEven(double v)
{
    return static_cast<int>(std::nearbyint(v)); // the default rounding mode sends halves to even
}
} // namespace

juce::Rectangle<int> HalvexEditor::sizeForScale(float uiScale)
{
    const double s = juce::jlimit(static_cast<double>(kMinScale), static_cast<double>(kMaxScale),
                                  std::isfinite(uiScale) ? static_cast<double>(uiScale) : 1.0);
    return {roundHalfEven(HalvexView::kWidth * s), roundHalfEven(HalvexView::kHeight * s)};
}

HalvexEditor::HalvexEditor(HalvexAudioProcessor& p) : juce::AudioProcessorEditor(p), processor(p), view(p)
{
    // Setting the limits resizes the window before it has its stored size; nothing is stored until then.
    const float stored = processor.uiScale;
    addAndMakeVisible(view);
    setResizable(true, true);
    const auto smallest = sizeForScale(kMinScale), largest = sizeForScale(kMaxScale);
    setResizeLimits(smallest.getWidth(), smallest.getHeight(), largest.getWidth(), largest.getHeight());
    getConstrainer()->setFixedAspectRatio(static_cast<double>(HalvexView::kWidth) / HalvexView::kHeight);
    const auto size = sizeForScale(stored);
    setSize(size.getWidth(), size.getHeight());
    opened = true;
}

HalvexEditor::~HalvexEditor() = default;

void HalvexEditor::resized()
{
    if (getWidth() <= 0)
        return;
    const float s = static_cast<float>(getWidth()) / static_cast<float>(HalvexView::kWidth);
    view.setTransform(juce::AffineTransform::scale(s));
    view.setBounds(0, 0, HalvexView::kWidth, HalvexView::kHeight);
    // Opening at the stored scale leaves the stored value as it was; only a new size is written back.
    if (opened && sizeForScale(processor.uiScale) != getLocalBounds())
        processor.uiScale = s;
}
