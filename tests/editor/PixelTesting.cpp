/*
 * Renders drawings and components into memory images and compares them with expected colours, with
 * each other or with PNG files on disk. Tests work in logical coordinates, and the scale is
 * applied once when painting and once more when a pixel is looked up, so both must be given the
 * same value. Golden comparison either rewrites the stored file or checks against it, depending on
 * an environment variable, and leaves the actual image and a difference image behind on failure.
 * Since text rendering depends on installed fonts, the fixture refuses to run a test when the
 * default typeface is not the expected one.
 */
#include "editor/PixelTesting.h"

#include <memory>

namespace nztest
{
// Returns an empty string when the typeface is right, otherwise a message for the person running
// the tests. It checks the typeface JUCE really resolved, since the font's requested name is only
// a placeholder for the default.
juce::String typefaceProblem()
{
    const juce::Font font(12.0f);
    const auto typeface = font.getTypefacePtr();
    const auto name = typeface != nullptr ? typeface->getName() : juce::String("no typeface at all");
    if (name == kPinnedTypeface)
        return {};
    return "JUCE's default sans-serif resolves to \"" + name + "\", but the editor goldens are drawn in \"" +
           kPinnedTypeface + "\". Install the Debian package " + kPinnedFontPackage +
           " (make deps) and remove fonts that JUCE prefers over it (Verdana, Bitstream Vera Sans, Luxi "
           "Sans, "
           "Liberation Sans), or regenerate the goldens on purpose with NZ_GOLDEN=1.";
}

juce::Image paintDrawing(int width, int height, float scale, const std::function<void(juce::Graphics&)>& draw,
                         juce::Colour background)
{
    // The last argument clears the image, so untouched pixels read as alpha 0 and tests can check
    // that nothing was drawn there.
    juce::Image image(juce::Image::ARGB, juce::roundToInt((float)width * scale),
                      juce::roundToInt((float)height * scale), true);
    juce::Graphics g(image);
    // Filled before the scale is applied, so the background covers the whole image in device
    // pixels.
    if (!background.isTransparent())
        g.fillAll(background);
    g.addTransform(juce::AffineTransform::scale(scale));
    draw(g);
    return image;
}

// The component needs its size beforehand, since the image takes its dimensions from it.
juce::Image paintComponent(juce::Component& component, float scale)
{
    return paintDrawing(component.getWidth(), component.getHeight(), scale,
                        [&component](juce::Graphics& g) { component.paintEntireComponent(g, false); });
}

::testing::AssertionResult opaqueWithin(juce::Component& component, juce::Rectangle<int> area, float scale,
                                        juce::Point<float> offset)
{
    // The two extra pixels each way leave room for the offset, which would otherwise push the
    // right and bottom edges out of the image.
    juce::Image image(juce::Image::ARGB, juce::roundToInt((float)component.getWidth() * scale) + 2,
                      juce::roundToInt((float)component.getHeight() * scale) + 2, true);
    {
        // The inner scope ends the graphics context, and with it any pending drawing, before
        // pixels are read.
        juce::Graphics g(image);
        // Scale comes first and the offset after it, so the offset is in device pixels and is not
        // scaled.
        g.addTransform(juce::AffineTransform::scale(scale).translated(offset));
        component.paintEntireComponent(g, false);
    }
    // The device pixels wholly inside, as a renderer's clip takes them.
    const auto f = area.toFloat() * scale + offset;
    // Edges are rounded inwards, so partly covered pixels are left out. For example, x from 1 to 4
    // at scale 1.5 with offset 0.25 gives 1.75 to 6.25, and columns 2 to 5 are tested.
    const int x1 = (int)std::ceil(f.getX()), y1 = (int)std::ceil(f.getY());
    const juce::Rectangle<int> inside(x1, y1, (int)std::floor(f.getRight()) - x1,
                                      (int)std::floor(f.getBottom()) - y1);
    // An area too small to hold a whole device pixel gives no iterations and passes. One that
    // reaches beyond the image fails, as JUCE reports pixels out there as transparent.
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 255)
                return ::testing::AssertionFailure() << "device pixel " << x << ", " << y << " has alpha "
                                                     << (int)image.getPixelAt(x, y).getAlpha() << " at scale "
                                                     << scale << ", offset " << offset.toString();
    return ::testing::AssertionSuccess();
}

// Takes logical coordinates: (32, 20) at scale 2 reads device pixel (64, 40). Flooring keeps
// slightly negative positions outside the image, where a plain cast would move them to pixel 0.
juce::Colour pixelAt(const juce::Image& image, float x, float y, float scale)
{
    return image.getPixelAt((int)std::floor(x * scale), (int)std::floor(y * scale));
}

// The tolerance is inclusive and applies to each channel separately, alpha included; differences
// are not added up.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

