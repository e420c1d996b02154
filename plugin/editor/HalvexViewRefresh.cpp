#include "HalvexView.h"

#include "Generator.h"
#include "PluginProcessor.h"
#include "ViewRules.h"

// The 33 ms tick that keeps the view in step with the processor. Each step only touches a control when
// what it shows changed, so an idle editor repaints nothing. While the window draws frames, the tick
// rides on them (see `frames`); the processor's, the settings history's and the history bar's periodic
// work rides on the tick.

void HalvexView::rebuildLinkTooltip()
{
    const auto& link = processor.instanceLink;
    linkToggle.setTooltip(ui::linkTooltip(link.members, link.fileKey, link.fileScale));
}

void HalvexView::frameArrived(double nowMs)
{
    const bool tick = framePacer.frame(nowMs);
    if (framePacer.carries() == isTimerRunning())
    {
        if (framePacer.carries())
            stopTimer();
        else
            startTimer(kTimerMs);
    }
    if (tick)
        timerCallback();
}

void HalvexView::timerCallback()
{
    // Host automation that arrived on the audio thread redesigns the sound from here while the editor
    // is open; the processor's own quick timer then only watches that these ticks keep coming.
    processor.passOnOffThreadChanges();

    if (++tickCount % kLinkTooltipTicks == 0)
        rebuildLinkTooltip();
    if (tickCount % kHistoryTicks == 0)
        processor.history.ownerTick();
    if (tickCount % kHistoryBarTicks == 0)
        historyBar.refresh();

    const auto p = processor.readParameters();
    LiveInputs now;
    now.blendX = processor.getLiveBlendX();
    now.blendY = processor.getLiveBlendY();
    now.morphX = p.morphX;
    now.morphY = p.morphY;
    now.slotsVersion = processor.getSlotsVersion();
    const auto padChanged = now.blendX != shownOnPad.blendX || now.blendY != shownOnPad.blendY ||
                            now.morphX != shownOnPad.morphX || now.morphY != shownOnPad.morphY ||
                            now.slotsVersion != shownOnPad.slotsVersion;
    if (padChanged)
    {
        shownOnPad = now;
        blendPad.refresh(); // repaints only what moved: while the dot stands, its moving area
    }
    waveDisplay.refresh(); // it rebuilds and repaints only when its inputs moved

    if (styleBox.getSelectedId() != p.style + 1)
        styleBox.setSelectedId(p.style + 1, juce::dontSendNotification);
    for (size_t i = 0; i < typeButtons.size(); ++i)
        if (typeButtons[i].getToggleState() != (p.type == static_cast<int>(i)))
            typeButtons[i].setToggleState(p.type == static_cast<int>(i), juce::dontSendNotification);

    const bool synced = processor.isHostSynced();
    tempoSlider.setVisible(!synced);
    tempoLabel.setVisible(synced);
    if (synced)
        tempoLabel.setText(ui::liveTempoText(processor.getEffectiveBpm()), juce::dontSendNotification);

    const int seedIndex = processor.getSeedIndex();
    prevButton.setEnabled(seedIndex > 0);
    nextButton.setEnabled(seedIndex + 1 < static_cast<int>(processor.getSeeds().size()));

    soundLabel.setText("#" + juce::String(seedIndex + 1) + "   " +
                           hx::describeSound(p.type, p.energy, p.character, p.style),
                       juce::dontSendNotification);

    const bool playing = processor.isPreviewPlaying();
    if (previewButton.getToggleState() != playing)
    {
        previewButton.setToggleState(playing, juce::dontSendNotification);
        showPreviewState(playing);
    }

    if (processor.getSlotsVersion() != lastSlotsVersion)
    {
        lastSlotsVersion = processor.getSlotsVersion();
        for (auto& slot : slotViews)
            slot->repaint();
    }
}
