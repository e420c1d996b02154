// What an idle editor wakes up for: the view's tick rides on the window's frames while there are any
// and on its timer otherwise, the history bar's refresh rides on the tick, and the tooltip window (which
// polls the mouse) lives only while the pointer is over the view and hears only the view's clicks.

#include "FrameTickPacer.h"
#include "ViewTables.h"
#include "editor/ViewTestSupport.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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

// As a user meets it in a real window: the pointer comes to rest on GENERATE, the tip shows after half
// a second and stays; a click or a wheel turn there hides it (the view passes those on to the tooltip
// window, which no longer hears the whole desktop).
TEST(HalvexViewTick, ARestingPointersTipShowsAndStaysAndAClickOrAWheelTurnHidesIt)
{
    ASSERT_TRUE(nztest::ensureXServer()) << "no X display and Xvfb could not start";
    nztest::OpenEditor open;
    auto& editor = *open.editor;
    editor.addToDesktop(0);
    auto* peer = editor.getPeer();
    if (peer == nullptr || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "this process met JUCE's X connection before its server started (run it alone)";
    editor.setVisible(true);
    editor.toFront(true);
    auto* generate = control<juce::Button>(open.view(), "generateButton");
    ASSERT_NE(generate, nullptr);
    // Where the pointer rests for each case; a tip never shows again where the last click was.
    juce::Point<int> rest = generate->getScreenBounds().getCentre();
    const auto tip = [&open]() -> juce::Component*
    {
        for (auto* child : open.view().getChildren())
            if (dynamic_cast<juce::TooltipWindow*>(child) != nullptr)
                return child;
        return nullptr;
    };
    const auto runUntil = [](int ms, const std::function<bool()>& done)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
             !done() && juce::Time::getMillisecondCounter() < end;)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return done();
    };
    const auto showing = [&tip] { return tip() != nullptr && tip()->isVisible(); };
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto send = [&](juce::ModifierKeys mods)
    {
        peer->handleMouseEvent(mouse, peer->globalToLocal(rest.toFloat()), mods,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };
    runUntil(300, [] { return juce::Process::isForegroundProcess(); });
    if (!juce::Process::isForegroundProcess())
        GTEST_SKIP() << "the window got no focus from this X server, and JUCE shows tips only then";

    struct Case
    {
        const char* what;
        std::function<void()> dismiss;
    };
    const Case cases[] = {
        {"a click",
         [&]
         {
             send(juce::ModifierKeys::leftButtonModifier);
             send({}); // released before the tooltip window looks again
         }},
        {"a wheel turn",
         [&]
         {
             peer->handleMouseWheel(mouse, peer->globalToLocal(rest.toFloat()),
                                    juce::Time::currentTimeMillis(), {0.0f, 0.2f});
         }},
    };
    for (const auto& c : cases)
    {
        rest += {6, 0};
        // The real pointer comes there too: JUCE looks it up whenever something on screen shows or
        // hides, and one left elsewhere over the window (a server's starts at its screen's centre)
        // would take over.
        nztest::warpPointer(rest.x, rest.y);
        send({}); // the pointer comes over the control and rests there
        // Generous for sanitizer builds under load; a tip normally shows after half a second.
        ASSERT_TRUE(runUntil(10000, showing)) << c.what << ": no tip after resting on GENERATE";
        const auto size =
            generate->getLookAndFeel()
                .getTooltipBounds(ui::strings::generateTip, {0, 0}, open.view().getLocalBounds())
                .getWidth();
        EXPECT_EQ(tip()->getWidth(), size) << c.what << ": the tip shown is GENERATE's";
        EXPECT_FALSE(runUntil(600, [&] { return !showing(); })) << c.what << ": the tip did not stay";
        c.dismiss();
        EXPECT_TRUE(runUntil(3000, [&] { return !showing(); })) << c.what << ": the tip stayed";
    }
    editor.removeFromDesktop();
}
