#pragma once
// The blend pad: a dark screen with one corner per sample slot. Dragging the dot writes morphX and morphY
// as one host gesture; the pad also shows where the engine's modulated blend really is, each loaded
// slot's weight and a glow per corner. Everything it shows is read at paint time.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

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

    // For the view's timer: repaints when anything the pad shows (dot, live point, weights, glows) moved
    // since the last paint, and does nothing while it all stands still.
    void refresh();

    HalvexAudioProcessor* processor;
    juce::RangedAudioParameter* xParam;
    juce::RangedAudioParameter* yParam;

private:
    void setFromPosition(juce::Point<float> position);
    // Pocket, screen, corner glows and grid: drawn into `background` only when the pad's size, the
    // device scale or a glow's strength changed, so a still pad repaints with one blit.
    const juce::Image& backgroundFor(float scale, const std::array<juce::uint8, 4>& glowAlphas);
    void composeGlows(float scale, const std::array<juce::uint8, 4>& glowAlphas);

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

    juce::Image base, background, glowLayer; // base: pocket and screen; background: base, glows and grid
    float backgroundScale = 0.0f;
    std::array<juce::uint8, 4> backgroundAlphas{};
    Shown shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(XYPad)
};
} // namespace ui
