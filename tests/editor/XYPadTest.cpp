#include "editor/BlendTestSupport.h"
#include "editor/PixelTesting.h"

#include "ui/BlendWeights.h"
#include "ui/Palette.h"
#include "ui/XYPad.h"

#include "WideVectors.h"

using namespace nztest;

namespace
{
// Counts what the host would see of the pad's parameter writes.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { ++values; }
    void parameterGestureChanged(int, bool starting) override { events.add(starting ? "begin" : "end"); }
    int values = 0;
    juce::StringArray events;
};

class XYPadTest : public PixelTest
{
protected:
    XYPadTest()
    {
        pad.setSize(330, 410); // the screen is then (16, 16, 298, 378)
    }

    static std::shared_ptr<const hx::AnalyzedSample> sample(const char* name)
    {
        return harmonicSample(name, {1.0f, 0.5f, 0.25f});
    }

    HalvexAudioProcessor processor;
    ui::XYPad pad{processor};
};
} // namespace

TEST_F(XYPadTest, FindsItsParameters)
{
    ASSERT_NE(pad.xParam, nullptr);
    ASSERT_NE(pad.yParam, nullptr);
    EXPECT_EQ(pad.xParam, processor.parameters.getParameter("morphX"));
    EXPECT_EQ(pad.yParam, processor.parameters.getParameter("morphY"));
    EXPECT_EQ(pad.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::DraggingHandCursor));
    EXPECT_EQ(pad.getTitle(), "Blend pad");
}

TEST_F(XYPadTest, DragsMapAndClampToTheScreen)
{
    struct Case
    {
        juce::Point<float> at;
        float x, y;
    };
    const Case cases[] = {
        {{16, 16}, 0.0f, 0.0f},   {{165, 205}, 0.5f, 0.5f}, {{314, 394}, 1.0f, 1.0f},
        {{-50, 500}, 0.0f, 1.0f}, {{1000, -3}, 1.0f, 0.0f}, {{90.5f, 110.5f}, 0.25f, 0.25f},
        {{2, 400}, 0.0f, 1.0f}, // in the pocket, outside the screen: the nearest edge
    };
    for (const auto& c : cases)
    {
        pad.mouseDown(mouseAt(pad, {165, 205}));
        pad.mouseDrag(mouseAt(pad, c.at, {165, 205}, true));
        pad.mouseUp(mouseAt(pad, c.at, {165, 205}, true));
        EXPECT_NEAR(pad.xParam->getValue(), c.x, 1e-6) << c.at.toString();
        EXPECT_NEAR(pad.yParam->getValue(), c.y, 1e-6) << c.at.toString();
    }
}

