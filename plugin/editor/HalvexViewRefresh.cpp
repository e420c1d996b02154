#include "HalvexView.h"

#include "Generator.h"
#include "PluginProcessor.h"
#include "ViewRules.h"

// The 33 ms tick that keeps the view in step with the processor. Each step only touches a control when
// what it shows changed, and a tick whose inputs stood still touches none, so an idle editor repaints
// and builds nothing. While the window draws frames, the tick
// rides on them (see `frames`); the processor's, the settings history's, the instance link's, the
// history bar's and the tooltips' periodic work rides on the tick.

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

bool HalvexView::LiveInputs::padEquals(const LiveInputs& o) const
{
    return blendX == o.blendX && blendY == o.blendY && morphX == o.morphX && morphY == o.morphY &&
           slotsVersion == o.slotsVersion;
}

bool HalvexView::LiveInputs::operator==(const LiveInputs& o) const
{
    return padEquals(o) && choices == o.choices && seedIndex == o.seedIndex && seedCount == o.seedCount &&
           synced == o.synced && playing == o.playing && bpm == o.bpm;
}

HalvexView::LiveInputs HalvexView::readLiveInputs() const
{
    const auto load = [this](size_t i)
    { return watchedValues[i] != nullptr ? watchedValues[i]->load(std::memory_order_relaxed) : 0.0f; };
    LiveInputs in;
    for (size_t i = 0; i < in.choices.size(); ++i)
        in.choices[i] = load(i);
    in.morphX = load(4);
    in.morphY = load(5);
    in.blendX = processor.getLiveBlendX();
    in.blendY = processor.getLiveBlendY();
    in.slotsVersion = processor.getSlotsVersion();
    in.seedIndex = processor.getSeedIndex();
    in.seedCount = processor.getSeedCount();
    in.synced = processor.isHostSynced();
    in.bpm = in.synced ? processor.getEffectiveBpm() : 0.0f;
    in.playing = processor.isPreviewPlaying();
    return in;
}

void HalvexView::timerCallback()
{
    // Host automation that arrived on the audio thread redesigns the sound from here while the editor
    // is open, and the processor's other periodic work rides along; its own timers then only watch
    // that these ticks keep coming.
    processor.ownerTick();

    if (++tickCount % kLinkTooltipTicks == 0)
    {
        processor.instanceLink.ownerPass(); // about every 500 ms, its own period
        rebuildLinkTooltip();
    }
    if (tickCount % kHistoryTicks == 0)
        processor.history.ownerTick();
    if (tickCount % kHistoryBarTicks == 0)
        historyBar.refresh();
    if (tooltipWindow && tooltipsPoll && tickCount % kTooltipTicks == 0)
        tooltipTimer().timerCallback(); // shows, moves or hides a tip as the pointer rests or goes

    waveDisplay.refresh(); // it rebuilds and repaints only when its inputs moved

    const auto now = readLiveInputs();
    if (now == shown && !controlsStale)
        return;
    const bool padMoved = !now.padEquals(shown);
    shown = now;
    controlsStale = false;
    if (padMoved)
        blendPad.refresh(); // repaints only what moved: while the dot stands, its moving area

    const auto p = processor.readParameters();
    if (styleBox.getSelectedId() != p.style + 1)
        styleBox.setSelectedId(p.style + 1, juce::dontSendNotification);
    for (size_t i = 0; i < typeButtons.size(); ++i)
        if (typeButtons[i].getToggleState() != (p.type == static_cast<int>(i)))
            typeButtons[i].setToggleState(p.type == static_cast<int>(i), juce::dontSendNotification);

    tempoSlider.setVisible(!now.synced);
    tempoLabel.setVisible(now.synced);
    if (now.synced)
        tempoLabel.setText(ui::liveTempoText(now.bpm), juce::dontSendNotification);

    prevButton.setEnabled(now.seedIndex > 0);
    nextButton.setEnabled(now.seedIndex + 1 < now.seedCount);

    soundLabel.setText("#" + juce::String(now.seedIndex + 1) + "   " +
                           hx::describeSound(p.type, p.energy, p.character, p.style),
                       juce::dontSendNotification);

    if (previewButton.getToggleState() != now.playing)
    {
        previewButton.setToggleState(now.playing, juce::dontSendNotification);
        showPreviewState(now.playing);
    }

    if (now.slotsVersion != lastSlotsVersion)
    {
        lastSlotsVersion = now.slotsVersion;
        for (auto& slot : slotViews)
            slot->repaint();
    }
}
