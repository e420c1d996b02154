/*
 * Plays synthetic mouse presses on a tile and checks when it calls its producer, what it hands
 * over and which status messages it sends. The fixture builds a tile whose producer counts its
 * calls and returns a real file, a folder or a missing file; a helper then runs one whole press on
 * it. The tile under test only records paths, so a test compares counts, messages and paths once
 * the press is over. The last test paints the tile and compares single pixels and stored images.
 */
#include "editor/PixelTesting.h"

#include "support/TestFiles.h"
#include "ui/DragTile.h"
#include "ui/Palette.h"

using namespace nztest;

namespace
{
// A tile that records what it would hand to the operating system instead of doing it.
class WatchedTile : public ui::DragTile
{
public:
    WatchedTile(Producer producer, StatusCallback status)
        : ui::DragTile("Drag Loop", "4 bars, in key & tempo", ui::accent2, std::move(producer),
                       std::move(status))
    {
        // The press points and the painted positions in the tests assume this size: y 27, for one,
        // is half of the 54 pixel height.
        setSize(210, 54);
    }

    juce::StringArray dragged, revealed;

protected:
    void startExternalDrag(const juce::File& file) override { dragged.add(file.getFullPathName()); }
    void showInFileBrowser(const juce::File& file) override { revealed.add(file.getFullPathName()); }
};

struct Press
{
    juce::Point<float> down;
    std::vector<juce::Point<float>> moves; // the last one is also where the button comes up
};

// Sends one down, a drag for each move and an up at the last point. With no moves the up lands on
// the down position, which makes the press a plain click.
void perform(juce::Component& c, const Press& press)
{
    c.mouseDown(mouseAt(c, press.down));
    auto at = press.down;
    bool far = false;
    for (auto p : press.moves)
    {
        at = p;
        // Once set, this stays set for the rest of the press. In the long drag the first move is
        // exactly 4 pixels, so it is set from there and still holds when the pointer returns to
        // its start.
        far = far || p.getDistanceFrom(press.down) >= 4.0f;
        c.mouseDrag(mouseAt(c, p, press.down, far));
    }
    c.mouseUp(mouseAt(c, at, press.down, far));
}

class DragTileTest : public PixelTest
{
protected:
    enum class Result
    {
        file,
        folder,
        missing
    };

    std::unique_ptr<WatchedTile> makeTile(Result result)
    {
        return std::make_unique<WatchedTile>(
            [this, result]
            {
                // Counted before the result is chosen, so a call that yields no usable file counts
                // too.
                ++produced;
                if (result == Result::file)
                    return folder.wav("Deep Pad C min 120 BPM Loop.wav", std::vector<float>(64, 0.1f));
                if (result == Result::folder)
                    return folder.folder;
                // Nothing in this fixture writes a file of that name, so the path points at
                // nothing.
                return folder.folder.getChildFile("gone.wav");
            },
            [this](const juce::String& m) { messages.add(m); });
    }

    // The tile's callbacks write to the members below through the captured fixture pointer, so a
    // tile must not outlive the fixture; the tests keep theirs as locals.
    ScratchFolder folder;
    int produced = 0;
    juce::StringArray messages;
};
} // namespace