TEST_F(XYPadTest, OneDragIsOneGestureAndADoubleClickCentres)
{
    GestureLog xLog, yLog;
    pad.xParam->addListener(&xLog);
    pad.yParam->addListener(&yLog);
    pad.mouseDown(mouseAt(pad, {50, 50}));
    for (float x : {60.0f, 80.0f, 120.0f, 400.0f})
        pad.mouseDrag(mouseAt(pad, {x, 70}, {50, 50}, true));
    pad.mouseUp(mouseAt(pad, {400, 70}, {50, 50}, true));
    EXPECT_EQ(xLog.events, (juce::StringArray{"begin", "end"}));
    EXPECT_EQ(yLog.events, (juce::StringArray{"begin", "end"}));
    EXPECT_GE(xLog.values, 4);
    EXPECT_FLOAT_EQ(pad.xParam->getValue(), 1.0f);

    xLog.events.clear();
    // JUCE calls the double-click after the second release; it writes 0.5 inside its own gesture.
    pad.mouseDoubleClick(mouseAt(pad, {30, 30}));
    EXPECT_FLOAT_EQ(pad.xParam->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(pad.yParam->getValue(), 0.5f);
    EXPECT_EQ(xLog.events, (juce::StringArray{"begin", "end"}));
    pad.xParam->removeListener(&xLog);
    pad.yParam->removeListener(&yLog);
}

TEST_F(XYPadTest, SlotWeights)
{
    const auto s = sample("s");
    struct Case
    {
        const char* what;
        std::array<bool, 4> loaded;
        float x, y;
        std::array<float, 4> weights;
    };
    const Case cases[] = {
        {"nothing loaded", {false, false, false, false}, 0.5f, 0.5f, {0, 0, 0, 0}},
        {"all four at the centre", {true, true, true, true}, 0.5f, 0.5f, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"slots 1 and 4 at the centre", {true, false, false, true}, 0.5f, 0.5f, {0.5f, 0, 0, 0.5f}},
        // Only slot 2's corner weighs, and it is empty: the loaded ones share evenly.
        {"slots 1 and 4 at the top right", {true, false, false, true}, 1.0f, 0.0f, {0.5f, 0, 0, 0.5f}},
        {"slot 2 alone anywhere", {false, true, false, false}, 0.3f, 0.7f, {0, 1, 0, 0}},
        {"clamped beyond the corner", {true, true, true, true}, 1.7f, -2.0f, {0, 1, 0, 0}},
        {"a quarter in", {true, true, true, true}, 0.25f, 0.0f, {0.75f, 0.25f, 0, 0}},
    };
    for (const auto& c : cases)
    {
        ui::SlotSamples slots;
        for (size_t i = 0; i < 4; ++i)
            slots[i] = c.loaded[i] ? s : nullptr;
        const auto w = ui::blendWeights(slots, c.x, c.y);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(w[i], c.weights[i], 1e-6) << c.what << ", slot " << i + 1;
    }
}

TEST_F(XYPadTest, PaintsBadgesGlowsAndTheDot)
{
    const auto s = sample("s");
    struct Case
    {
        const char* name;
        std::array<bool, 4> loaded;
        float x, y;
    };
    const Case cases[] = {{"blend-pad-empty", {false, false, false, false}, 0.5f, 0.5f},
                          {"blend-pad-slots-1-and-4", {true, false, false, true}, 0.5f, 0.5f},
                          {"blend-pad-all-top-left", {true, true, true, true}, 0.2f, 0.1f}};
    // Badge centres: 18 pixels in from each screen corner.
    const juce::Point<float> badges[] = {{34, 34}, {296, 34}, {34, 376}, {296, 376}};
    for (const auto& c : cases)
    {
        for (int i = 0; i < 4; ++i)
            processor.installSlot(i, c.loaded[(size_t)i] ? s : nullptr);
        settleBlend(processor, c.x, c.y);
        for (float scale : {1.0f, 2.0f})
        {
            const auto image = paintComponent(pad, scale);
            for (int i = 0; i < 4; ++i)
            {
                // Below the number, inside the circle.
                const auto badge = pixelAt(image, badges[i].x, badges[i].y + 7.0f, scale);
                EXPECT_EQ(coloursNear(badge, ui::slotColour(i), 3), c.loaded[(size_t)i])
                    << c.name << " badge " << i + 1 << " @" << scale;
            }
            const juce::Point<float> dot(16.0f + c.x * 298.0f, 16.0f + c.y * 378.0f);
            EXPECT_TRUE(coloursNear(pixelAt(image, dot.x, dot.y, scale), ui::accent, 3)) << c.name;
            // The pocket around the screen.
            EXPECT_TRUE(coloursNear(pixelAt(image, 8.0f, 200.0f, scale), juce::Colour(0xFFDEE1E4), 2))
                << c.name;
            EXPECT_TRUE(
                matchesGolden(image, scale == 1.0f ? juce::String(c.name) : c.name + juce::String("@2x")));
        }
    }
}

TEST_F(XYPadTest, TheLivePointWandersWithMotionWhileTheDotStays)
{
    processor.installSlot(0, sample("a"));
    settleBlend(processor, 0.5f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(processor.getLiveBlendX(), 0.5f);
    const auto still = paintComponent(pad, 1.0f);
    // Motion moves the engine's blend a little later in the bar; the dot (the parameter) stays.
    processor.setParameterPlain("movement", 1.0f);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 40; ++i)
        processor.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(pad.xParam->getValue(), 0.5f);
    const auto moving = paintComponent(pad, 1.0f);
    EXPECT_TRUE(coloursNear(pixelAt(moving, 165.0f, 205.0f), ui::accent, 3));
    const juce::Point<float> live(16.0f + processor.getLiveBlendX() * 298.0f,
                                  16.0f + processor.getLiveBlendY() * 378.0f);
    EXPECT_GT(live.getDistanceFrom({165.0f, 205.0f}), 10.0f);
    if (live.getDistanceFrom({165.0f, 205.0f}) > 30.0f)
    {
        // The live ring (diameter 14) lies outside the halo: its edge differs from the still image.
        EXPECT_FALSE(near(pixelAt(moving, live.x + 7.0f, live.y), pixelAt(still, live.x + 7.0f, live.y), 2));
    }
}

// The pad keeps its screen between paints and lays only the glows anew when they change: after any
// change it must look exactly like a pad that paints that state for the first time.
TEST_F(XYPadTest, AnUpdatedPadLooksLikeAFreshOne)
{
    const auto s = sample("s");
    struct Step
    {
        std::array<bool, 4> loaded;
        float x, y;
    };
    const Step steps[] = {{{true, true, true, true}, 0.2f, 0.1f},
                          {{true, false, false, true}, 0.5f, 0.5f},
                          {{false, true, true, false}, 0.9f, 1.0f},
                          {{false, false, false, false}, 0.5f, 0.5f}};
    // The small pad's grid reaches into the screen's rounded corners, outside the glows' outline.
    for (const auto size : {juce::Point<int>(330, 410), {60, 56}})
        for (float scale : {1.0f, 2.0f, 1.5f})
            for (const auto& step : steps)
            {
                pad.setSize(size.x, size.y);
                for (int i = 0; i < 4; ++i)
                    processor.installSlot(i, step.loaded[(size_t)i] ? s : nullptr);
                settleBlend(processor, step.x, step.y);
                ui::XYPad fresh(processor);
                fresh.setSize(pad.getWidth(), pad.getHeight());
                EXPECT_TRUE(sameImage(paintComponent(pad, scale), paintComponent(fresh, scale)))
                    << size.toString() << " @" << scale;
            }
}

// The glows are composed eight blocks at a time on processors with AVX2 and four at a time otherwise:
// both must give the same pixels, in both cache formats (RGB from 1x, ARGB below), for block rows whose
// groups of four come out odd (the wide loop leaves the last one to the narrow one) and even.
TEST_F(XYPadTest, WideAndNarrowVectorsGiveTheSamePixels)
{
    if (!hx::wideVectors())
        GTEST_SKIP() << "this processor has no AVX2";
    const auto s = sample("s");
    struct State
    {
        std::array<bool, 4> loaded;
        float x, y;
    };
    const State states[] = {{{true, true, true, true}, 0.3f, 0.8f},
                            {{true, false, false, true}, 0.0f, 0.0f},
                            {{false, true, true, false}, 1.0f, 0.6f}};
    for (const auto size : {juce::Point<int>(330, 410), {200, 150}, {331, 407}, {60, 56}})
        for (float scale : {1.0f, 2.0f, 1.25f, 0.75f})
            for (const auto& state : states)
            {
                for (int i = 0; i < 4; ++i)
                    processor.installSlot(i, state.loaded[(size_t)i] ? s : nullptr);
                settleBlend(processor, state.x, state.y);
                ui::XYPad wide(processor), narrow(processor);
                wide.setSize(size.x, size.y);
                narrow.setSize(size.x, size.y);
                const auto wideImage = paintComponent(wide, scale);
                hx::setWideVectors(false);
                const auto narrowImage = paintComponent(narrow, scale);
                hx::setWideVectors(true);
                EXPECT_TRUE(sameImage(wideImage, narrowImage)) << size.toString() << " @" << scale;
            }
}

// Where JUCE's blit of the cached picture is a plain copy the pad copies the pixels itself: the picture
// must be the one JUCE draws, for every clip, scale, device offset, window format and brush, and where the
// copy does not apply (a clip with soft edges, a translucent brush, scales that do not land on whole
// pixels) JUCE still draws it.
TEST_F(XYPadTest, ItsOwnCopyOfThePictureIsJucesBlit)
{
    const auto s = sample("s");
    for (int i = 0; i < 4; ++i)
        processor.installSlot(i, i == 1 ? nullptr : s);
    settleBlend(processor, 0.3f, 0.6f);
    enum class Clip
    {
        none,
        screen,
        movingArea,
        withHoles,
        path
    };
    struct Case
    {
        float scale;
        juce::Point<float> offset;
        Clip clip;
        juce::Image::PixelFormat format;
        juce::uint8 brushAlpha;
    };
    const Case cases[] = {
        {1.0f, {}, Clip::none, juce::Image::ARGB, 255},
        {1.0f, {}, Clip::screen, juce::Image::ARGB, 255},
        {1.0f, {3.0f, 5.0f}, Clip::movingArea, juce::Image::ARGB, 255},
        {1.0f, {-40.0f, -23.0f}, Clip::screen, juce::Image::ARGB, 255}, // partly outside the image
        {1.0f, {}, Clip::withHoles, juce::Image::ARGB, 255},
        {1.0f, {}, Clip::path, juce::Image::ARGB, 255},
        {1.0f, {}, Clip::screen, juce::Image::ARGB, 128},
        {1.0f, {0.5f, 0.5f}, Clip::screen, juce::Image::ARGB, 255},
        {1.0f, {0.4f, 0.7f}, Clip::none, juce::Image::ARGB, 255},
        {1.0f, {-0.5f, -0.6f}, Clip::movingArea, juce::Image::ARGB, 255},
        {1.25f, {37.5f, 12.25f}, Clip::screen, juce::Image::ARGB, 255},
        {1.5f, {0.4f, 0.7f}, Clip::withHoles, juce::Image::ARGB, 255},
        {1.5f, {0.4f, 0.7f}, Clip::path, juce::Image::ARGB, 255},
        {1.0f, {}, Clip::screen, juce::Image::RGB, 255},
        {2.0f, {}, Clip::none, juce::Image::ARGB, 255},
        {2.0f, {3.0f, 5.0f}, Clip::screen, juce::Image::ARGB, 255},
        {2.0f, {}, Clip::withHoles, juce::Image::RGB, 255},
        {1.25f, {}, Clip::screen, juce::Image::ARGB, 255},
        {1.5f, {}, Clip::none, juce::Image::ARGB, 255},
        {0.75f, {}, Clip::none, juce::Image::ARGB, 255},
    };
    for (const auto& c : cases)
    {
        const auto paint = [&](bool direct)
        {
            ui::XYPad fresh(processor);
            fresh.setSize(330, 410);
            juce::Image image(c.format, juce::roundToInt(330 * c.scale) + 6,
                              juce::roundToInt(410 * c.scale) + 6, true);
            image.clear(image.getBounds(), juce::Colour(0xFF20405A));
            ui::XYPad::directCopies = direct;
            for (int pass = 0; pass < 2; ++pass) // the second paint finds the picture cached
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale(c.scale).translated(c.offset));
                g.setColour(juce::Colours::white.withAlpha(c.brushAlpha));
                if (c.clip == Clip::screen)
                    g.reduceClipRegion(fresh.screenRepaintArea());
                if (c.clip == Clip::movingArea)
                    g.reduceClipRegion(fresh.movingArea());
                if (c.clip == Clip::withHoles)
                {
                    g.excludeClipRegion({100, 120, 40, 30});
                    g.excludeClipRegion({0, 200, 330, 7});
                }
                if (c.clip == Clip::path)
                {
                    juce::Path p;
                    p.addEllipse(20.5f, 30.25f, 250.0f, 300.0f);
                    g.reduceClipRegion(p);
                }
                fresh.paintEntireComponent(g, false);
            }
            ui::XYPad::directCopies = true;
            return image;
        };
        EXPECT_TRUE(sameImage(paint(true), paint(false)))
            << "scale " << c.scale << ", offset " << c.offset.toString() << ", clip " << (int)c.clip
            << ", format " << (int)c.format << ", brush " << (int)c.brushAlpha;
    }
}

