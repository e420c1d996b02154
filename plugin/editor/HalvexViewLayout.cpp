/*
 * Places the main view's controls in fixed design pixels. resized() cuts full-width bands off the
 * top of one shrinking rectangle, splits the middle one into two columns, then sets bounds from
 * those bands or from absolute numbers. It also stores the areas where paint() draws the header
 * and titles, so both work from one geometry. Window scaling plays no part: HalvexEditor keeps the
 * view at its design size and applies a transform.
 */
#include "HalvexView.h"

// The fixed layout of the 1080 x 750 design: bands from the top, two columns for steps 2 and 3.

namespace
{
// Bands from the top of the inner area (18 in at the sides, 14 at the top).
constexpr int kSide = 18, kTop = 14;
// With the top margin the bands and gaps add up to 732, which leaves 18 of the 750 pixels below
// the bottom row.
constexpr int kHeader = 40, kHeaderGap = 8, kStepTitle = 24, kSlotRow = 108, kSlotGap = 12;
constexpr int kMainArea = 410, kMainGap = 10, kPlayTitleGap = 4, kBottomRow = 54;
constexpr int kLeftColumn = 310, kColumnGap = 16;

// Shrinks the caller's rectangle as well as returning the strip, so the order of the calls is the
// order of the bands down the view.
juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop(height);
}
} // namespace

void HalvexView::resized()
{
    auto area = getLocalBounds().withTrimmedLeft(kSide).withTrimmedRight(kSide).withTrimmedTop(kTop);
    headerArea = takeTop(area, kHeader);
    area.removeFromTop(kHeaderGap);
    samplesStepArea = takeTop(area, kStepTitle);
    const auto slotRow = takeTop(area, kSlotRow);
    area.removeFromTop(kSlotGap);
    auto titles = takeTop(area, kStepTitle);
    auto main = takeTop(area, kMainArea);
    area.removeFromTop(kMainGap);
    playStepArea = takeTop(area, kStepTitle);
    area.removeFromTop(kPlayTitleGap);
    const auto bottom = takeTop(area, kBottomRow);

    // Titles and main band are cut at the same widths, so each title starts over its column: x 18
    // to 328 and 344 to 1062.
    soundStepArea = titles.removeFromLeft(kLeftColumn);
    titles.removeFromLeft(kColumnGap);
    blendStepArea = titles;
    const auto left = main.removeFromLeft(kLeftColumn);
    main.removeFromLeft(kColumnGap);
    const auto right = main;

    // Header row.
    tempoSlider.setBounds(484, headerArea.getY() + 5, 110, 30);
    // Slider and label share one place because timerCallback() shows just one of them, depending
    // on host sync.
    tempoLabel.setBounds(tempoSlider.getBounds());
    syncToggle.setBounds(602, 19, 76, 30);
    keyBox.setBounds(730, 19, 64, 30);
    scaleBox.setBounds(800, 19, 128, 30);
    snapToggle.setBounds(938, 19, 124, 30);

    // Step 1.
    sliceButton.setBounds(628, samplesStepArea.getY() - 1, 124, 26);
    linkToggle.setBounds(762, samplesStepArea.getY() - 2, 76, 28);
    historyBar.setBounds(848, samplesStepArea.getY(), 214, 24);
    // A pitch of 264 is 252 plus a 12 gap; four slots end at 3 * 264 + 252 = 1044, the full inner
    // width.
    for (size_t i = 0; i < slotViews.size(); ++i)
        slotViews[i]->setBounds(slotRow.getX() + 264 * static_cast<int>(i), slotRow.getY(), 252, kSlotRow);

    // Step 2: the left column.
    const int x0 = left.getX(), y0 = left.getY();
    styleBox.setBounds(x0, y0, 192, 34);
    surpriseButton.setBounds(x0 + 198, y0, 112, 34);
    // The index is the type number timerCallback() compares with p.type. Types 0 to 7 fill two
    // rows of four; 8 to 12 form a narrower row of five.
    for (int i = 0; i < 8; ++i)
        typeButtons[static_cast<size_t>(i)].setBounds(x0 + 78 * (i % 4), y0 + 40 + 39 * (i / 4), 73, 34);
    for (int i = 8; i < 13; ++i)
        typeButtons[static_cast<size_t>(i)].setBounds(x0 + 63 * (i - 8), y0 + 122, 58, 34);
    energyKnob->setBounds(x0 + 6, y0 + 160, 143, 108);
    characterKnob->setBounds(x0 + 161, y0 + 160, 143, 108);
    generateButton.setBounds(x0, y0 + 276, kLeftColumn, 52);
    prevButton.setBounds(x0, y0 + 334, 44, 30);
    mutateButton.setBounds(x0 + 50, y0 + 334, 210, 30);
    nextButton.setBounds(x0 + 266, y0 + 334, 44, 30);
    soundLabel.setBounds(x0, y0 + 364, kLeftColumn, 24);

    // Step 3: pad, wave display and knobs; the advanced panel covers all three.
    blendPad.setBounds(right.getX(), right.getY(), 330, kMainArea);
    waveDisplay.setBounds(right.getX() + 346, right.getY(), 372, 88);
    for (size_t i = 0; i < mainKnobs.size(); ++i)
    {
        const int k = static_cast<int>(i);
        // Absolute view coordinates: 330 is the main band's top, 230, plus the 88 high wave
        // display and a 12 gap. Changing a band above means changing this number too.
        mainKnobs[i]->setBounds(692 + 74 * (k % 5), 330 + 157 * (k / 5), 70, 149);
    }
    advancedPanel.setBounds(right);
    layoutAdvancedPanel();

    // Step 4.
    patternsArea = {742, playStepArea.getY(), 90, kStepTitle};
    for (size_t i = 0; i < memoryButtons.size(); ++i)
        memoryButtons[i].setBounds(836 + 34 * static_cast<int>(i), playStepArea.getY(), 30, 24);
    chainToggle.setBounds(978, playStepArea.getY() - 1, 84, 26);
    previewButton.setBounds(bottom.getX(), bottom.getY(), 150, kBottomRow);
    loopTile.setBounds(180, bottom.getY(), 210, kBottomRow);
    oneShotTile.setBounds(402, bottom.getY(), 210, kBottomRow);
    statusLabel.setBounds(624, bottom.getY(), 306, kBottomRow);
    advancedButton.setBounds(942, bottom.getY(), 120, kBottomRow);
}

void HalvexView::layoutAdvancedPanel()
{
    for (size_t i = 0; i < advancedKnobs.size(); ++i)
    {
        const int k = static_cast<int>(i);
        // Seven per row, sized for the 718 x 410 panel: the seventh ends at 16 + 98 * 6 + 94 =
        // 698, and a second row ends at 359, above the boxes.
        advancedKnobs[i]->setBounds(16 + 98 * (k % 7), 41 + 164 * (k / 7), 94, 154);
    }
    rateLabel.setBounds(14, 364, 100, 36);
    rateBox.setBounds(122, 367, 120, 30);
    fusionLabel.setBounds(272, 364, 100, 36);
    fusionBox.setBounds(380, 367, 120, 30);
}
