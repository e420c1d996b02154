/*
 * Drives the history bar against a real history over a one-parameter processor and checks its
 * texts, layout, enabled states and painted colours. An edit goes into the parameter, the
 * history's timer callback turns it into an undo step, and the bar then has to be refreshed before
 * its buttons show the change. Both timers are stepped by hand, so the results don't hang on real
 * time; only simulated clicks need the message loop. The painted checks look at single pixels
 * first, then compare whole images with goldens.
 */
#include "editor/PixelTesting.h"

#include "HardwarePalette.h"
#include "PlintHistoryBar.h"
#include "toolkit/ToyProcessor.h"

using namespace nztest;

namespace
{
class HistoryBarTest : public PixelTest
{
protected:
    HistoryBarTest()
    {
        // The range is 0 to 1, so the normalised value handed to setValueNotifyingHost equals the
        // plain value param->get() returns.
        param = processor.add<juce::AudioParameterFloat>(juce::ParameterID{"a", 1}, "a",
                                                         juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f);
        history = std::make_unique<bv::PlintHistory>(processor);
        bar = std::make_unique<bv::PlintHistoryBar>(*history);
        bar->setSize(214, 24);
    }

    // Makes one edit and runs the history's timer callback three times by hand, after which the
    // edit counts as an undo step. The bar isn't told, so a test must still call its timerCallback
    // or refresh.
    void editAndSettle(float value)
    {
        param->setValueNotifyingHost(value);
        for (int i = 0; i < 3; ++i)
            history->timerCallback();
    }

    // Left-to-right order, which the x and w lists of the layout test index into. C and D are left
    // out because they are hidden with two snapshots.
    std::vector<juce::TextButton*> placed()
    {
        return {&bar->undoButton, &bar->redoButton, &bar->slotA, &bar->slotB, &bar->copyButton};
    }

    // Members are destroyed in reverse order, so the bar goes before the history it was built on,
    // and the history before the processor.
    ToyProcessor processor;
    juce::AudioParameterFloat* param = nullptr;
    std::unique_ptr<bv::PlintHistory> history;
    std::unique_ptr<bv::PlintHistoryBar> bar;
};
} // namespace

TEST_F(HistoryBarTest, ButtonsTextsAndVisibility)
{
    EXPECT_EQ(bar->undoButton.getButtonText(), "UNDO");
    EXPECT_EQ(bar->redoButton.getButtonText(), "REDO");
    EXPECT_EQ(bar->slotA.getButtonText(), "A");
    EXPECT_EQ(bar->slotB.getButtonText(), "B");
    EXPECT_EQ(bar->copyButton.getButtonText(), "A>B");
    EXPECT_EQ(bar->undoButton.getTooltip(), "Undo the last change (Cmd/Ctrl+Z)");
    EXPECT_EQ(bar->copyButton.getTooltip(), "Copy the settings you hear now into the other slot");
    // Two snapshots: C and D hidden, the copy button shown.
    EXPECT_FALSE(bar->slotC.isVisible());
    EXPECT_FALSE(bar->slotD.isVisible());
    EXPECT_TRUE(bar->copyButton.isVisible());
    for (auto* b : placed())
    {
        EXPECT_TRUE(b->isVisible());
        // Compares addresses: each button must use the bar's own look object, not merely one of
        // the same type.
        EXPECT_EQ(&b->getLookAndFeel(), &bar->look);
        EXPECT_TRUE(b->getHelpText().isNotEmpty()) << b->getButtonText();
    }
}

TEST_F(HistoryBarTest, LayoutAtItsDesignWidthAndNarrower)
{
    struct Case
    {
        int width;
        std::vector<int> x, w;
        int divider;
    };
    // At 214 the last button ends at 166 + 45 = 211, leaving the same 3-pixel margin as on the
    // left. At 150 the factor is 150/214, about 0.70, so 46 becomes 32 and 26 becomes 18, and the
    // copy button again ends 3 short, at 118 + 29 = 147.
    const Case cases[] = {
        {214, {3, 51, 108, 136, 166}, {46, 46, 26, 26, 45}, 102},
        // Narrower: every fixed width shrinks in proportion (rounded), the copy button takes what is left.
        {150, {3, 37, 77, 97, 118}, {32, 32, 18, 18, 29}, 73},
        // So narrow that the last pieces get nothing, never a negative width.
        {20, {3, 9, 14, 17, 17}, {4, 4, 2, 0, 0}, 13},
        {0, {3, 3, 3, 3, 3}, {0, 0, 0, 0, 0}, 3},
    };
    for (const auto& c : cases)
    {
        bar->setSize(c.width, 24);
        const auto buttons = placed();
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            EXPECT_EQ(buttons[i]->getX(), c.x[i]) << c.width << " button " << i;
            EXPECT_EQ(buttons[i]->getWidth(), c.w[i]) << c.width << " button " << i;
            EXPECT_EQ(buttons[i]->getY(), 3);
            EXPECT_EQ(buttons[i]->getHeight(), 18);
        }
        EXPECT_EQ(bar->dividerX, c.divider) << c.width;
    }
}

