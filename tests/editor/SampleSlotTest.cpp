/*
 * Exercises one sample slot of the plugin: dropping and loading files, clicking, dragging over it,
 * and its painted states. A slot component writes into the processor's four sample slots and
 * reports through a callback, so the tests compare both what the processor holds and the list of
 * messages. Audio files are written to a scratch folder, some good and some deliberately unusable.
 * Processor and message list are shared by all slots of a test, so the table-driven cases that
 * load samples empty the slot first. Indices in code count from 0, while messages and titles count
 * from 1.
 */
#include "editor/PixelTesting.h"

#include "PluginProcessor.h"
#include "SampleAnalysis.h"
#include "core/AudioFixtures.h"
#include "support/TestFiles.h"
#include "ui/Palette.h"
#include "ui/SampleSlot.h"

#include <cmath>

using namespace nztest;

namespace
{
// A slot whose file dialog only counts that it would have opened.
class WatchedSlot : public ui::SampleSlot
{
public:
    using ui::SampleSlot::SampleSlot;
    // Starts at 0 for each new slot, so a case that makes its own slot needs no reset.
    int dialogs = 0;

protected:
    void browse() override { ++dialogs; }
};

// A sine that starts at amplitude 0.8 and decays over the whole length, whatever n is: by the last
// sample the envelope is down to 0.8 * e^-3, about 0.04. With the default rate, 22050 samples last
// half a second.
std::vector<float> pluck(double hz, int n, double rate = 44100.0)
{
    std::vector<float> s((size_t)n);
    for (int i = 0; i < n; ++i)
        s[(size_t)i] = (float)(0.8 * std::exp(-3.0 * i / n) *
                               std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return s;
}

class SampleSlotTest : public PixelTest
{
protected:
    // The callback captures the fixture, so the slot must not outlive the test body. The 252 x 108
    // size is what the click positions and pixel coordinates in the tests below are measured
    // against.
    std::unique_ptr<WatchedSlot> makeSlot(int index)
    {
        auto slot = std::make_unique<WatchedSlot>(processor, index,
                                                  [this](const juce::String& m) { messages.add(m); });
        slot->setSize(252, 108);
        return slot;
    }

    juce::File goodWav(const juce::String& name, double hz = 220.0) const
    {
        return folder.wav(name, pluck(hz, 22050));
    }

    // Builds the expected success message from the sample now installed, so call it only after the
    // load. For slot 2 holding "Kick A" it begins "Slot 3: Kick A".
    juce::String loadedMessage(int slot) const
    {
        const auto& s = processor.getSlot(slot);
        return s == nullptr
                   ? juce::String("<empty>")
                   : "Slot " + juce::String(slot + 1) + ": " + s->name + "  (" + s->describeRoot() + ")";
    }

    juce::String slotName(int slot) const
    {
        const auto& s = processor.getSlot(slot);
        return s == nullptr ? juce::String("<empty>") : s->name;
    }

    HalvexAudioProcessor processor;
    ScratchFolder folder;
    juce::StringArray messages;
};
} // namespace

TEST_F(SampleSlotTest, DropsFillThisSlotAndTheFollowingOnes)
{
    const auto a = goodWav("Kick A.wav", 55.0), b = goodWav("Bell B.wav", 440.0),
               padC = goodWav("Pad C.wav", 330.0);
    const auto text = folder.write("notes.txt", {'h', 'i'});
    // The extension passes but the contents don't decode, so this file gets as far as loading and
    // fails there.
    const auto lying = folder.write("Lying.wav", randomBytes(5000, 7));
    const auto silent = folder.wav("Silence.wav", std::vector<float>(44100, 0.0f));
    const auto upper = folder.wav("LOUD.WAV", pluck(110.0, 22050));
    // A directory with an audio extension: the name alone must not be enough for a file to be
    // accepted.
    const auto folderNamedWav = folder.folder.getChildFile("Folder.wav");
    folderNamedWav.createDirectory();
    const auto missing = folder.folder.getChildFile("Gone.wav");

    struct Case
    {
        const char* what;
        int slot;
        std::vector<juce::File> files;
        std::vector<const char*> slotsAfter; // names in slots 1..4 ("<empty>" when empty)
        std::vector<juce::String> messages;  // "ok N": the success message of slot N
    };
    // Unsuitable files are dropped before positions are given out, but a file that fails to load
    // has already taken one. So {text, a} on slot 0 puts a in slot 0, while {lying, b} puts b in
    // slot 1. Files that would go past the fourth slot are dropped without a message.
    const Case cases[] = {
        {"three files on slot 3: two load, the third is ignored",
         2,
         {a, b, padC},
         {"<empty>", "<empty>", "Kick A", "Bell B"},
         {"ok 3", "ok 4"}},
        {"a text file then a WAV on slot 1: the WAV lands in slot 1",
         0,
         {text, a},
         {"Kick A", "<empty>", "<empty>", "<empty>"},
         {"ok 1"}},
        {"a damaged file keeps its slot's sample and uses up the position",
         0,
         {lying, b},
         {"<empty>", "Bell B", "<empty>", "<empty>"},
         {"Couldn't read Lying.wav", "ok 2"}},
        {"silence",
         3,
         {silent},
         {"<empty>", "<empty>", "<empty>", "<empty>"},
         {"Silence.wav is silent or too short"}},
        {"folders and missing files are skipped",
         1,
         {folderNamedWav, missing, upper},
         {"<empty>", "LOUD", "<empty>", "<empty>"},
         {"ok 2"}},
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < 4; ++i)
            processor.installSlot(i, nullptr);
        messages.clear();
        auto slot = makeSlot(c.slot);
        juce::StringArray paths;
        for (const auto& f : c.files)
            paths.add(f.getFullPathName());
        slot->filesDropped(paths, 10, 10);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(slotName(i), c.slotsAfter[(size_t)i]) << c.what << ", slot " << i + 1;
        // Filled in after the drop because loadedMessage reads the installed samples. "ok 3" gives
        // 3, hence slot index 2; other entries are taken literally.
        juce::StringArray expected;
        for (const auto& m : c.messages)
            expected.add(m.startsWith("ok ") ? loadedMessage(m.getTrailingIntValue() - 1) : m);
        // Comparing whole lists also checks the order and that skipped files produce no message.
        EXPECT_EQ(messages, expected) << c.what;
        EXPECT_FALSE(slot->dragOver);
        EXPECT_EQ(slot->dialogs, 0);
    }
}

