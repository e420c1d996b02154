// The editor shell: opened at the stored scale, resized at the design's aspect, the view scaled as a
// whole, the last scale stored back.

#include "editor/ViewTestSupport.h"

#include <gtest/gtest.h>

using nztest::findById;

TEST(HalvexEditor, OpensAtTheStoredScaleWithinItsLimits)
{
    struct Case
    {
        float stored;
        int w, h;
    };
    for (const auto& c : {Case{0.5f, 810, 562}, Case{3.0f, 2160, 1500}, Case{1.0f, 1080, 750},
                          Case{0.75f, 810, 562}, Case{1.5f, 1620, 1125}, Case{2.0f, 2160, 1500}})
    {
        HalvexAudioProcessor processor;
        processor.uiScale = c.stored;
        HalvexEditor editor(processor);
        EXPECT_EQ(editor.getWidth(), c.w) << c.stored;
        EXPECT_EQ(editor.getHeight(), c.h) << c.stored;
        // The view never sees another size; only its transform changes.
        EXPECT_EQ(editor.getView().getBounds(), juce::Rectangle<int>(0, 0, 1080, 750)) << c.stored;
        // Opening changes nothing that the session stores.
        EXPECT_EQ(processor.uiScale, c.stored) << c.stored;
    }
}

TEST(HalvexEditor, ResizingKeepsTheAspectScalesTheViewAndStoresTheScale)
{
    nztest::OpenEditor open;
    auto& editor = *open.editor;
    ASSERT_TRUE(editor.isResizable());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 810);
    EXPECT_EQ(constrainer->getMinimumHeight(), 562);
    EXPECT_EQ(constrainer->getMaximumWidth(), 2160);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1500);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1.44);

    // The user drags the right edge out to 1620 pixels.
    juce::Rectangle<int> bounds(0, 0, 1620, 750);
    constrainer->checkBounds(bounds, editor.getBounds(), {0, 0, 4000, 4000}, false, false, false, true);
    EXPECT_EQ(bounds.getWidth(), 1620);
    EXPECT_EQ(bounds.getHeight(), 1125);
    editor.setSize(bounds.getWidth(), bounds.getHeight());
    EXPECT_FLOAT_EQ(open.processor.uiScale, 1.5f);

    auto& view = open.view();
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 1080, 750));
    EXPECT_EQ(view.getTransform(), juce::AffineTransform::scale(1.5f));

    // A click at the scaled position of a control lands on that control, anywhere on it.
    editor.setVisible(true); // as the host shows it
    for (const auto* id : {"generateButton", "memoryButton3", "advancedButton", "keyBox"})
    {
        auto* target = findById(view, id);
        ASSERT_NE(target, nullptr);
        const auto designRect = target->getBounds().toFloat();
        for (const auto& at :
             {designRect.getCentre(), designRect.getTopLeft() + juce::Point<float>(1.0f, 1.0f),
              designRect.getBottomRight() - juce::Point<float>(1.0f, 1.0f)})
        {
            const auto onScreen = (at * 1.5f).roundToInt();
            auto* hit = editor.getComponentAt(onScreen);
            EXPECT_TRUE(hit == target || target->isParentOf(hit))
                << id << " hit " << (hit == nullptr ? juce::String("nothing") : hit->getComponentID());
        }
        EXPECT_EQ(editor.getLocalArea(&view, designRect), designRect * 1.5f) << id;
    }
    // Just outside the scaled control (in the gap to its neighbour) is not on it.
    auto* generate = findById(view, "generateButton");
    const auto below =
        juce::Point<float>(generate->getBounds().getCentreX(), generate->getBottom() + 2.0f) * 1.5f;
    EXPECT_NE(editor.getComponentAt(below.roundToInt()), generate);
}

TEST(HalvexEditor, ClosingAndReopeningShowsTheSameSessionState)
{
    HalvexAudioProcessor processor;
    juce::MemoryBlock before, after;
    {
        HalvexEditor editor(processor);
        editor.getView().timerCallback();
    }
    processor.getStateInformation(before);
    {
        HalvexEditor editor(processor);
        editor.getView().timerCallback();
    }
    processor.getStateInformation(after);
    EXPECT_EQ(before, after);
}
