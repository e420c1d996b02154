// Cost of drawing the editor's widgets: one paint of each at 1x and 2x into an image the size the main
// view gives it, and the wave display's refresh (spectrum fusion plus one 2048-sample cycle) that the
// view's 33 ms timer runs on every tick.

#include "HardwareDrawing.h"
#include "HardwareKnob.h"
#include "PlintHistoryBar.h"
#include "PluginProcessor.h"
#include "SampleAnalysis.h"
#include "ui/DragTile.h"
#include "ui/Knob.h"
#include "ui/LookAndFeel.h"
#include "ui/SampleSlot.h"
#include "ui/WaveDisplay.h"
#include "ui/XYPad.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
std::shared_ptr<const hx::AnalyzedSample> benchSample(double hz)
{
    std::vector<float> x(44100);
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = 0.0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin(2.0 * juce::MathConstants<double>::pi * hz * h * static_cast<double>(i) / 44100.0) /
                 h;
        x[i] = static_cast<float>(0.3 * v * std::exp(-2.0 * static_cast<double>(i) / 44100.0));
    }
    return hx::analyzeAudio(x.data(), static_cast<int>(x.size()), 44100.0, "Bench");
}

// A processor with four samples loaded and a look and feel, built once for all widget benchmarks.
struct Rig
{
    Rig()
    {
        for (int i = 0; i < 4; ++i)
            processor.installSlot(i, benchSample(55.0 * (i + 1)));
    }
    HalvexAudioProcessor processor;
    ui::LookAndFeel look;
};

Rig& rig()
{
    static Rig r;
    return r;
}

// Paints the component into a cleared image of its size times `scale`, once per iteration.
void paintLoop(benchmark::State& state, juce::Component& component, float scale)
{
    component.setLookAndFeel(&rig().look);
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(component.getWidth()) * scale),
                      juce::roundToInt(static_cast<float>(component.getHeight()) * scale), true);
    const auto paintOnce = [&]
    {
        image.clear(image.getBounds());
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        component.paintEntireComponent(g, false);
    };
    // The first paint loads the typeface and fills JUCE's glyph cache; the editor pays that once.
    paintOnce();
    for (auto _ : state)
        paintOnce();
    component.setLookAndFeel(nullptr);
}

float scaleOf(const benchmark::State& state)
{
    return static_cast<float>(state.range(0));
}

void BM_PaintSampleSlot(benchmark::State& state)
{
    ui::SampleSlot slot(rig().processor, 0, [](const juce::String&) {});
    slot.setSize(252, 108);
    paintLoop(state, slot, scaleOf(state));
}

void BM_PaintBlendPad(benchmark::State& state)
{
    ui::XYPad pad(rig().processor);
    pad.setSize(330, 410);
    paintLoop(state, pad, scaleOf(state));
}

// The blend moving under motion: every paint finds new glow strengths (emptying and refilling slot 3
// changes them as a moving blend does). Painted: the whole pad into a cleared image, or what the view's
// tick repaints while the dot stands: the moving area when the live ring reaches past the screen's edge,
// else (as here, the live point in the middle) the screen alone.
enum class PadPart
{
    whole,
    movingArea,
    screen
};

void movingPadLoop(benchmark::State& state, PadPart part)
{
    ui::XYPad pad(rig().processor);
    pad.setSize(330, 410);
    pad.setLookAndFeel(&rig().look);
    const float scale = scaleOf(state);
    juce::Image image(juce::Image::ARGB, juce::roundToInt(330 * scale), juce::roundToInt(410 * scale), true);
    const auto third = rig().processor.getSlot(2);
    bool loaded = true;
    const auto paintOnce = [&]
    {
        loaded = !loaded;
        rig().processor.installSlot(2, loaded ? third : nullptr);
        // As JUCE's Linux window does with its ARGB image: clear what is repainted, then paint through
        // a context clipped to it.
        const auto area = part == PadPart::whole        ? pad.getLocalBounds()
                          : part == PadPart::movingArea ? pad.movingArea()
                                                        : pad.screenRepaintArea();
        const auto device = area * scale;
        image.clear(device);
        juce::LowLevelGraphicsSoftwareRenderer context(image, {}, device);
        juce::Graphics g(context);
        g.addTransform(juce::AffineTransform::scale(scale));
        pad.paintEntireComponent(g, false);
    };
    paintOnce();
    for (auto _ : state)
        paintOnce();
    rig().processor.installSlot(2, third);
    pad.setLookAndFeel(nullptr);
}

void BM_PaintBlendPadMoving(benchmark::State& state)
{
    movingPadLoop(state, PadPart::whole);
}

void BM_RepaintBlendPadMoving(benchmark::State& state)
{
    movingPadLoop(state, PadPart::screen);
}

