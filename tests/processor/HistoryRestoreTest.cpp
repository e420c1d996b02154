// Undo, redo and the A/B switch put back exactly the values they stored, even when a stored state has
// another sound choice: the design update that follows must not redesign over the restored values, and
// the restore must not be committed again as a new step (which would empty the redo stack).

#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Settings = bv::PlintHistory::Settings;

// One sound choice and a second value for it, in plain units.
struct Choice
{
    const char* id;
    float other;
};
constexpr Choice kChoices[] = {{"type", 3.0f},      {"style", 4.0f}, {"energy", 0.9f},
                               {"character", 0.1f}, {"key", 2.0f},   {"scale", 1.0f}};

enum class Restore
{
    undo,
    redo,
    slot
};

struct HistoryRestore : ::testing::TestWithParam<std::tuple<Choice, Restore>>
{
    HistoryRestore()
    {
        // The test commits by hand, so no quiet tick splits or merges the steps.
        processor.history.stopTimer();
        processor.instanceLink.stopTimer();
        settle();
        processor.history.doReset();
    }

    // An edit as the editor makes it: one gesture on the message thread.
    void userSets(const char* id, float plain)
    {
        auto* param = processor.parameters.getParameter(id);
        param->beginChangeGesture();
        param->setValueNotifyingHost(param->convertTo0to1(plain));
        param->endChangeGesture();
    }

    // The design update the sound choices cause, as the message loop runs it.
    void settle() { processor.handleUpdateNowIfNeeded(); }

    Settings commitStep()
    {
        settle();
        processor.history.commit();
        return processor.history.capture();
    }

    // After a restore: the values are the stored ones, the update that follows keeps them, and nothing
    // new is committed.
    void expectRestored(const Settings& expected, const char* what)
    {
        SCOPED_TRACE(what);
        const auto undoDepth = processor.history.undoStack.size();
        const auto redoDepth = processor.history.redoStack.size();
        EXPECT_EQ(processor.history.capture(), expected);
        settle();
        EXPECT_EQ(processor.history.capture(), expected);
        processor.history.commit();
        EXPECT_EQ(processor.history.undoStack.size(), undoDepth);
        EXPECT_EQ(processor.history.redoStack.size(), redoDepth);
    }

    HalvexAudioProcessor processor;
};
} // namespace

TEST_P(HistoryRestore, PutsBackWhatWasStoredWithoutARedesign)
{
    const auto [choice, restore] = GetParam();

    // A tweak before the choice, the choice (with the redesign it brings), a tweak after it.
    userSets("tone", 0.3f);
    const auto before = commitStep();
    userSets(choice.id, choice.other);
    const auto chosen = commitStep();
    ASSERT_NE(chosen, before);
    userSets("space", 0.7f);
    userSets("tone", 0.9f);
    const auto after = commitStep();

    switch (restore)
    {
    case Restore::undo:
        processor.history.undo();
        expectRestored(chosen, "undo of the tweak after");
        processor.history.undo();
        expectRestored(before, "undo of the choice");
        EXPECT_EQ(processor.history.redoStack.size(), 2u);
        break;
    case Restore::redo:
        processor.history.undo();
        processor.history.undo();
        settle();
        processor.history.redo();
        expectRestored(chosen, "redo of the choice");
        processor.history.redo();
        expectRestored(after, "redo of the tweak after");
        EXPECT_TRUE(processor.history.redoStack.empty());
        break;
    case Restore::slot:
    {
        // A holds the sound before the choice; B the sound after it and a tweak of its own.
        processor.history.undo();
        processor.history.undo();
        settle();
        processor.history.selectSlot(1);
        processor.history.redo();
        processor.history.redo();
        settle();
        userSets("width", 0.2f);
        const auto inB = commitStep();
        processor.history.selectSlot(0);
        expectRestored(before, "switch to A");
        processor.history.selectSlot(1);
        expectRestored(inB, "switch back to B");
        break;
    }
    }

    // A user tweak after the restore is one more step of its own, undone to the restored state.
    const auto restored = processor.history.capture();
    userSets("drive", 0.6f);
    commitStep();
    processor.history.undo();
    expectRestored(restored, "undo of a tweak made after the restore");
}

namespace
{
std::string caseName(const ::testing::TestParamInfo<HistoryRestore::ParamType>& info)
{
    static const char* const kRestores[] = {"Undo", "Redo", "Slot"};
    return std::string(std::get<0>(info.param).id) + kRestores[static_cast<int>(std::get<1>(info.param))];
}
} // namespace

INSTANTIATE_TEST_SUITE_P(EveryChoice, HistoryRestore,
                         ::testing::Combine(::testing::ValuesIn(kChoices),
                                            ::testing::Values(Restore::undo, Restore::redo, Restore::slot)),
                         caseName);
