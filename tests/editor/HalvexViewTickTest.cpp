// What an idle editor wakes up for: the view's tick rides on the window's frames while there are any
// and on its timer otherwise, the history bar's refresh rides on the tick, and the tooltip window (which
// polls the mouse) lives only while the pointer is over the view.

#include "FrameTickPacer.h"
#include "ViewTables.h"
#include "editor/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using nztest::control;

TEST(FrameTickPacer, TicksKeepTheirPeriodOnFramesOfAnyFastRateAndLeaveSlowFramesToTheTimer)
{
    struct Case
    {
        const char* what;
        double frameMs;
        bool carries;
    };
    const Case cases[] = {
        {"no refresh rate reported (100 frames a second)", 10.0, true},
        {"60 Hz", 1000.0 / 60.0, true},
        {"144 Hz", 1000.0 / 144.0, true},
        {"30 Hz", 1000.0 / 30.0, true},
        {"27 Hz", 1000.0 / 27.0, false},
        {"24 Hz", 1000.0 / 24.0, false},
    };
    constexpr double period = 33.0, spanMs = 3000.0;
    for (const auto& c : cases)
    {
        ui::FrameTickPacer pacer(period);
        EXPECT_FALSE(pacer.frame(500.0)) << c.what << ": the first frame only measures";
        EXPECT_FALSE(pacer.carries()) << c.what;
        int ticks = 0;
        double last = -1.0, shortest = 1.0e9, longest = 0.0;
        for (double t = 500.0 + c.frameMs; t < 500.0 + spanMs; t += c.frameMs)
        {
            if (!pacer.frame(t))
                continue;
            if (last >= 0.0)
            {
                shortest = std::min(shortest, t - last);
                longest = std::max(longest, t - last);
            }
            last = t;
            ++ticks;
        }
        EXPECT_EQ(pacer.carries(), c.carries) << c.what;
        if (!c.carries)
        {
            EXPECT_EQ(ticks, 0) << c.what;
            continue;
        }
        // The period holds on average (a 30 Hz display ticks on every frame, every 33.3 ms).
        EXPECT_NEAR(ticks, spanMs / std::max(period, c.frameMs), 2.0) << c.what;
        EXPECT_GE(shortest, period - c.frameMs) << c.what << ": never two ticks close together";
        EXPECT_LE(longest, period + c.frameMs) << c.what << ": never a tick left out";
    }
}

TEST(FrameTickPacer, AGapInTheFramesRestartsTheTickWithoutABurst)
{
    ui::FrameTickPacer pacer(33.0);
    double t = 0.0;
    pacer.frame(t);
    EXPECT_TRUE(pacer.frame(t += 10.0)) << "frames that carry take over with a tick at once";
    pacer.frame(t += 10.0);
    // The window went away for a while (or the message thread was busy).
    EXPECT_FALSE(pacer.frame(t += 2000.0));
    EXPECT_FALSE(pacer.carries());
    EXPECT_TRUE(pacer.frame(t += 10.0));
    int ticks = 0;
    for (int i = 0; i < 3; ++i)
        ticks += pacer.frame(t += 10.0) ? 1 : 0;
    EXPECT_LE(ticks, 1) << "no ticks to catch up on";
}

TEST(HalvexViewTick, TheWindowsFramesCarryTheTickAndSlowFramesGiveItBackToTheTimer)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    auto* preview = control<juce::Button>(view, "previewButton");
    auto* link = control<juce::ToggleButton>(view, "linkToggle");
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(link, nullptr);
    // Without a window the timer paces the tick.
    EXPECT_TRUE(view.isTimerRunning());
    EXPECT_EQ(view.getTimerInterval(), HalvexView::kTimerMs);

    double t = 1000.0;
    view.frameArrived(t);
    EXPECT_TRUE(view.isTimerRunning()) << "one frame says nothing about the rate";
    view.frameArrived(t += 10.0); // frames at 100 a second: they carry the tick (its second)
    EXPECT_FALSE(view.isTimerRunning());

    // The tick runs on the frames: the view follows the processor within a tick's worth of them.
    open.processor.setPreviewPlaying(true);
    for (int i = 0; i < 4; ++i)
        view.frameArrived(t += 10.0);
    EXPECT_TRUE(preview->getToggleState());
    EXPECT_EQ(preview->getButtonText(), "Stop Preview");

    // At the tick's period: the fifteenth tick (the link tooltip's) comes about 430 ms after the second.
    const double second = 1010.0;
    while (t < second + 400.0)
        view.frameArrived(t += 10.0);
    EXPECT_EQ(link->getTooltip(), "") << "ticks came faster than every 33 ms";
    while (t < second + 480.0)
        view.frameArrived(t += 10.0);
    EXPECT_TRUE(link->getTooltip().startsWith(ui::strings::linkTipFirstLine)) << "ticks were left out";

    // Frames slower than the tick: the timer paces it again.
    view.frameArrived(t += 50.0);
    EXPECT_TRUE(view.isTimerRunning());
    EXPECT_EQ(view.getTimerInterval(), HalvexView::kTimerMs);
    open.processor.setPreviewPlaying(false);
}

TEST(HalvexViewTick, TheHistoryBarFollowsTheHistoryOnTheViewsTick)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    auto* bar = control<bv::PlintHistoryBar>(view, "historyBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isTimerRunning()) << "the bar wakes the message thread on its own";
    EXPECT_FALSE(bar->undoButton.isEnabled());

    const float tone = nztest::plainValue(open.processor, "tone");
    nztest::setPlain(open.processor, "tone", tone > 0.5f ? 0.2f : 0.8f); // a user edit, settled

    open.processor.history.commit();
    ASSERT_FALSE(open.processor.history.undoStack.empty());
    for (int tick = 0; tick < HalvexView::kHistoryBarTicks; ++tick)
        view.timerCallback();
    EXPECT_TRUE(bar->undoButton.isEnabled());
}

TEST(HalvexViewTick, TheTooltipWindowLivesOnlyWhileThePointerIsOverTheView)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    const auto tooltipChildren = [&view]
    {
        int n = 0;
        for (auto* child : view.getChildren())
            n += dynamic_cast<juce::TooltipWindow*>(child) != nullptr ? 1 : 0;
        return n;
    };
    EXPECT_FALSE(view.hasTooltipWindow());
    EXPECT_EQ(tooltipChildren(), 0);

    view.pointerEntered();
    view.pointerEntered(); // on to the next control
    EXPECT_TRUE(view.hasTooltipWindow());
    EXPECT_EQ(tooltipChildren(), 1) << "one window, showing its tips inside the view";

    view.pointerLeft(); // without a window the pointer is over nothing of the view's
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_FALSE(view.hasTooltipWindow());
    EXPECT_EQ(tooltipChildren(), 0);
}
