// The whole editor as a user first sees it, and with the advanced panel open, against golden images.

#include "editor/PixelTesting.h"
#include "editor/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class HalvexViewGolden : public nztest::PixelTest
{
};

// Tolerant enough for anti-aliasing differences between machines, strict enough that a moved control,
// a missing text or a wrong colour fails.
constexpr nztest::GoldenTolerance kEditorTolerance{6, 0.004};
} // namespace

TEST_F(HalvexViewGolden, TheDefaultDesignAtOneTimes)
{
    nztest::OpenEditor open;
    open.view().timerCallback();
    const auto image = nztest::paintComponent(*open.editor, 1.0f);
    ASSERT_EQ(image.getWidth(), 1080);
    EXPECT_TRUE(nztest::matchesGolden(image, "editor-default", kEditorTolerance));
}

TEST_F(HalvexViewGolden, WithTheAdvancedPanelOpen)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    auto* advanced = nztest::control<juce::Button>(view, "advancedButton");
    ASSERT_NE(advanced, nullptr);
    advanced->setToggleState(true, juce::dontSendNotification);
    view.advancedSwitched();
    view.timerCallback();
    EXPECT_TRUE(nztest::matchesGolden(nztest::paintComponent(*open.editor, 1.0f), "editor-advanced",
                                      kEditorTolerance));
}