::testing::AssertionResult coloursNear(juce::Colour actual, juce::Colour expected, int tolerance)
{
    if (near(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString(true) << ", expected "
                                         << expected.toDisplayString(true) << " (within " << tolerance << ")";
}

namespace
{
juce::File goldenFolder()
{
    return juce::File(NZ_EDITOR_GOLDEN_DIR);
}

juce::File failureFolder()
{
    return juce::File(NZ_BINARY_DIR).getChildFile("editor-golden-failures");
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // JUCE's file stream appends to an existing file, so without the delete the new PNG would land
    // behind the old one.
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

// PNG stores straight alpha; sending the actual image through the same encoding makes faint pixels
// compare like for like with the stored golden.
juce::Image throughPng(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    // The false means the input stream reads the output stream's buffer without copying it, so out
    // must stay alive and unchanged until decoding is done.
    juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
    // The decoder may choose another pixel format, for instance for an opaque picture, so the
    // result is brought back to ARGB.
    return juce::PNGImageFormat().decodeImage(in).convertedToFormat(juce::Image::ARGB);
}
} // namespace

::testing::AssertionResult matchesGolden(const juce::Image& image, const juce::String& name,
                                         GoldenTolerance tolerance)
{
    const auto golden = goldenFolder().getChildFile(name + ".png");
    // In this mode nothing is compared: the current image becomes the golden and the check
    // succeeds if the file could be written.
    if (juce::SystemStats::getEnvironmentVariable("NZ_GOLDEN", {}) == "1")
    {
        if (!writePng(image, golden))
            return ::testing::AssertionFailure() << "could not write " << golden.getFullPathName();
        return ::testing::AssertionSuccess();
    }
    // A missing golden is a failure and is not created silently, so a misspelt name cannot pass.
    if (!golden.existsAsFile())
        return ::testing::AssertionFailure()
               << "no golden image " << golden.getFullPathName() << "; make it on purpose with NZ_GOLDEN=1";
    const auto expected = juce::ImageFileFormat::loadFrom(golden).convertedToFormat(juce::Image::ARGB);
    const auto actual = throughPng(image);
    // Builds the failure message and saves the images it refers to. The difference image is made
    // only for equal sizes, because it is computed pixel by pixel.
    const auto failed = [&](const juce::String& why)
    {
        const auto folder = failureFolder();
        writePng(actual, folder.getChildFile(name + ".actual.png"));
        auto result = ::testing::AssertionFailure()
                      << name << ": " << why << "; actual image "
                      << folder.getChildFile(name + ".actual.png").getFullPathName();
        if (expected.getBounds() == actual.getBounds())
        {
            juce::Image diff(juce::Image::ARGB, actual.getWidth(), actual.getHeight(), true);
            for (int y = 0; y < actual.getHeight(); ++y)
                for (int x = 0; x < actual.getWidth(); ++x)
                {
                    const auto a = actual.getPixelAt(x, y), e = expected.getPixelAt(x, y);
                    // Differences are made four times stronger to be visible: 10 becomes 40, and
                    // anything from 64 up becomes 255.
                    const auto amplify = [](int d) { return (juce::uint8)std::min(255, 4 * std::abs(d)); };
                    // Alpha is at least 64, so matching pixels appear as faint black and a pure
                    // colour difference does not vanish into transparency.
                    diff.setPixelAt(
                        x, y,
                        juce::Colour(amplify(a.getRed() - e.getRed()), amplify(a.getGreen() - e.getGreen()),
                                     amplify(a.getBlue() - e.getBlue()),
                                     (juce::uint8)std::max(64, (int)amplify(a.getAlpha() - e.getAlpha()))));
                }
            writePng(diff, folder.getChildFile(name + ".diff.png"));
            result << ", difference " << folder.getChildFile(name + ".diff.png").getFullPathName();
        }
        return result;
    };
    // Must come before the loop below, which uses the actual image's size to index both images.
    if (expected.getBounds() != actual.getBounds())
        return failed("size " + juce::String(actual.getWidth()) + "x" + juce::String(actual.getHeight()) +
                      ", golden " + juce::String(expected.getWidth()) + "x" +
                      juce::String(expected.getHeight()));

    int bad = 0, worst = 0;
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt(x, y), e = expected.getPixelAt(x, y);
            // A pixel is judged by its worst channel, so it counts as bad once, however many
            // channels are off.
            const int d =
                std::max({std::abs(a.getRed() - e.getRed()), std::abs(a.getGreen() - e.getGreen()),
                          std::abs(a.getBlue() - e.getBlue()), std::abs(a.getAlpha() - e.getAlpha())});
            worst = std::max(worst, d);
            bad += d > tolerance.channel ? 1 : 0;
        }
    const int pixels = actual.getWidth() * actual.getHeight();
    // Up to the given fraction of pixels may exceed the channel tolerance. With a fraction of
    // 0.001, a 140 x 44 image has 6160 pixels and a limit of 6.16, so 6 bad pixels pass and 7
    // fail. A fraction of 0 allows none.
    if ((double)bad > tolerance.fraction * pixels)
        return failed(juce::String(bad) + " of " + juce::String(pixels) + " pixels differ by more than " +
                      juce::String(tolerance.channel) + " (worst " + juce::String(worst) + ")");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameImage(const juce::Image& a, const juce::Image& b)
{
    // Exact comparison with no tolerance and no PNG round trip, as both images come straight from
    // the renderer.
    if (a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return ::testing::AssertionFailure() << "first difference at " << x << ", " << y;
    return ::testing::AssertionSuccess();
}

// A fatal failure here makes GoogleTest skip the test body, so a wrong font gives one clear
// message instead of many image mismatches. A fixture that overrides this must call it.
void PixelTest::SetUp()
{
    const auto problem = typefaceProblem();
    if (problem.isNotEmpty())
        FAIL() << problem;
}

// Only builds a left-button event for passing to a component's mouse handlers; nothing is
// dispatched. Both positions are relative to the component, which is event target and originator
// at once.
juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position,
                         juce::Point<float> downPosition, bool dragged, int clicks)
{
    // One time stamp serves for the press and the event, so the press appears to have lasted no
    // time.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, now, downPosition, now, clicks, dragged);
}

// A press that has not moved: the down position equals the current one.
juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position)
{
    return mouseAt(component, position, position);
}
} // namespace nztest
