// The main view's actions, shortcuts and timer, driven through the view as a user would.

#include "Styles.h"
#include "ViewRules.h"
#include "ViewTables.h"
#include "editor/ViewTestSupport.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <bitset>

using nztest::control;
using nztest::plainValue;
using nztest::statusOf;

namespace
{
// Builds the status text expected for a style: name, colon, two spaces, description. The index
// counts from 0 and is not checked here.
juce::String styleLine(int index)
{
    return hx::styles()[static_cast<size_t>(index)].name + ":  " +
           hx::styles()[static_cast<size_t>(index)].description;
}

// The memory click takes only an index, so a test can pass Shift to it only through JUCE's global
// modifier state. This sets that state for one scope and puts the old value back at its end.
struct ShiftHeld
{
    // The old state is saved before the body runs, and only the Shift bit is changed from it, so
    // other modifiers stay as they were.
    explicit ShiftHeld(bool held) : saved(juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = held ? saved.withFlags(juce::ModifierKeys::shiftModifier)
                                                    : saved.withoutFlags(juce::ModifierKeys::shiftModifier);
    }
    ~ShiftHeld() { juce::ModifierKeys::currentModifiers = saved; }
    const juce::ModifierKeys saved;
};
} // namespace

TEST(HalvexViewActions, ChoosingAStyleWritesItAndShowsItsDescriptionEvenWhenAlreadySelected)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    auto* box = control<juce::ComboBox>(view, "styleBox");
    ASSERT_NE(box, nullptr);
    // The second pass selects the style that is already set. Resetting the status first shows that
    // the description is written again, not left over.
    for (int pass = 0; pass < 2; ++pass)
    {
        view.setStatus("before");
        // Combo box ids start at 1 because JUCE keeps 0 for no selection, so id 4 is style 3. The
        // change is sent silently to leave the direct call below as the one that acts on it.
        box->setSelectedId(4, juce::dontSendNotification);
        view.styleChanged();
        EXPECT_EQ(plainValue(open.processor, "style"), 3.0f) << pass;
        EXPECT_EQ(statusOf(view), styleLine(3)) << pass;
    }
    // Nothing selected: ignored.
    box->setSelectedId(0, juce::dontSendNotification);
    view.setStatus("before");
    view.styleChanged();
    EXPECT_EQ(statusOf(view), "before");
    EXPECT_EQ(plainValue(open.processor, "style"), 3.0f);
}

TEST(HalvexViewActions, SurpriseNeverLandsOnTheFreeStyleNorOnTheCurrentOne)
{
    const int n = static_cast<int>(hx::styles().size());
    // A fixed seed makes the same draws on every run, so a failure can be repeated.
    juce::Random random(7);
    // Each style in turn is the current one. For current 0 the lower bound of 1 already excludes
    // it; for the others the last check does.
    for (int current = 0; current < n; ++current)
        for (int draw = 0; draw < 50; ++draw)
        {
            const int f = ui::surpriseStyle(current, n, random);
            ASSERT_GE(f, 1);
            ASSERT_LT(f, n);
            ASSERT_NE(f, current);
        }
    // With two styles and style 1 current, the only candidate left is the current one, so here it
    // may be returned.
    EXPECT_EQ(ui::surpriseStyle(1, 2, random), 1); // one real style: no endless search

    nztest::OpenEditor open;
    auto& view = open.view();
    nztest::setPlain(open.processor, "style", 5.0f);
    // A surprise also adds a sound to the seed list, so the count must grow by exactly one along
    // with the new style.
    const auto seedsBefore = open.processor.getSeeds().size();
    view.surprise();
    const int chosen = static_cast<int>(plainValue(open.processor, "style"));
    EXPECT_NE(chosen, 0);
    EXPECT_NE(chosen, 5);
    EXPECT_EQ(open.processor.getSeeds().size(), seedsBefore + 1);
    EXPECT_EQ(statusOf(view), "Surprise!  " + styleLine(chosen));
}

TEST(HalvexViewActions, GenerateAndTheSeedButtons)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    auto* prev = control<juce::Button>(view, "prevButton");
    auto* next = control<juce::Button>(view, "nextButton");
    ASSERT_TRUE(prev != nullptr && next != nullptr);
    // A fresh session stands on its only seed, so there is nothing to step to in either direction.
    EXPECT_FALSE(prev->isEnabled());
    EXPECT_FALSE(next->isEnabled());

    view.generate();
    EXPECT_EQ(statusOf(view), "New sound! Not feeling it? Hit GENERATE again, or < to go back.");
    // The test runs the timer by hand before it reads the buttons and the label, as no message
    // loop does it here.
    view.timerCallback();
    EXPECT_TRUE(prev->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(control<juce::Label>(view, "soundLabel")->getText().startsWith("#2   "));

    view.setStatus("before");
    // Calling the handler directly runs it at once, whereas JUCE's triggerClick would post a
    // message that needs a running message loop.
    prev->onClick();
    view.timerCallback();
    EXPECT_EQ(open.processor.getSeedIndex(), 0);
    EXPECT_FALSE(prev->isEnabled());
    // Stepping back moves the index from 1 to 0 but keeps the second seed in the list, so there is
    // one to step forward to.
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(statusOf(view), "before"); // stepping says nothing
}