TEST_F(SampleSlotTest, AFailedLoadLeavesThePreviousSample)
{
    auto slot = makeSlot(0);
    slot->load(0, goodWav("Keep Me.wav"));
    const auto before = processor.getSlot(0);
    // Read after the good load. An unchanged number shows that the failed load installed nothing,
    // not even the same sample again.
    const int version = processor.getSlotsVersion();
    slot->load(0,
               folder.write("Broken.wav",
                            truncated(encode("wav", tone(1, 4410, 44100.0, {{220.0, 0.5f}}), 44100.0), 30)));
    EXPECT_EQ(processor.getSlot(0), before);
    EXPECT_EQ(processor.getSlotsVersion(), version);
    // The last entry, since the first load has already added its own success message.
    EXPECT_EQ(messages[messages.size() - 1], "Couldn't read Broken.wav");
}

TEST_F(SampleSlotTest, LongStereoFilesAreCutAndAveraged)
{
    // Left and right in opposite phase (float samples, so exactly) average to silence.
    juce::AudioBuffer<float> opposite(2, 8000);
    for (int i = 0; i < 8000; ++i)
    {
        const float v = 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 200.0f * (float)i / 8000.0f);
        opposite.setSample(0, i, v);
        opposite.setSample(1, i, -v);
    }
    auto slot = makeSlot(1);
    // Each channel alone peaks at 0.5, so the refusal shows that loudness is judged after the
    // channels are averaged. Integer samples could round v and -v differently and leave a residue.
    slot->load(1, folder.write("Opposite.wav", encode("wav", opposite, 8000.0, 32)));
    EXPECT_EQ(messages[0], "Opposite.wav is silent or too short");
    EXPECT_EQ(processor.getSlot(1), nullptr);

    // 30 seconds in: at most the first 20 are used.
    const auto longTone = tone(2, 30 * 8000, 8000.0, {{200.0, 0.5f}});
    slot->load(1, folder.write("Long.wav", encode("wav", longTone, 8000.0)));
    ASSERT_NE(processor.getSlot(1), nullptr);
    // Of 240,000 frames at most 160,000 may remain, and more than 152,000 must. The counts hold
    // for one averaged channel at the file's own 8000 Hz.
    EXPECT_LE(processor.getSlot(1)->audio.size(), (size_t)(20 * 8000));
    EXPECT_GT(processor.getSlot(1)->audio.size(), (size_t)(19 * 8000));
}

