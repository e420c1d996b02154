#pragma once
// The fused sound as the engine would build it right now: harmonics 1 to 64 as bars and two cycles of the
// wavetable as a curve. The view's timer calls refresh(), which reads the engine's live blend and scan.

#include "HarmonicTables.h"
#include "LevelBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class HalvexAudioProcessor;

namespace ui
{
class WaveDisplay : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int kBars = 64;
    static constexpr int kCurvePoints = 400;
    static constexpr int kMaxHarmonics = 72;

    explicit WaveDisplay(HalvexAudioProcessor& processor);
    ~WaveDisplay() override;

    void paint(juce::Graphics&) override;
    // What every paint covers with opaque pixels (the glass within its rounded corners, with a margin
    // for a blit rounded to whole device pixels): a parent need not draw beneath it.
    juce::Rectangle<int> opaqueArea() const { return getLocalBounds().reduced(8); }

    // Fuses the slots at the engine's live blend and scan with the present parameters, rebuilds the
    // cycle and repaints; does nothing when none of those inputs changed since the last refresh.
    // Message thread; allocates nothing.
    void refresh();

    HalvexAudioProcessor& processor;
    hx::LevelBuilder tableBuilder; // FFTW when the system has it: a tenth of the cost of the plain transform
    hx::Spectrum spectrum{};
    std::array<float, hx::kSpectrumSize> tiltCurve{};
    std::array<float, hx::kTableLength> table{};

private:
    struct Inputs
    {
        std::array<const hx::AnalyzedSample*, 4> samples{};
        float x = -1.0f, y = -1.0f, scan = -1.0f, tilt = 0.0f;
        int fusion = -1;
        bool operator==(const Inputs& o) const
        {
            return samples == o.samples && x == o.x && y == o.y && scan == o.scan && tilt == o.tilt &&
                   fusion == o.fusion;
        }
    };
    Inputs lastInputs;
    bool built = false;

    // The picture is drawn into `picture` (device pixels) only after a refresh rebuilt the sound or when
    // the size or device scale changed, over the screen glass kept in `glass`; other repaints blit it.
    void drawPicture(juce::Graphics&) const;
    juce::Image glass, picture;
    std::unique_ptr<juce::Graphics> pictureContext;
    float pictureScale = 0.0f;
    int version = 0, pictureVersion = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WaveDisplay)
};
} // namespace ui
