/*
 * Checks when parameter edits become undo steps in a PlintHistory and what undo, redo, slots and
 * resets then restore. Most tests edit a parameter, call the timer callback by hand in place of
 * waiting, and read the history's stacks directly. A step is stored on the third tick without a
 * change, provided no gesture is open. Two tests run the real message loop instead, and the last
 * uses a whole HalvexAudioProcessor. The tests must run on the message thread, because the history
 * treats changes from other threads as automation.
 */
#include "PlintHistory.h"

#include "PluginProcessor.h"
#include "toolkit/ToyProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <thread>

namespace
{
// Holds three parameters that start at 0.5 in a 0 to 1 range, so plain and normalised values are
// the same number. The history is declared after the processor and therefore destroyed before it.
class HistoryTest : public ::testing::Test
{
protected:
    HistoryTest()
    {
        // The parameters are added before the history is built, so its starting state can hold all
        // three.
        for (const auto* id : {"a", "b", "c"})
            params.push_back(processor.add<juce::AudioParameterFloat>(
                juce::ParameterID{id, 1}, id, juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f));
        history = std::make_unique<bv::PlintHistory>(processor);
    }

    // A user edit: made on the message thread, as a knob or a button would.
    void edit(int index, float value) { params[static_cast<size_t>(index)]->setValueNotifyingHost(value); }
    float value(int index) const { return params[static_cast<size_t>(index)]->getValue(); }
    // Calls the callback without running the message loop, so the real timer can't slip in extra
    // ticks and the counts are exact.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            history->timerCallback();
    }
    size_t undoSize() const { return history->undoStack.size(); }
    size_t redoSize() const { return history->redoStack.size(); }

    nztest::ToyProcessor processor;
    std::vector<juce::RangedAudioParameter*> params;
    std::unique_ptr<bv::PlintHistory> history;
};

TEST_F(HistoryTest, KnobHeldForSecondsBecomesOneStepOnTheThirdQuietTickAfterRelease)
{
    params[0]->beginChangeGesture();
    for (int i = 0; i < 50; ++i) // five seconds of dragging, with pauses longer than three ticks
    {
        edit(0, 0.5f + 0.008f * static_cast<float>(i));
        // Five ticks at i = 0, 10, 20, 30 and 40 would be enough for a commit; only the open
        // gesture holds it back.
        tick(i % 10 == 0 ? 5 : 1);
    }
    params[0]->endChangeGesture();
    EXPECT_EQ(undoSize(), 0u) << "nothing is committed while the knob is held";

    tick(2);
    EXPECT_EQ(undoSize(), 0u);
    tick();
    ASSERT_EQ(undoSize(), 1u);
    // Further quiet ticks must not store the same change again.
    tick(10);
    EXPECT_EQ(undoSize(), 1u);

    history->undo();
    EXPECT_FLOAT_EQ(value(0), 0.5f);
    history->redo();
    // The last pass has i = 49, so redo goes straight to 0.892 and not through the values of the
    // drag.
    EXPECT_FLOAT_EQ(value(0), 0.5f + 0.008f * 49.0f);
}

TEST_F(HistoryTest, AnEditTurnedBackByHandBeforeTheCommitLeavesNoStep)
{
    edit(1, 0.9f);
    tick();
    // Back at the starting 0.5 before three quiet ticks have passed, so the commit finds no
    // difference to store.
    edit(1, 0.5f);
    tick(5);
    EXPECT_EQ(undoSize(), 0u);
}