TEST_F(SampleSlotTest, WhichDragsItTakes)
{
    const auto wav = goodWav("One.wav");
    const auto text = folder.write("notes.txt", {'x'});
    const auto dir = folder.folder.getChildFile("Dir.flac");
    dir.createDirectory();
    struct Case
    {
        juce::StringArray files;
        bool interested;
    };
    // One usable file is enough, whatever else is in the drag. It must exist, be no directory and
    // come with an absolute path, so the relative One.wav is refused although a file of that name
    // lies in the scratch folder.
    const Case cases[] = {
        {{}, false},
        {{text.getFullPathName()}, false},
        {{dir.getFullPathName()}, false},
        {{folder.folder.getChildFile("Missing.wav").getFullPathName()}, false},
        {{"relative/One.wav"}, false},
        {{wav.getFullPathName()}, true},
        {{text.getFullPathName(), dir.getFullPathName(), wav.getFullPathName()}, true},
    };
    auto slot = makeSlot(0);
    for (const auto& c : cases)
        EXPECT_EQ(slot->isInterestedInFileDrag(c.files), c.interested) << c.files.joinIntoString(", ");
}

TEST_F(SampleSlotTest, ClicksBrowseOrClearAndDragsDoNeither)
{
    struct Case
    {
        const char* what;
        bool loaded;
        juce::Point<float> down, up;
        bool dragged;
        int dialogs;
        bool cleared;
    };
    // The clear box takes x from 218 up to but not including 250, and y from 2 to below 34; it
    // acts only on a loaded slot. What makes a drag is that the up and down points differ, not the
    // dragged flag: one pixel of movement without the flag does nothing, and the flag without
    // movement still browses.
    const Case cases[] = {
        {"empty slot", false, {100, 60}, {100, 60}, false, 1, false},
        {"empty slot, on the x", false, {230, 15}, {230, 15}, false, 1, false},
        {"loaded slot, on the x", true, {230, 15}, {230, 15}, false, 0, true},
        {"loaded slot, the box's top-left corner counts", true, {218, 2}, {218, 2}, false, 0, true},
        {"loaded slot, the box's right edge does not", true, {250, 10}, {250, 10}, false, 1, false},
        {"loaded slot, below the box", true, {230, 34}, {230, 34}, false, 1, false},
        {"loaded slot, elsewhere", true, {100, 60}, {100, 60}, false, 1, false},
        {"a drag across an empty slot", false, {20, 60}, {200, 60}, true, 0, false},
        {"a drag that ends on the x", true, {100, 60}, {230, 15}, true, 0, false},
        {"a small wobble is still a move", false, {100, 60}, {101, 60}, false, 0, false},
        // JUCE also flags a long press as a drag; without movement it stays a click.
        {"a slow click", false, {100, 60}, {100, 60}, true, 1, false},
    };
    const auto wav = goodWav("Clickable.wav");
    for (const auto& c : cases)
    {
        messages.clear();
        auto slot = makeSlot(0);
        processor.installSlot(0, nullptr);
        if (c.loaded)
            slot->load(0, wav);
        // Drops the message of the load above, so that only what the click reports is compared.
        messages.clear();
        // Only the release is sent; the event carries the down position with it, so no mouseDown
        // is needed.
        slot->mouseUp(mouseAt(*slot, c.up, c.down, c.dragged));
        EXPECT_EQ(slot->dialogs, c.dialogs) << c.what;
        EXPECT_EQ(processor.getSlot(0) == nullptr, !c.loaded || c.cleared) << c.what;
        EXPECT_EQ(messages, c.cleared ? juce::StringArray{"Slot 1 cleared"} : juce::StringArray{}) << c.what;
    }
}

