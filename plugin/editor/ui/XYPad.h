#pragma once
// The blend pad: a dark screen with one corner per sample slot. Dragging the dot writes morphX and morphY
// as one host gesture; the pad also shows where the engine's modulated blend really is, each loaded
// slot's weight and a glow per corner. Everything it shows is read at paint time.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/XYPadBlit.h"

#include <array>
#include <memory>
#include <vector>

class HalvexAudioProcessor;

namespace ui
{
class XYPad : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr float kInset = 16.0f; // the screen sits this far inside the pad on every side

    explicit XYPad(HalvexAudioProcessor& processor);
    ~XYPad() override;

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

    // The usable area (the screen) for the pad's present size.
    juce::Rectangle<float> screenArea() const;
    // What every paint covers with opaque pixels (the pocket within its rounded corners, with a margin
    // for a blit rounded to whole device pixels): a parent need not draw beneath it.
    juce::Rectangle<int> opaqueArea() const { return getLocalBounds().reduced(5); }

    // What changes while only the blend moves (glows, weights, badges, the live point and its ring, which
    // reaches 8 pixels past the screen): the rim around it stays as it is.
    juce::Rectangle<int> movingArea() const { return getLocalBounds().reduced(8); }
    // Within it, what changes while the live ring also keeps clear of the screen's edge: the screen and
    // one pixel around it.
    juce::Rectangle<int> screenRepaintArea() const { return getLocalBounds().reduced(15); }

    // For the view's timer: repaints when anything the pad shows (dot, live point, weights, glows) moved
    // since the last paint (only the moving area while the dot stands), and does nothing while it all
    // stands still.
    void refresh();

    // Whether the pad works past JUCE's renderer where it can: copying the cached picture into the
    // window's image itself and filling its circles from kept coverage (the same pixels as JUCE's own
    // drawing, which the tests check by switching it).
    static bool directCopies;

    HalvexAudioProcessor* processor;
    juce::RangedAudioParameter* xParam;
    juce::RangedAudioParameter* yParam;

private:
    void setFromPosition(juce::Point<float> position);
    // Pocket, screen, corner glows and grid, cached in device pixels: `base` (pocket and screen) and the
    // glow geometry once per size and device scale, `background` (base, glows and grid) again only when a
    // glow's strength changed, so a still pad repaints with one blit and a moving one recomposes only the
    // screen.
    const juce::Image& backgroundFor(float scale, const std::array<juce::uint8, 4>& glowAlphas);
    void buildBase(float scale, int width, int height);
    void composeGlows(const std::array<juce::uint8, 4>& glowAlphas);
    template <typename Pixel> void composeGlowsIn(const std::array<juce::uint8, 4>& glowAlphas);
    template <typename Pixel> void fillGlowRow(int blockRow, const std::array<juce::uint8, 4>& glowAlphas);
    static std::vector<juce::Rectangle<float>> gridRects(juce::Rectangle<float> screen);

    // Everything a paint shows, to tell whether a repaint would change anything.
    struct Shown
    {
        std::array<bool, 4> loaded{};
        std::array<juce::uint8, 4> glowAlphas{};
        std::array<int, 4> percents{};
        juce::Point<float> dot, live;
        int width = -1, height = -1;
        bool operator==(const Shown& o) const
        {
            return loaded == o.loaded && glowAlphas == o.glowAlphas && percents == o.percents &&
                   dot == o.dot && live == o.live && width == o.width && height == o.height;
        }
    };
    Shown present() const;
    // What the live point's ring may touch.
    static juce::Rectangle<int> ringBounds(juce::Point<float> live);

    // `bare` is `base` in the format of `background`: opaque RGB, which JUCE blits at a fraction of the
    // cost of ARGB, when the part of the pad drawn from it (`interior`, in the pad's coordinates) is opaque
    // at this scale; otherwise ARGB and `interior` empty.
    juce::Image base, bare, background;
    juce::Rectangle<int> interior;
    // The moving area's part of `background` (shared pixels) and where it lies in device pixels, when a
    // blit of it lands exactly where the whole picture's would; otherwise null.
    juce::Image movingPicture, screenPicture;
    juce::Rectangle<int> movingDevice, screenDevice;
    float backgroundScale = 0.0f;
    std::array<juce::uint8, 4> backgroundAlphas{};
    // The screen's rounded outline as coverage per device pixel, the glows are laid through it.
    std::unique_ptr<juce::EdgeTable> glowClip;
    // The glows change by less than one alpha step per device pixel, so each 2 x 2 block of `glowArea`
    // shares one value. The fade of each corner (1 at the corner, 0 at its reach) per block, four blocks
    // side by side so that they are composed together: per block row, per group of four blocks, per corner.
    struct alignas(16) FourFades
    {
        float fade[4];
    };
    juce::Rectangle<int> glowArea;
    int blocksWide = 0, blocksHigh = 0, groupsWide = 0;
    std::vector<FourFades> glowFade;
    std::vector<juce::uint8> glowCorners; // per group: bit i set when corner i reaches one of its blocks
    std::vector<juce::uint8> glowBytes;   // one block row of glows, per device pixel
    std::vector<juce::uint16> keepBytes;  // 256 - glow alpha, per byte of glowBytes
    std::vector<juce::Rectangle<float>> gridShapes;    // the grid's lines
    std::vector<juce::Rectangle<int>> gridLines;       // device pixels they touch
    std::unique_ptr<juce::Graphics> backgroundContext; // draws the grid; made with the cache, not per frame
    Shown shown;
    // Badge numbers and weights laid out once per pad size and value, in a font made once.
    struct Texts
    {
        std::array<std::unique_ptr<juce::GlyphArrangement>, 4> numbers;
        std::array<std::array<std::unique_ptr<juce::GlyphArrangement>, 101>, 4> percents;
        int width = -1, height = -1;
    };
    Texts texts;
    juce::Font badgeFont;
    // The four badges' and the dot's five circles' coverage, which stands while the dot does.
    std::array<EllipseCoverage, 9> ellipses;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(XYPad)
};
} // namespace ui