TEST_F(HistoryTest, KeepsTheNewestHundredStepsAndNewEditsClearRedo)
{
    for (int i = 1; i <= 101; ++i)
    {
        // Divisions by 128 are exact in a float, and three ticks per edit make each one a step of
        // its own.
        edit(0, static_cast<float>(i) / 128.0f);
        tick(3);
    }
    ASSERT_EQ(undoSize(), 100u) << "the 101st commit drops the oldest step";

    for (int i = 0; i < 100; ++i)
        history->undo();
    EXPECT_FLOAT_EQ(value(0), 1.0f / 128.0f) << "the start value went with the oldest step";
    EXPECT_EQ(undoSize(), 0u);
    // Undo on an empty stack changes nothing and adds nothing to redo.
    history->undo();
    EXPECT_FLOAT_EQ(value(0), 1.0f / 128.0f);
    EXPECT_EQ(redoSize(), 100u);

    history->redo();
    history->redo();
    EXPECT_FLOAT_EQ(value(0), 3.0f / 128.0f);

    // Two of the hundred redo steps are used up, so this edit's commit has 98 left to drop.
    edit(2, 0.1f);
    tick(3);
    EXPECT_EQ(redoSize(), 0u);
    history->undo();
    EXPECT_FLOAT_EQ(value(2), 0.5f);
    EXPECT_FLOAT_EQ(value(0), 3.0f / 128.0f);
}

TEST_F(HistoryTest, UndoRightAfterAnEditTakesTheEditBackAtOnce)
{
    edit(0, 0.2f);
    edit(1, 0.3f);
    // No tick has run, so undo has to take in the pending edits itself; both become the one step
    // that is then on the redo stack.
    history->undo();
    EXPECT_FLOAT_EQ(value(0), 0.5f);
    EXPECT_FLOAT_EQ(value(1), 0.5f);
    tick(5);
    EXPECT_EQ(undoSize(), 0u) << "the history's own writes are not edits";
    EXPECT_EQ(redoSize(), 1u);
}

TEST_F(HistoryTest, ChangesFromAnotherThreadMoveTheBaselineWithoutAStep)
{
    std::thread automation([this] { params[0]->setValueNotifyingHost(0.8f); });
    // Joining first makes the change complete before any tick looks at it.
    automation.join();
    tick(5);
    EXPECT_EQ(undoSize(), 0u);

    edit(1, 0.1f);
    tick(3);
    ASSERT_EQ(undoSize(), 1u);
    history->undo();
    EXPECT_FLOAT_EQ(value(1), 0.5f);
    EXPECT_FLOAT_EQ(value(0), 0.8f) << "the automated value belongs to the baseline";
}

TEST_F(HistoryTest, SnapshotSlotsCompareAndSwitchingIsUndoable)
{
    edit(0, 0.2f);
    tick(3);
    ASSERT_EQ(undoSize(), 1u);

    // A never-used B changes nothing audible.
    history->selectSlot(1);
    EXPECT_EQ(history->currentSlot, 1);
    EXPECT_FLOAT_EQ(value(0), 0.2f);
    EXPECT_EQ(undoSize(), 1u);

    // Back to A with nothing changed in between: nothing to apply.
    history->selectSlot(0);
    EXPECT_EQ(undoSize(), 1u);

    history->selectSlot(1);
    edit(0, 0.7f);
    tick(3);
    edit(0, 0.75f);
    tick(3);
    // Steps back from 0.75 to 0.7 and leaves a redo step, which the coming switch has to clear.
    history->undo();
    ASSERT_EQ(redoSize(), 1u);
    history->selectSlot(0);
    EXPECT_FLOAT_EQ(value(0), 0.2f) << "A's stored settings come back";
    EXPECT_EQ(redoSize(), 0u) << "switching to settings that differ is a new step";
    // One step from before, two edits in B, one undone and one for the switch: 1 + 2 - 1 + 1 = 3.
    EXPECT_EQ(undoSize(), 3u);

    history->undo();
    EXPECT_FLOAT_EQ(value(0), 0.7f);
    history->redo();
    EXPECT_FLOAT_EQ(value(0), 0.2f);

    history->selectSlot(1);
    EXPECT_FLOAT_EQ(value(0), 0.7f) << "B kept what was heard when it was left";

    // Copy while in B overwrites A with the present settings without changing what is heard.
    edit(1, 0.9f);
    // The edit just made has had no tick yet, and the copy must include it all the same.
    history->copyToOtherSlot();
    EXPECT_FLOAT_EQ(value(1), 0.9f);
    history->selectSlot(0);
    // A held 0.2 before the copy, so 0.7 here shows that its snapshot was replaced.
    EXPECT_FLOAT_EQ(value(0), 0.7f);
    EXPECT_FLOAT_EQ(value(1), 0.9f);

    history->selectSlot(7); // past the last slot means the last
    EXPECT_EQ(history->currentSlot, 1);
    history->selectSlot(-3);
    EXPECT_EQ(history->currentSlot, 0);
}