// The view leaves the body unpainted under the pad's opaque area, so that area must be opaque at every
// scale and device-pixel offset the editor can give the pad.
TEST_F(XYPadTest, ItsOpaqueAreaIsOpaque)
{
    processor.installSlot(1, sample("s"));
    for (const auto size : {juce::Point<int>(330, 410), {40, 30}})
    {
        pad.setSize(size.x, size.y);
        for (float scale : {0.5f, 0.75f, 1.0f, 1.5f, 2.0f})
            for (const auto offset : {juce::Point<float>(), {0.4f, 0.7f}, {0.5f, 0.5f}})
                EXPECT_TRUE(opaqueWithin(pad, pad.opaqueArea(), scale, offset)) << size.toString();
    }
}

// The pad blits its rim and its opaque inside from two cached pictures. Wherever the device pixel grid
// falls (the blit rounds the pad's position to whole device pixels), they must meet as one picture: the
// band around their seam, drawn at a fractional offset, is the band drawn at a whole one, moved.
TEST_F(XYPadTest, ItsRimAndInsideMeetWithoutASeam)
{
    processor.installSlot(0, sample("s"));
    processor.installSlot(3, sample("t"));
    settleBlend(processor, 0.5f, 0.5f); // dot and live point in the middle, far from the band
    const auto paintAt = [&](float scale, juce::Point<float> offset)
    {
        juce::Image image(juce::Image::ARGB, juce::roundToInt(330 * scale) + 8,
                          juce::roundToInt(410 * scale) + 8, true);
        image.clear(image.getBounds(), juce::Colour(0xFF20405A));
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale).translated(offset));
        pad.paintEntireComponent(g, false);
        return image;
    };
    // The renderer's rounding of a blit's position to whole device pixels.
    const auto wholePixels = [](float v) { return ((int)(v * 256.0f) + 128) >> 8; };
    for (float scale : {1.0f, 1.25f, 1.5f, 2.0f})
    {
        const auto reference = paintAt(scale, {4.0f, 4.0f});
        const auto outer = (pad.getLocalBounds().reduced(2).toFloat() * scale).getSmallestIntegerContainer();
        const auto inner = (pad.getLocalBounds().reduced(14).toFloat() * scale).getSmallestIntegerContainer();
        for (const auto offset :
             {juce::Point<float>(4.4f, 4.7f), {4.5f, 4.5f}, {3.5f, 5.25f}, {-0.5f, -0.5f}})
        {
            const auto image = paintAt(scale, offset);
            const juce::Point<int> shift(wholePixels(offset.x), wholePixels(offset.y));
            int wrong = 0;
            for (int y = outer.getY(); y < outer.getBottom(); ++y)
                for (int x = outer.getX(); x < outer.getRight(); ++x)
                {
                    const juce::Point<int> at(x + shift.x, y + shift.y);
                    if (inner.contains(x, y) || !image.getBounds().contains(at))
                        continue;
                    if (image.getPixelAt(at.x, at.y) != reference.getPixelAt(x + 4, y + 4))
                        ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "at scale " << scale << ", offset " << offset.toString();
        }
    }
}

