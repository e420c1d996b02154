#include "HalvexView.h"

#include "Generator.h"
#include "PluginProcessor.h"
#include "ViewRules.h"

// The 33 ms tick that keeps the view in step with the processor. Each step only touches a control when
// its value changed, so an idle editor repaints nothing but the two live displays.

void HalvexView::rebuildLinkTooltip()
{
    const auto& link = processor.instanceLink;
    linkToggle.setTooltip(ui::linkTooltip(link.members, link.fileKey, link.fileScale));
}

void HalvexView::timerCallback()
{
    if (++tickCount % kLinkTooltipTicks == 0)
        rebuildLinkTooltip();

    blendPad.repaint();
    waveDisplay.repaint();

    const auto p = hx::SynthParams::fromState(processor.parameters);
    if (styleBox.getSelectedId() != p.style + 1)
        styleBox.setSelectedId(p.style + 1, juce::dontSendNotification);
    for (size_t i = 0; i < typeButtons.size(); ++i)
        if (typeButtons[i].getToggleState() != (p.type == static_cast<int>(i)))
            typeButtons[i].setToggleState(p.type == static_cast<int>(i), juce::dontSendNotification);

    const bool synced = processor.hostSynced.load(std::memory_order_relaxed);
    tempoSlider.setVisible(!synced);
    tempoLabel.setVisible(synced);
    if (synced)
        tempoLabel.setText(ui::liveTempoText(processor.currentBpm.load(std::memory_order_relaxed)),
                           juce::dontSendNotification);

    const int seedCount = static_cast<int>(processor.seeds.size());
    prevButton.setEnabled(processor.seedIndex > 0);
    nextButton.setEnabled(processor.seedIndex + 1 < seedCount);

    soundLabel.setText("#" + juce::String(processor.seedIndex + 1) + "   " +
                           hx::describeSound(p.type, p.energy, p.character, p.style),
                       juce::dontSendNotification);

    const bool playing = processor.previewPlaying.load(std::memory_order_relaxed);
    if (previewButton.getToggleState() != playing)
    {
        previewButton.setToggleState(playing, juce::dontSendNotification);
        showPreviewState(playing);
    }

    if (processor.slotsVersion != lastSlotsVersion)
    {
        lastSlotsVersion = processor.slotsVersion;
        for (auto& slot : slotViews)
            slot->repaint();
    }
}
