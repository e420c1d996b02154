// The main view's fixed layout at 1080 x 750 and every text and tooltip it shows, as tables.

#include "Styles.h"
#include "ViewRules.h"
#include "ViewTables.h"
#include "editor/ViewTestSupport.h"

#include <gtest/gtest.h>

using nztest::control;
using nztest::findById;

namespace
{
// One row of a layout table: a component ID and the bounds expected for it. The four numbers are
// in the coordinates of the component's direct parent, because that is what getBounds returns, so
// a row moves to another table when its control gets another parent.
struct Place
{
    const char* id;
    int x, y, w, h;
};

// Looks up each row's component under root and compares its bounds. Since this is a plain
// function, a failed ASSERT leaves only this function: the rows after a missing ID go unchecked,
// but the calling test runs on. Callers therefore still have to check pointers of their own.
void expectPlaces(juce::Component& root, std::initializer_list<Place> places)
{
    for (const auto& p : places)
    {
        auto* c = findById(root, p.id);
        ASSERT_NE(c, nullptr) << p.id;
        // EXPECT rather than ASSERT, so one run reports every misplaced control; the streamed ID
        // tells which row failed.
        EXPECT_EQ(c->getBounds(), juce::Rectangle<int>(p.x, p.y, p.w, p.h)) << p.id;
    }
}
} // namespace

// Checks positions in two passes, first the view's controls and then those inside the advanced
// panel. The knob grids are sampled at their corners: main knobs step by 74 across five columns
// (692 + 4 * 74 = 988), with rows at 330 and 487.
TEST(HalvexViewLayout, EveryControlSitsWhereTheDesignPutsIt)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    // Every number in the table below assumes this size, so a different one stops the test here
    // instead of failing row after row.
    ASSERT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 1080, 750));
    expectPlaces(view, {
                           {"tempoSlider", 484, 19, 110, 30},     {"tempoLabel", 484, 19, 110, 30},
                           {"syncToggle", 602, 19, 76, 30},       {"keyBox", 730, 19, 64, 30},
                           {"scaleBox", 800, 19, 128, 30},        {"snapToggle", 938, 19, 124, 30},
                           {"sliceButton", 628, 61, 124, 26},     {"linkToggle", 762, 60, 76, 28},
                           {"historyBar", 848, 62, 214, 24},      {"slotView0", 18, 86, 252, 108},
                           {"slotView1", 282, 86, 252, 108},      {"slotView2", 546, 86, 252, 108},
                           {"slotView3", 810, 86, 252, 108},      {"styleBox", 18, 230, 192, 34},
                           {"surpriseButton", 216, 230, 112, 34}, {"typeButton0", 18, 270, 73, 34},
                           {"typeButton1", 96, 270, 73, 34},      {"typeButton2", 174, 270, 73, 34},
                           {"typeButton3", 252, 270, 73, 34},     {"typeButton4", 18, 309, 73, 34},
                           {"typeButton5", 96, 309, 73, 34},      {"typeButton6", 174, 309, 73, 34},
                           {"typeButton7", 252, 309, 73, 34},     {"typeButton8", 18, 352, 58, 34},
                           {"typeButton9", 81, 352, 58, 34},      {"typeButton10", 144, 352, 58, 34},
                           {"typeButton11", 207, 352, 58, 34},    {"typeButton12", 270, 352, 58, 34},
                           {"energyKnob", 24, 390, 143, 108},     {"characterKnob", 179, 390, 143, 108},
                           {"generateButton", 18, 506, 310, 52},  {"prevButton", 18, 564, 44, 30},
                           {"mutateButton", 68, 564, 210, 30},    {"nextButton", 284, 564, 44, 30},
                           {"soundLabel", 18, 594, 310, 24},      {"blendPad", 344, 230, 330, 410},
                           {"waveDisplay", 690, 230, 372, 88},    {"mainKnob0", 692, 330, 70, 149},
                           {"mainKnob1", 766, 330, 70, 149},      {"mainKnob4", 988, 330, 70, 149},
                           {"mainKnob5", 692, 487, 70, 149},      {"mainKnob9", 988, 487, 70, 149},
                           {"advancedPanel", 344, 230, 718, 410}, {"memoryButton0", 836, 650, 30, 24},
                           {"memoryButton1", 870, 650, 30, 24},   {"memoryButton2", 904, 650, 30, 24},
                           {"memoryButton3", 938, 650, 30, 24},   {"chainToggle", 978, 649, 84, 26},
                           {"previewButton", 18, 678, 150, 54},   {"loopTile", 180, 678, 210, 54},
                           {"oneShotTile", 402, 678, 210, 54},    {"statusLabel", 624, 678, 306, 54},
                           {"advancedButton", 942, 678, 120, 54},
                       });

    // Inside the advanced panel, in the panel's own coordinates.
    auto* panel = findById(view, "advancedPanel");
    // Needed even though advancedPanel has a row above: a failure inside expectPlaces does not end
    // this test, and the panel is dereferenced next.
    ASSERT_NE(panel, nullptr);
    // Fourteen knobs in two rows of seven, 98 apart: knob 6 starts at 16 + 6 * 98 = 604, and knob
    // 7 is back at 16, one row (164) lower. Only the row ends are listed, so a change of spacing
    // shows at knobs 6 and 13.
    expectPlaces(*panel, {
                             {"advancedKnob0", 16, 41, 94, 154},
                             {"advancedKnob6", 604, 41, 94, 154},
                             {"advancedKnob7", 16, 205, 94, 154},
                             {"advancedKnob13", 604, 205, 94, 154},
                             {"rateLabel", 14, 364, 100, 36},
                             {"rateBox", 122, 367, 120, 30},
                             {"fusionLabel", 272, 364, 100, 36},
                             {"fusionBox", 380, 367, 120, 30},
                         });
    // Panel coordinates mean something only for the panel's direct children. This covers all
    // fourteen knobs, including those without a row above.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(findById(*panel, "advancedKnob" + juce::String(i))->getParentComponent(), panel) << i;
}