// While the dot stands, the view's tick repaints only the moving area: painted over the old picture, it
// must give the very picture a whole repaint gives, at any scale and device offset. The dot sits in a
// corner, so its halo covers the rim there.
TEST_F(XYPadTest, ARepaintOfTheMovingAreaLooksLikeAWholeOne)
{
    const auto s = sample("s");
    settleBlend(processor, 0.0f, 1.0f);
    const std::array<bool, 4> before{true, true, false, true}, after{false, true, true, false};
    const auto install = [&](const std::array<bool, 4>& loaded)
    {
        for (int i = 0; i < 4; ++i)
            processor.installSlot(i, loaded[(size_t)i] ? s : nullptr);
    };
    for (float scale : {1.0f, 1.25f, 1.5f, 2.0f, 0.75f})
        for (const auto offset : {juce::Point<float>(), {0.4f, 0.7f}, {0.5f, 0.5f}, {3.0f, 5.0f}})
        {
            const auto paintInto = [&](juce::Image& image, bool movingAreaOnly)
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale(scale).translated(offset));
                if (movingAreaOnly)
                    g.reduceClipRegion(pad.movingArea());
                pad.paintEntireComponent(g, false);
            };
            const auto blank = [&]
            {
                juce::Image image(juce::Image::ARGB, juce::roundToInt(330 * scale) + 6,
                                  juce::roundToInt(410 * scale) + 6, true);
                image.clear(image.getBounds(), juce::Colour(0xFF20405A));
                return image;
            };
            auto updated = blank(), whole = blank();
            install(before);
            paintInto(updated, false);
            install(after);
            paintInto(updated, true);
            paintInto(whole, false);
            EXPECT_TRUE(sameImage(updated, whole))
                << "at scale " << scale << ", offset " << offset.toString();
        }
}