TEST(HalvexViewActions, TypeButtonsWriteTheTypeAndFollowIt)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    view.typeChosen(9);
    EXPECT_EQ(plainValue(open.processor, "type"), 9.0f);
    // The other direction: the parameter changes behind the view's back, and one tick must light
    // button 3 and leave the other twelve dark.
    nztest::setPlain(open.processor, "type", 3.0f);
    view.timerCallback();
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(control<juce::Button>(view, "typeButton" + juce::String(i))->getToggleState(), i == 3) << i;
}

TEST(HalvexViewActions, MutateMovesTheTableWithinItsClampsAndFlipsOneGateStepOnlyWhenGated)
{
    // Values at their clamps: tone may not fall below 0.1 nor resonance rise above 0.85.
    hx::SynthParams p;
    p.tone = 0.1f;
    p.resonance = 0.85f;
    p.tilt = -1.0f;
    // The base values are never overwritten, so each seed mutates from the same clamped starting
    // point and steps cannot add up.
    for (int seed = 0; seed < 300; ++seed)
    {
        juce::Random random(seed);
        // With the gate at zero the pattern must come back bit for bit, whatever the seed.
        p.gate = 0.0f;
        const auto m = ui::mutate(p, 0x0F0F, random);
        ASSERT_EQ(m.gatePattern, 0x0F0F) << seed;
        for (size_t i = 0; i < ui::kMutateRows.size(); ++i)
        {
            const auto& row = ui::kMutateRows[i];
            ASSERT_GE(m.values[i], row.low) << row.parameterId;
            ASSERT_LE(m.values[i], row.high) << row.parameterId;
            // Each row carries a pointer to its parameter's member, so the original is read from
            // the same field that was mutated. The small slack allows for float rounding in the
            // subtraction.
            ASSERT_LE(std::abs(m.values[i] - p.*row.field), row.amount + 1.0e-6f) << row.parameterId;
        }

        p.gate = 0.4f;
        // A second generator with the same seed repeats the draws of the ungated run, which allows
        // the table values of both runs to be compared exactly.
        juce::Random again(seed);
        const auto gated = ui::mutate(p, 0x0F0E, again);
        // The exclusive or marks the changed steps, and the mask leaves out the lowest bit, which
        // starts clear here and must end set whatever else flips. If bit 4 flips, 0x0F0E becomes
        // 0x0F1F; the difference is 0x0011, and masked it is 0x0010, a single flipped step.
        const std::bitset<16> flipped((gated.gatePattern ^ 0x0F0E) & 0xFFFE);
        ASSERT_EQ(flipped.count(), 1u) << seed;
        ASSERT_TRUE(gated.gatePattern & 1u) << seed;
        // The same draws for the table: the gate draw comes after it.
        ASSERT_EQ(gated.values, m.values);
    }

    nztest::OpenEditor open;
    auto& view = open.view();
    nztest::setPlain(open.processor, "gate", 0.0f);
    open.processor.setGatePattern(0x1234);
    // A mutation is a variation of the same sound, so the seed and the type must both survive it.
    const auto seedBefore = open.processor.currentSeed();
    const auto typeBefore = plainValue(open.processor, "type");
    view.mutate();
    EXPECT_EQ(open.processor.getGatePattern(), 0x1234);
    EXPECT_EQ(statusOf(view), "Mutated - small variation of the same sound");
    EXPECT_EQ(open.processor.currentSeed(), seedBefore);
    EXPECT_EQ(plainValue(open.processor, "type"), typeBefore);
}