// Follows the panel through closed, open and closed again. The stacking and hit checks have to run
// while it is open, because JUCE leaves hidden components out of hit testing.
TEST(HalvexViewLayout, TheAdvancedPanelStartsHiddenAndCoversStepThreeWhenShown)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    auto* panel = findById(view, "advancedPanel");
    auto* advanced = control<juce::Button>(view, "advancedButton");
    ASSERT_TRUE(panel != nullptr && advanced != nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(advanced->getToggleState());

    // dontSendNotification keeps the button's listeners from running, so the test calls
    // advancedSwitched itself, once the new toggle state is in place.
    advanced->setToggleState(true, juce::dontSendNotification);
    view.advancedSwitched();
    EXPECT_TRUE(panel->isVisible());
    // The panel lies above the pad, the wave display and the main knobs; the step-3 title stays visible
    // because it is painted above the panel's top edge.
    for (const auto* id : {"blendPad", "waveDisplay", "mainKnob0", "mainKnob9"})
    {
        auto* c = findById(view, id);
        // JUCE paints children in index order, so the higher index is the one in front.
        EXPECT_GT(view.getIndexOfChildComponent(panel), view.getIndexOfChildComponent(c)) << id;
        // Full containment, so no edge of a covered control sticks out. With the layout above,
        // mainKnob9 ends at 988 + 70 = 1058 and 487 + 149 = 636, just inside the panel's 1062 and
        // 640.
        EXPECT_TRUE(panel->getBounds().contains(c->getBounds())) << id;
        // Index order alone does not prove that clicks land on the panel, so this asks the view
        // what lies at the control's centre. getComponentAt returns the deepest component there,
        // which may be the panel or something inside it; both count as covered.
        auto* hit = view.getComponentAt(c->getBounds().getCentre());
        EXPECT_TRUE(hit == panel || panel->isParentOf(hit)) << id;
    }
    advanced->setToggleState(false, juce::dontSendNotification);
    view.advancedSwitched();
    EXPECT_FALSE(panel->isVisible());
}