namespace
{
// The same for a repaint of the screen alone, which the tick asks for while the live ring keeps clear of
// the screen's edge: dot and live point in the middle, a motion wandering the live point between paints.
TEST_F(XYPadTest, ARepaintOfTheScreenLooksLikeAWholeOne)
{
    const auto s = sample("s");
    for (float scale : {1.0f, 2.0f, 1.25f})
        for (const auto offset : {juce::Point<float>(), {3.0f, 5.0f}, {0.5f, 0.5f}})
        {
            const auto blank = [&]
            {
                juce::Image image(juce::Image::ARGB, juce::roundToInt(330 * scale) + 6,
                                  juce::roundToInt(410 * scale) + 6, true);
                image.clear(image.getBounds(), juce::Colour(0xFF20405A));
                return image;
            };
            const auto paintInto = [&](juce::Image& image, bool screenOnly)
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale(scale).translated(offset));
                if (screenOnly)
                    g.reduceClipRegion(pad.screenRepaintArea());
                pad.paintEntireComponent(g, false);
            };
            for (int i = 0; i < 4; ++i)
                processor.installSlot(i, i == 2 ? nullptr : s);
            settleBlend(processor, 0.5f, 0.5f);
            auto updated = blank(), whole = blank();
            paintInto(updated, false);
            processor.installSlot(2, s);
            settleBlend(processor, 0.5f, 0.5f, 1.0f); // the live point wanders, the dot stays
            paintInto(updated, true);
            paintInto(whole, false);
            EXPECT_TRUE(sameImage(updated, whole))
                << "at scale " << scale << ", offset " << offset.toString();
        }
}