TEST_F(HistoryTest, ResetClearsStepsAndSnapshotsButKeepsTheSlotAndCanComeFromAnyThread)
{
    edit(0, 0.2f);
    tick(3);
    history->selectSlot(1);
    edit(0, 0.4f);
    tick(3);
    // Two steps with one undone leave both stacks filled, so the reset has something to clear in
    // each.
    history->undo();
    ASSERT_FALSE(history->undoStack.empty());
    ASSERT_FALSE(history->redoStack.empty());

    std::thread loader(
        [this]
        {
            params[2]->setValueNotifyingHost(0.0f);
            history->requestReset();
        });
    loader.join();
    EXPECT_FALSE(history->undoStack.empty()) << "the request waits for the timer";
    tick();
    EXPECT_TRUE(history->undoStack.empty());
    EXPECT_TRUE(history->redoStack.empty());
    EXPECT_TRUE(history->snapshots[0].empty());
    EXPECT_TRUE(history->snapshots[1].empty());
    EXPECT_EQ(history->currentSlot, 1);
    // The new baseline includes the 0 that the loader thread wrote to c, so that write can't turn
    // up later as an edit.
    EXPECT_EQ(history->current, history->capture());

    edit(1, 0.9f);
    history->reset(); // on the message thread the reset is immediate and drops the pending edit
    tick(5);
    EXPECT_TRUE(history->undoStack.empty());
}

TEST_F(HistoryTest, ApplyCoversTheCommonLengthAndNeverWritesNonNumbers)
{
    // One value for three parameters: a is written, the others keep theirs.
    history->apply({0.1f});
    EXPECT_FLOAT_EQ(value(0), 0.1f);
    EXPECT_FLOAT_EQ(value(1), 0.5f);

    // The two surplus values are ignored.
    history->apply({0.2f, 0.3f, 0.4f, 0.9f, 0.9f});
    EXPECT_FLOAT_EQ(value(2), 0.4f);

    // The NaN is skipped, so a keeps 0.2, and 2.0 is limited to 1.0.
    history->apply({std::numeric_limits<float>::quiet_NaN(), 0.6f, 2.0f});
    EXPECT_FLOAT_EQ(value(0), 0.2f);
    EXPECT_FLOAT_EQ(value(1), 0.6f);
    EXPECT_FLOAT_EQ(value(2), 1.0f);
    tick(5);
    EXPECT_EQ(undoSize(), 0u);
}

