#pragma once
// A watch timer that a steady stream of owner calls keeps from firing, so that it takes its job back
// only once the calls stop. JUCE wakes its timer thread on every re-arm, so a stream 30 times a second
// re-arms it only once half the watch has passed: it still never fires while the calls come.

#include <juce_events/juce_events.h>

namespace bv
{
inline void pushWatchBack(juce::Timer& timer, int watchMs, double& armedAtMs)
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (timer.getTimerInterval() == watchMs && now - armedAtMs >= 0.0 && now - armedAtMs < watchMs / 2.0)
        return;
    timer.startTimer(watchMs);
    armedAtMs = now;
}
} // namespace bv