// Records what the pad asks to have repainted.
struct RepaintLog : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        whole = true;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.add(area);
        return false;
    }
    void releaseResources() override {}
    bool whole = false;
    juce::RectangleList<int> areas;
};
} // namespace

// The view's tick calls refresh(): the moving area while only the blend moves, the whole pad when the dot
// moved, also when it moved during a paint of the moving area alone (its halo reaches the rim).
TEST_F(XYPadTest, TheTickRepaintsTheMovingAreaWhileTheDotStands)
{
    const auto s = sample("s");
    pad.setVisible(true);
    enum Area
    {
        whole,
        moving,
        screen
    };
    struct Case
    {
        const char* what;
        float x, y; // where dot and live point stand
        bool moveDot, paintMovingAreaAfter;
        Area area;
    };
    // The live ring reaches 8 pixels past its point: 0.02 of the screen's width puts it past the screen.
    const Case cases[] = {
        {"glows change", 0.5f, 0.5f, false, false, screen},
        {"glows change, the ring at the screen's edge", 0.02f, 0.5f, false, false, moving},
        {"glows change, the ring at the screen's bottom", 0.5f, 0.99f, false, false, moving},
        {"the dot moves", 0.5f, 0.5f, true, false, whole},
        {"the dot moved during a moving-area paint", 0.5f, 0.5f, true, true, whole}};
    for (const auto& c : cases)
    {
        processor.installSlot(0, s);
        processor.installSlot(1, nullptr);
        settleBlend(processor, c.x, c.y);
        paintComponent(pad, 1.0f);
        processor.installSlot(1, s); // new glows and weights
        if (c.moveDot)
            settleBlend(processor, 0.1f, 0.9f);
        if (c.paintMovingAreaAfter)
        {
            juce::Image image(juce::Image::ARGB, 330, 410, true);
            juce::Graphics g(image);
            g.reduceClipRegion(pad.movingArea());
            pad.paintEntireComponent(g, false);
        }
        auto* log = new RepaintLog;
        pad.setCachedComponentImage(log);
        log->whole = false; // attaching it repaints
        log->areas.clear();
        pad.refresh();
        EXPECT_EQ(log->whole, c.area == whole) << c.what;
        if (c.area != whole)
        {
            EXPECT_EQ(log->areas.getBounds(), c.area == moving ? pad.movingArea() : pad.screenRepaintArea())
                << c.what;
        }
        pad.setCachedComponentImage(nullptr);
    }
}