TEST_F(HistoryTest, ItsOwnTimerCommitsAQuietEdit)
{
    edit(0, 0.3f);
    // Waits at most 60 x 50 ms, three seconds, and stops as soon as the step is there.
    for (int i = 0; i < 60 && history->undoStack.empty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(undoSize(), 1u);
}

TEST_F(HistoryTest, AnOwnersTicksStandInForTheOwnTimerWhichTakesOverWhenTheyStop)
{
    auto& mm = *juce::MessageManager::getInstance();
    // An owner ticks every 100 ms: its third quiet tick commits, the own timer only watches.
    edit(0, 0.3f);
    for (int i = 0; i < 3; ++i)
    {
        // Checked before each owner tick, so the stack must still be empty after two of them; the
        // third makes the commit.
        EXPECT_EQ(undoSize(), 0u) << "tick " << i;
        history->ownerTick();
        mm.runDispatchLoopUntil(bv::PlintHistory::kTickMs);
    }
    EXPECT_EQ(undoSize(), 1u);
    EXPECT_EQ(history->getTimerInterval(), bv::PlintHistory::kWatchMs);

    // Watching, the own timer does no tick of its own: only the owner's commit the next edit.
    history->ownerTick();
    edit(0, 0.7f);
    // Three callbacks would commit this edit if the own timer were in charge, but the recent owner
    // tick keeps it watching.
    history->timerCallback();
    history->timerCallback();
    history->timerCallback();
    EXPECT_EQ(undoSize(), 1u);

    // The owner stops (its window closed): the own timer takes over within one watch.
    for (int i = 0; i < 30 && undoSize() < 2; ++i)
        mm.runDispatchLoopUntil(50);
    EXPECT_EQ(undoSize(), 2u);
    // Once it has taken over, the own timer is back at its ticking interval.
    EXPECT_EQ(history->getTimerInterval(), bv::PlintHistory::kTickMs);
}

// Counts what the host would see of the processor's parameters.
struct HostView : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        // A set keeps one entry per parameter, however many times its value is reported.
        changed.insert(index);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    std::set<int> changed;
    int gestures = 0;
};

TEST(HistoryInProcessor, UndoAndRedoReachTheHostAndTheProcessorLikeAnyEdit)
{
    HalvexAudioProcessor processor;
    auto& history = processor.history;
    // Five ticks, two more than a commit needs, give the processor's initial state time to settle.
    for (int i = 0; i < 5; ++i)
        history.timerCallback();
    EXPECT_TRUE(history.undoStack.empty()) << "the first designed sound is where undo starts";
    ASSERT_EQ(history.current.size(), static_cast<size_t>(hx::kNumParameters));

    // Captures cover all the parameters, so the later comparisons also catch values that the
    // design wrote and undo failed to restore.
    const auto before = history.capture();
    processor.setParameterPlain("type", 0.0f);
    processor.handleUpdateNowIfNeeded();       // the new sound type is designed...
    processor.setParameterPlain("tone", 0.1f); // ...and then tweaked, all in one burst
    for (int i = 0; i < 3; ++i)
        history.timerCallback();
    // No tick ran between the type change, the design and the tweak, so they form a single step.
    ASSERT_EQ(history.undoStack.size(), 1u);
    const auto after = history.capture();

    HostView host;
    // Listens during the undo alone, so nothing from the edits above is counted.
    processor.addListener(&host);
    history.undo();
    processor.removeListener(&host);

    EXPECT_EQ(history.capture(), before);
    EXPECT_FLOAT_EQ(processor.parameters.getRawParameterValue("type")->load(), 1.0f);
    const auto typeIndex = hx::parameterIds().indexOf("type");
    EXPECT_EQ(host.changed.count(typeIndex), 1u) << "the host hears the undo";
    // Both type and tone go back, which takes at least one gesture each.
    EXPECT_GE(host.gestures, 2);
    EXPECT_TRUE(processor.isUpdatePending()) << "a sound choice changed, so the processor reacts";

    history.redo();
    EXPECT_FLOAT_EQ(processor.parameters.getRawParameterValue("type")->load(), 0.0f);
    EXPECT_FLOAT_EQ(processor.parameters.getRawParameterValue("tone")->load(), 0.1f);
    EXPECT_EQ(history.capture(), after);

    // Undone for good, the processor designs for the restored sound type as after any edit.
    processor.handleUpdateNowIfNeeded();
    // The update left pending by the redo has just been run, so the next one comes from this undo
    // alone.
    history.undo();
    // Runs the pending design now instead of through the message loop; the marker must then show
    // the restored type, 1.
    processor.handleUpdateNowIfNeeded();
    EXPECT_EQ(processor.getGenerationMarkers().type, 1);
}
} // namespace