void BM_RepaintBlendPadMovingArea(benchmark::State& state)
{
    movingPadLoop(state, PadPart::movingArea);
}

void BM_PaintWaveDisplay(benchmark::State& state)
{
    ui::WaveDisplay display(rig().processor);
    display.setSize(372, 88);
    display.refresh();
    paintLoop(state, display, scaleOf(state));
}

void BM_PaintDragTile(benchmark::State& state)
{
    ui::DragTile tile(
        "Drag Loop", "4 bars, in key & tempo", juce::Colour(0xFFC8CDD3), [] { return juce::File(); },
        [](const juce::String&) {});
    tile.setSize(210, 54);
    paintLoop(state, tile, scaleOf(state));
}

void BM_PaintKnob(benchmark::State& state)
{
    ui::Knob knob(rig().processor.parameters, "tone", "TONE", juce::Colour(0xFFFF7A1A), "Filter", false);
    knob.setSize(70, 149);
    paintLoop(state, knob, scaleOf(state));
}

void BM_PaintHistoryBar(benchmark::State& state)
{
    bv::PlintHistoryBar bar(rig().processor.history);
    bar.setSize(214, 24);
    paintLoop(state, bar, scaleOf(state));
}

void BM_PaintKeycapButton(benchmark::State& state)
{
    juce::TextButton button("GENERATE");
    button.getProperties().set("hero", true);
    button.setSize(310, 52);
    paintLoop(state, button, scaleOf(state));
}

void BM_PaintGrainTiledBody(benchmark::State& state)
{
    // The main view's background: body colour plus the tiled grain at 35 %, over the whole 1080 x 750.
    const float scale = scaleOf(state);
    juce::Image image(juce::Image::ARGB, juce::roundToInt(1080 * scale), juce::roundToInt(750 * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        g.fillAll(bv::hw::col::body);
        g.setTiledImageFill(bv::hw::grainTile(), 0, 0, 0.35f);
        g.fillRect(0, 0, 1080, 750);
    }
}

// A refresh whose inputs changed: fuse and build the cycle. Here the tilt changes (its curve is then
// made anew); under motion the blend and scan change instead (BM_WaveDisplayRefreshMoving).
void BM_WaveDisplayRefresh(benchmark::State& state)
{
    ui::WaveDisplay display(rig().processor);
    display.setSize(372, 88);
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        rig().processor.setParameterPlain("tilt", flip ? 0.1f : 0.0f);
        display.refresh();
    }
    rig().processor.setParameterPlain("tilt", 0.0f);
}

// The tick's refresh while motion moves the blend: new weights every time (emptying and refilling
// slot 3 changes them as a moving blend does), the tilt standing.
void BM_WaveDisplayRefreshMoving(benchmark::State& state)
{
    ui::WaveDisplay display(rig().processor);
    display.setSize(372, 88);
    const auto third = rig().processor.getSlot(2);
    bool loaded = true;
    for (auto _ : state)
    {
        loaded = !loaded;
        rig().processor.installSlot(2, loaded ? third : nullptr);
        display.refresh();
    }
    rig().processor.installSlot(2, third);
}

// The idle editor's tick: nothing moved, so the display neither rebuilds nor repaints.
void BM_WaveDisplayRefreshStill(benchmark::State& state)
{
    ui::WaveDisplay display(rig().processor);
    display.setSize(372, 88);
    display.refresh();
    for (auto _ : state)
        display.refresh();
}

// The blend section's tick while motion moves the blend: a rebuilt wave, and the wave and the pad's
// screen (with new glows) painted at 1x.
void BM_BlendSectionTickMoving(benchmark::State& state)
{
    ui::WaveDisplay display(rig().processor);
    display.setSize(372, 88);
    ui::XYPad pad(rig().processor);
    pad.setSize(330, 410);
    juce::Image waveImage(juce::Image::ARGB, 372, 88, true), padImage(juce::Image::ARGB, 330, 410, true);
    const auto third = rig().processor.getSlot(2);
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        rig().processor.installSlot(2, flip ? nullptr : third);
        display.refresh();
        {
            juce::Graphics g(waveImage);
            display.paintEntireComponent(g, false);
        }
        juce::Graphics g(padImage);
        g.reduceClipRegion(
            pad.screenRepaintArea()); // the dot stands, the ring inside: what refresh() repaints
        pad.paintEntireComponent(g, false);
    }
    rig().processor.installSlot(2, third);
}
} // namespace

BENCHMARK(BM_PaintSampleSlot)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintBlendPad)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintBlendPadMoving)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintBlendPadMoving)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintBlendPadMovingArea)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintWaveDisplay)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintDragTile)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintKnob)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintHistoryBar)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintKeycapButton)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintGrainTiledBody)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveDisplayRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveDisplayRefreshMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveDisplayRefreshStill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendSectionTickMoving)->Unit(benchmark::kMicrosecond);