TEST(HalvexViewActions, PatternMemoriesAndChain)
{
    struct Case
    {
        const char* what;
        std::vector<int> store;
        bool chainOn;
        juce::String message; // empty: the status line keeps "before"
    };
    // Each stored memory adds 4 bars: two give 8, four give 16. With none stored the chain still
    // switches on, and the message tells the user what to do first.
    const Case cases[] = {
        {"A and C stored", {0, 2}, true, "Chain on: 8 bars."},
        {"all four", {0, 1, 2, 3}, true, "Chain on: 16 bars."},
        {"nothing stored",
         {},
         true,
         "Store a pattern in A-D first: click a letter while a pattern you like is playing."},
        {"switched off", {0, 2}, false, ""},
    };
    for (const auto& c : cases)
    {
        // A new editor and processor for each case, so memories stored by one cannot count in the
        // next.
        nztest::OpenEditor open;
        auto& view = open.view();
        for (int m : c.store)
        {
            view.memoryClicked(m);
            EXPECT_EQ(statusOf(view), "Stored the pattern in " + juce::String::charToString('A' + m) + ".");
        }
        // Checks all four buttons, so a memory that was not stored must also be dark.
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(control<juce::Button>(view, "memoryButton" + juce::String(m))->getToggleState(),
                      std::find(c.store.begin(), c.store.end(), m) != c.store.end())
                << c.what << " " << m;

        auto* chain = control<juce::Button>(view, "chainToggle");
        ASSERT_NE(chain, nullptr);
        // The chain is switched on first so that switching it off is a real change. The status is
        // reset after that, otherwise the switch-on message would still be showing.
        if (!c.chainOn)
        {
            chain->setToggleState(true, juce::dontSendNotification);
            view.chainSwitched();
        }
        view.setStatus("before");
        chain->setToggleState(c.chainOn, juce::dontSendNotification);
        view.chainSwitched();
        EXPECT_EQ(statusOf(view), c.message.isEmpty() ? juce::String("before") : c.message) << c.what;
        EXPECT_EQ(open.processor.isChainEnabled(), c.chainOn) << c.what;
        EXPECT_EQ(chain->getToggleState(), c.chainOn) << c.what;
    }
}

TEST(HalvexViewActions, ShiftClickEmptiesAMemoryAndSaysNothing)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    auto* b = control<juce::Button>(view, "memoryButton1");
    ASSERT_NE(b, nullptr);

    view.setStatus("before");
    {
        // The guard lives only for the click, so the checks after the block run with the modifiers
        // restored.
        const ShiftHeld shift(true);
        view.memoryClicked(1); // an empty memory: nothing changes
    }
    EXPECT_EQ(statusOf(view), "before");
    EXPECT_TRUE(open.processor.getMemory(1).empty());
    EXPECT_FALSE(b->getToggleState());

    {
        // Shift is forced off rather than assumed to be up, since with it held the click would
        // empty the memory instead of storing.
        const ShiftHeld shift(false);
        view.memoryClicked(1);
    }
    EXPECT_FALSE(open.processor.getMemory(1).empty());
    EXPECT_TRUE(b->getToggleState());
    // The store above has written its own message, so the line is reset before checking that
    // emptying writes none.
    view.setStatus("before");
    {
        const ShiftHeld shift(true);
        view.memoryClicked(1);
    }
    EXPECT_TRUE(open.processor.getMemory(1).empty());
    EXPECT_FALSE(b->getToggleState());
    EXPECT_EQ(statusOf(view), "before");
}

TEST(HalvexViewActions, AMemoryFilledBeforeTheEditorOpensIsLitFromTheFirstFrame)
{
    HalvexAudioProcessor processor;
    // Both settings are made before the editor exists and no tick is run by the test, so building
    // the editor alone must bring the buttons up to date.
    processor.storeMemory(2);
    processor.setChainEnabled(true);
    HalvexEditor editor(processor);
    EXPECT_TRUE(control<juce::Button>(editor.getView(), "memoryButton2")->getToggleState());
    EXPECT_FALSE(control<juce::Button>(editor.getView(), "memoryButton0")->getToggleState());
    EXPECT_TRUE(control<juce::Button>(editor.getView(), "chainToggle")->getToggleState());
}