// Buttons, labels and boxes share one table and are told apart by casts. Knobs have a second one,
// since their caption, tooltip and colour are read from their label and slider members.
TEST(HalvexViewTexts, EveryControlShowsItsTextAndTooltip)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    struct Text
    {
        const char* id;
        const char* text; // button text or label text; null when it has none to check
        // An empty string is a real expectation, unlike a null text: the control must have no
        // tooltip. For linkToggle this holds only on a fresh view, as the tick test sees its
        // tooltip arrive with the fifteenth tick, so run no ticks before this table is checked.
        juce::String tooltip;
    };
    const Text texts[] = {
        {"tempoSlider", nullptr, ui::strings::tempoTip},
        {"tempoLabel", nullptr, ui::strings::tempoLabelTip},
        {"syncToggle", "Sync", "Follow Ableton's tempo automatically"},
        {"snapToggle", "Snap to key",
         "When on, any MIDI note you play is moved to the nearest note in the key - no wrong notes!"},
        {"linkToggle", "Link", ""},
        {"keyBox", nullptr,
         "Key: notes you play get snapped into this key, and the preview/loop is written in it"},
        {"scaleBox", nullptr, "Scale for the key. Chromatic = no snapping"},
        {"sliceButton", "Slice a loop...",
         "Pick one drum loop or groove: Nimbel Zentrel cuts it into four parts at its hits and puts one in "
         "each "
         "slot."},
        {"styleBox", nullptr,
         "STYLE: pick a genre or mood. Every GENERATE then makes a new variation in that style."},
        {"surpriseButton", "Surprise Me", "Pick a random style and make a new sound in it"},
        {"typeButton0", "Bass", "Bass: low, punchy, mono-ish with a sub"},
        {"typeButton6", "Texture", "Texture: evolving atmosphere made mostly from your raw samples"},
        {"typeButton8", "Kick",
         "Kick: pitch-dropping kick tuned to your key, with a click cut from your samples"},
        {"typeButton12", "Tops", "Tops: shaker / ride / top-loop grooves made from your samples"},
        {"generateButton", "GENERATE", "Make a brand-new sound from your 4 samples"},
        {"mutateButton", "Mutate", "Small random tweaks to the current sound"},
        {"prevButton", "<", "Previous generated sound"},
        {"nextButton", ">", "Next generated sound"},
        {"rateBox", nullptr, "Speed of the Motion (synced to tempo)"},
        {"fusionBox", nullptr,
         "How the samples' harmonics are combined: Blend = smooth mix, Multiply = only shared tones, Max = "
         "loudest "
         "of each"},
        {"rateLabel", "Motion Rate", ""},
        {"fusionLabel", "Fusion Mode", ""},
        {"previewButton", "Play Preview",
         "Hear the sound play a loop in your key and tempo (no MIDI needed)"},
        {"advancedButton", "Advanced", "Show/hide every detailed control"},
        {"memoryButton0", "A",
         "Pattern memory A: click to store the pattern you hear now. Shift-click to empty it. Turn on Chain "
         "to "
         "play the stored patterns one after another."},
        {"memoryButton3", "D",
         "Pattern memory D: click to store the pattern you hear now. Shift-click to empty it. Turn on Chain "
         "to "
         "play the stored patterns one after another."},
        {"chainToggle", "Chain",
         "Song mode: play the stored patterns A > B > C > D in a row (4 bars each). Preview, MIDI out and "
         "Drag "
         "Loop all use the chain."},
        {"statusLabel",
         "Drop samples, pick a type, hit GENERATE - then play MIDI or drag the loop into Ableton.", ""},
    };
    for (const auto& t : texts)
    {
        auto* c = findById(view, t.id);
        ASSERT_NE(c, nullptr) << t.id;
        // A cast across to a second base class: juce::Component itself has no tooltip, but
        // buttons, labels, sliders and combo boxes also derive from SettableTooltipClient.
        if (auto* tip = dynamic_cast<juce::SettableTooltipClient*>(c))
        {
            EXPECT_EQ(tip->getTooltip(), t.tooltip) << t.id;
        }
        if (t.text == nullptr)
            continue;
        if (auto* b = dynamic_cast<juce::Button*>(c))
        {
            EXPECT_EQ(b->getButtonText(), t.text) << t.id;
        }
        else if (auto* l = dynamic_cast<juce::Label*>(c))
        {
            EXPECT_EQ(l->getText(), t.text) << t.id;
        }
        else
        {
            // A row that names a text for some other kind of control fails instead of passing
            // unchecked. That is why sliders and combo boxes have null in their rows.
            ADD_FAILURE() << t.id << " shows no text";
        }
    }
    // Knobs: caption, tooltip, arc colour.
    struct KnobText
    {
        const char* id;
        const char* caption;
        const char* tooltip;
        // Alpha first, then red, green and blue, as getARGB returns it: 0xFFE0560A is opaque with
        // red E0, green 56 and blue 0A.
        juce::uint32 colour;
    };
    const KnobText knobs[] = {
        {"energyKnob", "ENERGY",
         "Energy: low = soft, slow & spacious.  High = punchy, driven, fast movement & rhythmic gating.",
         0xFFE0560A},
        {"characterKnob", "DARK / BRIGHT", "Character: how dark or bright the sound is", 0xFFFFA64D},
        {"mainKnob1", "TEXTURE",
         "Mix in grains of your raw samples (0 = pure synth, 100% = pure sample texture)", 0xFFFFA64D},
        {"mainKnob8", "SCAN", "Which moment of your samples to use (start <-> end)", 0xFFFFA64D},
        {"mainKnob9", "VOLUME", "Output volume", 0xFFF1F2F4},
        {"advancedKnob4", "Filter Env", "How much the filter opens on each note (drums: pitch-drop depth)",
         0xFFE0560A},
        {"advancedKnob13", "Octave", "Shift everything up/down in octaves", 0xFFF1F2F4},
    };
    for (const auto& k : knobs)
    {
        auto* knob = control<ui::Knob>(view, k.id);
        ASSERT_NE(knob, nullptr) << k.id;
        EXPECT_EQ(knob->label.getText(), k.caption) << k.id;
        EXPECT_EQ(knob->slider.getTooltip(), k.tooltip) << k.id;
        EXPECT_EQ(knob->slider.findColour(juce::Slider::rotarySliderFillColourId).getARGB(), k.colour)
            << k.id;
    }
    EXPECT_TRUE(control<ui::Knob>(view, "energyKnob")->large);
    EXPECT_FALSE(control<ui::Knob>(view, "mainKnob0")->large);
    EXPECT_EQ(control<ui::DragTile>(view, "loopTile")->title, "Drag Loop");
    EXPECT_EQ(control<ui::DragTile>(view, "oneShotTile")->subtitle, "single note to chop/sample");
    EXPECT_EQ(control<juce::SettableTooltipClient>(view, "blendPad")->getTooltip(),
              "BLEND: drag the dot towards the samples you want more of. Double-click to centre.");
    EXPECT_EQ(control<juce::SettableTooltipClient>(view, "waveDisplay")->getTooltip(),
              "The fused wave your 4 samples make right now (moves with Blend, Scan and Motion).");

    // getItemText takes a zero-based index, not an item ID. A in tenth place is what a list rising
    // in semitones from C gives.
    EXPECT_EQ(control<juce::ComboBox>(view, "keyBox")->getItemText(9), "A");
    EXPECT_EQ(control<juce::ComboBox>(view, "rateBox")->getNumItems(), 9);
    EXPECT_EQ(control<juce::ComboBox>(view, "fusionBox")->getNumItems(), 3);
}