TEST_F(SampleSlotTest, TextsCursorAndAccessibility)
{
    auto slot = makeSlot(2);
    EXPECT_EQ(slot->getTooltip(), "Drag an audio file here (or click to browse). Drop several files at once "
                                  "to fill the next slots too.");
    EXPECT_EQ(slot->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ(slot->getTitle(), "Sample slot 3");
    // Created directly because JUCE's getAccessibilityHandler returns null for a component without
    // a window.
    const auto handler = slot->createAccessibilityHandler();
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::button);
    // invoke returns false when no such action is registered, so this checks that press exists as
    // well as running it. On an empty slot it ends in browse, like a click.
    EXPECT_TRUE(handler->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_EQ(slot->dialogs, 1);
}

TEST_F(SampleSlotTest, StatesAndGoldens)
{
    const auto wav = folder.wav("Warm Bass Pluck.wav", pluck(110.0, 33075));
    struct Case
    {
        const char* name;
        bool loaded, hovered, dragOver;
        juce::Colour body;
        bool solidEdge;
    };
    const auto C = ui::slotColour(1);
    // The image starts out transparent and pixelAt undoes premultiplication, so the drag-over body
    // is expected as the slot colour with its own alpha, not blended with the panel.
    const Case cases[] = {
        {"sample-slot-empty", false, false, false, ui::panel, false},
        {"sample-slot-empty-hover", false, true, false, ui::panel, false},
        {"sample-slot-drag-over", false, false, true, C.withAlpha((juce::uint8)0x1F), true},
        {"sample-slot-loaded", true, false, false, ui::panel, false},
        {"sample-slot-loaded-hover", true, true, false, ui::panel, false},
    };
    for (const auto& c : cases)
    {
        processor.installSlot(1, nullptr);
        // A new slot for each case, so hover or drag state can't carry over into the next picture.
        auto slot = makeSlot(1);
        if (c.loaded)
            slot->load(1, wav);
        if (c.hovered)
            slot->mouseEnter(mouseAt(*slot, {100, 50}));
        if (c.dragOver)
            slot->fileDragEnter({wav.getFullPathName()}, 50, 50);
        for (float scale : {1.0f, 2.0f})
        {
            const auto image = paintComponent(*slot, scale);
            EXPECT_TRUE(coloursNear(pixelAt(image, 126.0f, 103.0f, scale), c.body, 2))
                << c.name << " @" << scale;
            // A 2.5-pixel border covers the whole pixel column left of x = 2.
            const auto edge = pixelAt(image, 1.2f, 54.0f, scale);
            if (c.solidEdge)
            {
                EXPECT_TRUE(coloursNear(edge, C, 3)) << c.name;
            }
            else
            {
                // Without a drag the edge need not have an exact colour here, only stay below
                // alpha 192, well short of the solid border.
                EXPECT_LT(edge.getAlpha(), 0xC0) << c.name;
            }
            if (c.loaded)
            {
                // The waveform band's centre line at y 60: the slot colour fading from alpha 0xE6 at x 14
                // to 0x59 at x 238, over the panel.
                const float x = 60.0f + 0.5f / scale;
                // x is the centre of the sampled device pixel: 60.5 at scale 1 and 60.25 at scale
                // 2. At scale 1 this gives 230 - 46.5 / 224 * 141, about 200.7, so alpha 201;
                // scale 2 rounds to 201 too.
                const auto alpha =
                    (juce::uint8)juce::roundToInt(230.0f - (x - 14.0f) / 224.0f * (230.0f - 89.0f));
                EXPECT_TRUE(coloursNear(pixelAt(image, 60.0f, 60.0f, scale),
                                        ui::panel.overlaidWith(C.withAlpha(alpha)), 4))
                    << c.name;
            }
            EXPECT_TRUE(
                matchesGolden(image, scale == 1.0f ? juce::String(c.name) : c.name + juce::String("@2x")));
        }
        if (c.dragOver)
        {
            // Comes after both scales are painted, since leaving ends the drag-over state those
            // pictures show. The empty file list must be enough to reset it.
            slot->fileDragExit({});
            EXPECT_FALSE(slot->dragOver);
        }
    }
}