TEST(HalvexViewActions, UndoAndRedoShortcutsNeedTheirExactModifiers)
{
    const auto command = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    struct Case
    {
        const char* what;
        int key;
        int mods;
        int expect; // +1 undo, -1 redo, 0 not handled
    };
    // Either case of the Z key code works, but an extra modifier makes the shortcut a different
    // one: Shift turns undo into redo on Z, and is refused on Y.
    const Case cases[] = {
        {"command+Z", 'Z', command, 1},
        {"command+z", 'z', command, 1},
        {"command+shift+Z", 'Z', command | shift, -1},
        {"command+Y", 'Y', command, -1},
        {"command+alt+Z", 'Z', command | alt, 0},
        {"plain Z", 'Z', 0, 0},
        {"shift+Z", 'Z', shift, 0},
        {"command+shift+Y", 'Y', command | shift, 0},
        {"command+X", 'X', command, 0},
    };
    for (const auto& c : cases)
    {
        nztest::OpenEditor open;
        auto& view = open.view();
        auto& history = open.processor.history;
        // Leaves the tone change below as the one step in the history, so a single undo must bring
        // back the original value.
        history.reset();
        const auto original = plainValue(open.processor, "tone");
        nztest::setPlain(open.processor, "tone", 0.3f);
        history.commit();
        // A redo needs an undone step. After this the tone is back at its original value, and the
        // shortcut must return it to 0.3.
        if (c.expect < 0)
            history.undo(); // something to redo
        // Read after the optional undo, so an ignored key is compared with the state just before
        // it was pressed.
        const auto toneBefore = plainValue(open.processor, "tone");

        const bool handled = view.keyPressed(juce::KeyPress(c.key, juce::ModifierKeys(c.mods), 0));
        EXPECT_EQ(handled, c.expect != 0) << c.what;
        const auto tone = plainValue(open.processor, "tone");
        if (c.expect == 0)
            EXPECT_EQ(tone, toneBefore) << c.what;
        else
            EXPECT_NEAR(tone, c.expect > 0 ? original : 0.3f, 1.0e-4f) << c.what;
    }
}

TEST(HalvexViewRefresh, TheTempoFieldShowsTheHostTempoWhileSynced)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    auto* slider = control<juce::Slider>(view, "tempoSlider");
    auto* label = control<juce::Label>(view, "tempoLabel");
    ASSERT_TRUE(slider != nullptr && label != nullptr);
    EXPECT_TRUE(slider->isVisible());
    EXPECT_FALSE(label->isVisible());

    // A host playing at 127.94 beats per minute, with Sync on.
    struct Head : juce::AudioPlayHead
    {
        // A position without a tempo stands for a host that reports none; setting the field to 0
        // switches to that.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            if (bpm > 0.0)
                info.setBpm(bpm);
            return info;
        }
        double bpm = 127.94;
    } head;
    nztest::setPlain(open.processor, "sync", 1.0f);
    open.processor.setPlayHead(&head);
    open.processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    // The host tempo reaches the view in two steps: the processor meets the play head while it
    // processes a block, and the next tick updates the fields. Each change below therefore needs
    // both calls, in this order.
    open.processor.processBlock(buffer, midi);
    view.timerCallback();
    EXPECT_FALSE(slider->isVisible());
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->getText(), "127.9  (Live)");

    head.bpm = 0.0; // no host tempo
    open.processor.processBlock(buffer, midi);
    view.timerCallback();
    EXPECT_TRUE(slider->isVisible());
    EXPECT_FALSE(label->isVisible());

    head.bpm = 127.94;
    // The host reports its tempo again here, so Sync alone decides that the slider comes back.
    nztest::setPlain(open.processor, "sync", 0.0f); // sync off: the user's own tempo
    open.processor.processBlock(buffer, midi);
    view.timerCallback();
    EXPECT_TRUE(slider->isVisible());
    // The play head is a local declared after the editor and processor, so it is destroyed before
    // them; the processor must not be left with a pointer to it.
    open.processor.setPlayHead(nullptr);
}

TEST(HalvexViewRefresh, ThePreviewButtonFollowsTheProcessorWithinOneTick)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    auto* preview = control<juce::Button>(view, "previewButton");
    ASSERT_NE(preview, nullptr);

    // Set silently and followed by a direct call, so the handler finds the toggle already in its
    // new state, as after a real click.
    preview->setToggleState(true, juce::dontSendNotification);
    view.previewSwitched();
    EXPECT_TRUE(open.processor.isPreviewPlaying());
    EXPECT_TRUE(open.processor.isPreviewRestartPending());
    EXPECT_EQ(preview->getButtonText(), "Stop Preview");

    // Only the processor's flag changes here. The next tick has to bring both the toggle and its
    // text back in line.
    open.processor.setPreviewPlaying(false); // stopped by the processor, not by the button
    view.timerCallback();
    EXPECT_FALSE(preview->getToggleState());
    EXPECT_EQ(preview->getButtonText(), "Play Preview");
}

