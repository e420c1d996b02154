#include "WatchTimer.h"

#include <gtest/gtest.h>

namespace
{
struct CountingTimer : juce::Timer
{
    void timerCallback() override { ++fired; }
    int fired = 0;
};

TEST(WatchTimer, AStreamOfCallsKeepsItQuietRearmsItRarelyAndItFiresOnceTheyStop)
{
    auto& mm = *juce::MessageManager::getInstance();
    constexpr int watchMs = 1000; // room for a slow machine between two ticks
    CountingTimer timer;
    // Taken over at its own quick period: the first call of the stream sets the watch at once.
    timer.startTimer(30);
    double armedAt = -1.0e9;
    int rearms = 0;
    for (int i = 0; i < 60; ++i) // two seconds of ticks every 33 ms
    {
        const double before = armedAt;
        bv::pushWatchBack(timer, watchMs, armedAt);
        rearms += armedAt != before ? 1 : 0;
        EXPECT_EQ(timer.getTimerInterval(), watchMs);
        mm.runDispatchLoopUntil(33);
    }
    EXPECT_EQ(timer.fired, 0) << "it fired while the calls came";
    EXPECT_LE(rearms, 2000 / (watchMs / 2) + 1) << "each re-arm wakes the timer thread";
    EXPECT_GE(rearms, 2);

    // The calls stop: it fires within one watch.
    const auto stopped = juce::Time::getMillisecondCounterHiRes();
    while (timer.fired == 0 && juce::Time::getMillisecondCounterHiRes() - stopped < 3 * watchMs)
        mm.runDispatchLoopUntil(10);
    EXPECT_EQ(timer.fired, 1);
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - stopped, watchMs + 500.0);
    timer.stopTimer();
}
} // namespace