// Fills a bare combo box, with no editor, and compares it with hx::styles() twice: as numbered
// items, then as the headings between them.
TEST(HalvexViewTexts, TheStyleMenuListsFreeFirstThenEachGroupUnderItsHeading)
{
    juce::ComboBox box;
    ui::fillStyleMenu(box, hx::styles());
    const auto n = static_cast<int>(hx::styles().size());
    // getNumItems leaves out headings and separators, so it must equal the number of styles. The
    // loop below relies on that count.
    ASSERT_EQ(box.getNumItems(), n);
    // IDs run one ahead of the index because JUCE keeps 0 for "nothing selected".
    EXPECT_EQ(box.getItemId(0), 1);
    EXPECT_EQ(box.getItemText(0), "Free (no style)");
    for (int i = 1; i < n; ++i)
        EXPECT_EQ(box.getItemId(i), i + 1);

    // Walk the menu itself: no heading above "Free", one heading each time the group changes.
    juce::StringArray headings;
    bool seenItem = false, headingBeforeFree = false;
    for (juce::PopupMenu::MenuItemIterator it(*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
        {
            headings.add(item.text);
            // Stays true once set, so a single heading met before the first real item is enough to
            // fail.
            headingBeforeFree = headingBeforeFree || !seenItem;
        }
        else if (item.itemID != 0)
            seenItem = true;
    }
    EXPECT_FALSE(headingBeforeFree);
    juce::StringArray groups;
    juce::String last;
    // Builds the expected headings from the order of the styles: one for each change of group.
    // Groups "", "X", "X", "Y" give X, Y, as the empty group adds none. A group that came back
    // after another would be expected to have its heading twice.
    for (const auto& s : hx::styles())
        if (s.group != last)
        {
            last = s.group;
            if (last.isNotEmpty())
                groups.add(last);
        }
    EXPECT_EQ(headings, groups);
    // Without this, two empty lists would compare equal and the heading check would prove nothing.
    EXPECT_FALSE(groups.isEmpty());
}