TEST(HalvexViewRefresh, TheLinkTooltipNamesTheFileKeyAndThePeers)
{
    const juce::String first = ui::strings::linkTipFirstLine;
    struct Case
    {
        const char* what;
        std::vector<bv::PlintLink::Member> members;
        int key, scale;
        juce::String second;
    };
    // Keys count semitones from C at 0, so 9 is A and 2 is D; scale 0 is minor and 1 is major. A
    // key of -1 drops the key part altogether, while 12 and scale 7 have no names and leave only
    // the spaces around them. A peer listed twice is named once, at its first place.
    const Case cases[] = {
        {"key 9, scale 0, alone",
         {},
         9,
         0,
         "NIMBEL LINK  A Minor  -  no other Nimbel plugins in this session"},
        {"no key recorded", {}, -1, 0, "NIMBEL LINK  -  no other Nimbel plugins in this session"},
        {"peers, each named once",
         {{"Nimbel Sound Design", true}, {"Nimbel Zentrel", false}, {"Nimbel Sound Design", false}},
         2,
         1,
         "NIMBEL LINK  D Major  -  Nimbel Sound Design, Nimbel Zentrel"},
        {"key out of range", {}, 12, 7, "NIMBEL LINK     -  no other Nimbel plugins in this session"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::linkTooltip(c.members, c.key, c.scale), first + c.second) << c.what;
}

TEST(HalvexViewRefresh, TheLinkToggleGetsItsTooltipOnTheFifteenthTick)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    auto* link = control<juce::ToggleButton>(view, "linkToggle");
    ASSERT_NE(link, nullptr);
    // Stops one tick short of the constant. If that is 15, the loop makes ticks 2 to 14, which is
    // 13 calls, and the call after the empty check is the fifteenth.
    for (int tick = 2; tick < HalvexView::kLinkTooltipTicks; ++tick) // the first ran at construction
        view.timerCallback();
    EXPECT_EQ(link->getTooltip(), "");
    view.timerCallback();
    EXPECT_TRUE(link->getTooltip().startsWith(ui::strings::linkTipFirstLine));
}

TEST(HalvexViewSlicer, ACancelledDialogOrAFolderChangesNothing)
{
    nztest::OpenEditor open;
    auto& view = open.view();
    const auto versionBefore = open.processor.getSlotsVersion();
    view.setStatus("before");
    // An empty file is what a JUCE chooser returns when it is cancelled.
    view.sliceChosenFile({});
    // The temporary directory does exist, so a test for existence alone would not turn it away.
    view.sliceChosenFile(juce::File::getSpecialLocation(juce::File::tempDirectory));
    EXPECT_EQ(statusOf(view), "before");
    EXPECT_EQ(open.processor.getSlotsVersion(), versionBefore);

    // A dialog answering after the view has gone is dropped.
    juce::FileChooser chooser("x");
    // The null stands for a view that was deleted while the dialog was open. The call has to
    // return without using it.
    HalvexView::sliceLoopFile(nullptr, chooser);
}

TEST(HalvexViewSlicer, AChosenFileIsSlicedIntoTheSlotsAndTheOutcomeShown)
{
    const nztest::ScratchFolder folder;
    const double rate = 44100.0;
    // Four decaying hits, one per quarter of a 2-second loop; and a loop too short to slice.
    std::vector<float> loop(static_cast<size_t>(2.0 * rate), 0.0f);
    // Hits begin at samples 0, 22050, 44100 and 66150 of 88200. Each lasts 8000 samples and has
    // decayed to about half a percent of its level by then, so silence separates them, and each
    // has a higher pitch than the one before.
    for (int hit = 0; hit < 4; ++hit)
        for (int i = 0; i < 8000; ++i)
            loop[static_cast<size_t>(hit * 22050 + i)] =
                0.8f * std::exp(-i / 1500.0f) *
                std::sin(static_cast<float>(i) * 0.05f * static_cast<float>(hit + 1));
    const auto groove = folder.wav("Groove 120.wav", loop, rate);
    const auto tiny = folder.wav("Tiny.wav", std::vector<float>(static_cast<size_t>(0.3 * rate), 0.5f), rate);

    nztest::OpenEditor open;
    auto& view = open.view();
    // The short file goes first, while the slots are still empty, so the null slot below shows
    // that a refused file loads nothing.
    view.sliceChosenFile(tiny);
    EXPECT_EQ(statusOf(view), "Tiny.wav is too short to slice");
    EXPECT_EQ(open.processor.getSlot(0), nullptr);

    // Read after the refused file, so the rise checked below comes from the successful slicing
    // alone.
    const auto versionBefore = open.processor.getSlotsVersion();
    view.sliceChosenFile(groove);
    EXPECT_EQ(statusOf(view), "Sliced Groove 120.wav into the 4 slots - hit GENERATE to fuse its parts.");
    EXPECT_GT(open.processor.getSlotsVersion(), versionBefore);
    ASSERT_NE(open.processor.getSlot(0), nullptr);
    // The slot is named after the file without its extension, followed by the part's number out of
    // four.
    EXPECT_EQ(open.processor.getSlot(0)->name, "Groove 120 1/4");
}