TEST_F(DragTileTest, PressesDragsAndClicks)
{
    // Distances are measured from here: (103, 31) is 3 across and 4 down, exactly 5 pixels. The
    // drag starts at a rounded distance of 6, so 5.6 starts it and 5.4 does not; presses that
    // moved less do nothing at all.
    const juce::Point<float> start(100.0f, 27.0f);
    struct Case
    {
        const char* what;
        Result result;
        std::vector<juce::Point<float>> moves;
        int producerCalls;
        std::vector<const char*> messages; // "%" stands for the produced file's name or path
        bool dragged, revealed;
    };
    const Case cases[] = {
        {"click", Result::file, {}, 1, {"Saved: %path"}, false, true},
        {"click, producer returns a folder",
         Result::folder,
         {},
         1,
         {"Couldn't render the file"},
         false,
         false},
        {"click, producer returns a missing file",
         Result::missing,
         {},
         1,
         {"Couldn't render the file"},
         false,
         false},
        {"5 pixels: no drag, and no click", Result::file, {{103.0f, 31.0f}}, 0, {}, false, false},
        {"5.4 pixels rounds to 5", Result::file, {{105.4f, 27.0f}}, 0, {}, false, false},
        {"1 pixel is not a click", Result::file, {{101.0f, 27.0f}}, 0, {}, false, false},
        {"6 pixels starts the drag",
         Result::file,
         {{106.0f, 27.0f}},
         1,
         {"Rendering...", "Drop it on an Ableton track!   (%name)"},
         true,
         false},
        {"5.6 pixels rounds to 6",
         Result::file,
         {{105.6f, 27.0f}},
         1,
         {"Rendering...", "Drop it on an Ableton track!   (%name)"},
         true,
         false},
        {"a long drag renders once",
         Result::file,
         {{104.0f, 27.0f}, {110.0f, 27.0f}, {150.0f, 40.0f}, {100.0f, 27.0f}},
         1,
         {"Rendering...", "Drop it on an Ableton track!   (%name)"},
         true,
         false},
        {"a drag whose producer fails",
         Result::folder,
         {{120.0f, 27.0f}},
         1,
         {"Rendering...", "Couldn't render the file"},
         false,
         false},
    };
    for (const auto& c : cases)
    {
        // The cases share one fixture, so the counter and messages of the case before must go
        // first.
        produced = 0;
        messages.clear();
        auto tile = makeTile(c.result);
        perform(*tile, {start, c.moves});
        EXPECT_EQ(produced, c.producerCalls) << c.what;
        // Must match the name the producer writes. The failing cases build it too, but their
        // messages hold no placeholder to fill.
        const auto file = folder.folder.getChildFile("Deep Pad C min 120 BPM Loop.wav");
        juce::StringArray expected;
        for (const auto* m : c.messages)
            expected.add(juce::String(m)
                             .replace("%path", file.getFullPathName())
                             .replace("%name", file.getFileName()));
        EXPECT_EQ(messages, expected) << c.what;
        EXPECT_EQ(tile->dragged.size(), c.dragged ? 1 : 0) << c.what;
        EXPECT_EQ(tile->revealed.size(), c.revealed ? 1 : 0) << c.what;
        if (c.dragged)
        {
            EXPECT_EQ(tile->dragged[0], file.getFullPathName());
        }
        if (c.revealed)
        {
            EXPECT_EQ(tile->revealed[0], file.getFullPathName());
        }
    }
}

TEST_F(DragTileTest, EachPressStartsAfresh)
{
    // One tile takes both presses: a 20 pixel drag, then a click. The second press has to clear
    // the drag flag and act as a click, which gives two producer calls but only one drag and one
    // reveal.
    auto tile = makeTile(Result::file);
    perform(*tile, {{100, 27}, {{120, 27}}});
    EXPECT_TRUE(tile->dragStarted);
    perform(*tile, {{100, 27}, {}});
    EXPECT_FALSE(tile->dragStarted);
    EXPECT_EQ(produced, 2);
    EXPECT_EQ(tile->dragged.size(), 1);
    EXPECT_EQ(tile->revealed.size(), 1);
}

TEST_F(DragTileTest, TextsCursorAndAccessibility)
{
    auto tile = makeTile(Result::file);
    EXPECT_EQ(tile->getTooltip(),
              "Drag me onto an Ableton audio track. Click to save the WAV and show it in your file browser.");
    EXPECT_EQ(tile->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::DraggingHandCursor));
    EXPECT_EQ(tile->getTitle(), "Drag Loop");
    // JUCE hands out handlers only for components on screen; the tile's own one is what it would get.
    const auto handler = tile->createAccessibilityHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::button);
    // The press action arrives without any mouse event and must still do what a click does:
    // produce once and reveal once.
    EXPECT_TRUE(handler->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_EQ(produced, 1);
    EXPECT_EQ(tile->revealed.size(), 1);
}

TEST_F(DragTileTest, GripDotsBodyAndGoldens)
{
    for (bool hovered : {false, true})
        for (float scale : {1.0f, 2.0f})
        {
            auto tile = makeTile(Result::file);
            if (hovered)
                tile->mouseEnter(mouseAt(*tile, {50, 20}));
            EXPECT_EQ(tile->hovered, hovered);
            const auto image = paintComponent(*tile, scale);
            // Dot top edges at 13.56, 25 and 36.44; their centres 2 pixels lower, columns at x 12 and 19.
            for (float top : {13.56f, 25.0f, 36.44f})
                for (float x : {12.0f, 19.0f})
                    EXPECT_TRUE(coloursNear(pixelAt(image, x, top + 2.0f, scale), ui::accent2, 12))
                        << top << " " << x << " @" << scale;
            const auto body = hovered ? ui::panelHi.darker(0.08f) : ui::panelHi;
            // This point lies in the dots' column but between two of them: the first ends at 17.56
            // and the next begins at 25, so y 21 must show the body colour.
            EXPECT_TRUE(coloursNear(pixelAt(image, 12.0f, 21.0f, scale), body, 2));
            EXPECT_TRUE(coloursNear(pixelAt(image, 200.0f, 45.0f, scale), body, 2));
            const juce::String name = hovered ? "drag-tile-hover" : "drag-tile";
            EXPECT_TRUE(matchesGolden(image, scale == 1.0f ? name : name + "@2x"));
        }
}