TEST_F(HistoryBarTest, RefreshFollowsTheHistory)
{
    EXPECT_FALSE(bar->undoButton.isEnabled());
    EXPECT_FALSE(bar->redoButton.isEnabled());
    EXPECT_TRUE(bar->slotA.getToggleState());
    EXPECT_FALSE(bar->slotB.getToggleState());

    editAndSettle(0.9f);
    bar->timerCallback();
    EXPECT_TRUE(bar->undoButton.isEnabled());
    bar->undoButton.triggerClick();
    // triggerClick only posts a message, so the click takes effect once the dispatch loop has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FLOAT_EQ(param->get(), 0.5f);
    EXPECT_FALSE(bar->undoButton.isEnabled());
    EXPECT_TRUE(bar->redoButton.isEnabled());

    bar->slotB.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    // Slots count from 0, so 1 is B. The copy button's text turns round with it, as the current
    // slot is the source.
    EXPECT_EQ(history->currentSlot, 1);
    EXPECT_TRUE(bar->slotB.getToggleState());
    EXPECT_FALSE(bar->slotA.getToggleState());
    EXPECT_EQ(bar->copyButton.getButtonText(), "B>A");
}

TEST_F(HistoryBarTest, LookColoursAndGoldens)
{
    // Both stacks empty: UNDO and REDO drawn with dimmed text on the plain panel.
    const auto empty = paintComponent(*bar, 1.0f);
    // x 5 lies inside UNDO, which spans 3 to 49.
    EXPECT_TRUE(coloursNear(pixelAt(empty, 5.0f, 12.0f), bv::ui::C::panel, 2));
    // The divider between the two groups.
    EXPECT_TRUE(coloursNear(pixelAt(empty, 102.0f, 12.0f), bv::ui::C::chromeLo, 2));
    // A is on: orange.
    EXPECT_TRUE(coloursNear(pixelAt(empty, 112.0f, 6.0f), bv::ui::C::orange, 2));
    EXPECT_TRUE(matchesGolden(empty, "history-bar-empty"));
    EXPECT_TRUE(matchesGolden(paintComponent(*bar, 2.0f), "history-bar-empty@2x"));

    editAndSettle(0.9f);
    // Selects the slot on the history itself, not through a click, so the bar has to be refreshed
    // before painting.
    history->selectSlot(1);
    bar->refresh();
    const auto onB = paintComponent(*bar, 1.0f);
    EXPECT_TRUE(coloursNear(pixelAt(onB, 140.0f, 6.0f), bv::ui::C::orange, 2));
    EXPECT_TRUE(coloursNear(pixelAt(onB, 112.0f, 6.0f), bv::ui::C::panel, 2));
    EXPECT_TRUE(matchesGolden(onB, "history-bar-slot-b"));
}

TEST_F(HistoryBarTest, LookPicksItsFillFromTheButtonState)
{
    struct Case
    {
        bool toggled, highlighted, down;
        juce::Colour fill;
    };
    // Toggled wins over pressed, and pressed over highlighted. The red passed in below as the
    // background colour matches none of these fills, so a look that used it would fail every case.
    const Case cases[] = {{true, true, true, bv::ui::C::orange},
                          {false, true, true, bv::ui::C::panelHi.brighter(0.2f)},
                          {false, true, false, bv::ui::C::panelHi},
                          {false, false, false, bv::ui::C::panel}};
    for (const auto& c : cases)
    {
        juce::TextButton button("X");
        button.setSize(30, 20);
        button.setToggleState(c.toggled, juce::dontSendNotification);
        const auto image = paintDrawing(
            30, 20, 1.0f,
            [&](juce::Graphics& g)
            { bar->look.drawButtonBackground(g, button, juce::Colours::red, c.highlighted, c.down); });
        EXPECT_TRUE(coloursNear(pixelAt(image, 15.0f, 10.0f), c.fill, 1));
    }
}
