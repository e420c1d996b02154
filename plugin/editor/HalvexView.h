#pragma once
// The main view: one fixed 1080 x 750 design that walks the user through four steps (drop samples,
// pick a sound, blend and shape, play or drag). The editor shell scales it as a whole; the view never
// sees another size. Message thread only.

#include "FrameTickPacer.h"
#include "PlintHistoryBar.h"
#include "ui/DragTile.h"
#include "ui/Knob.h"
#include "ui/LookAndFeel.h"
#include "ui/SampleSlot.h"
#include "ui/WaveDisplay.h"
#include "ui/XYPad.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class HalvexAudioProcessor;

class HalvexView : public juce::Component, public juce::Timer
{
public:
    static constexpr int kWidth = 1080;
    static constexpr int kHeight = 750;
    static constexpr int kTimerMs = 33;
    static constexpr int kLinkTooltipTicks = 15;
    // The settings history ticks on every third tick (about its own 100 ms), the history bar refreshes
    // on every sixth (about its own 200 ms).
    static constexpr int kHistoryTicks = 3;
    static constexpr int kHistoryBarTicks = 6;
    // The tooltip window looks at the pointer on every fourth tick (about its own 123 ms).
    static constexpr int kTooltipTicks = 4;

    explicit HalvexView(HalvexAudioProcessor& processor);
    ~HalvexView() override;

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;

    void paintStep(juce::Graphics& g, juce::Rectangle<int> area, int number, const juce::String& text);

    // The actions behind the controls; the controls call them, and so can a test.
    void styleChanged();
    void surprise();
    void typeChosen(int type);
    void generate();
    void mutate();
    void previewSwitched();
    void advancedSwitched();
    void memoryClicked(int memory);
    void chainSwitched();
    void openLoopSlicer();
    // The slicer dialog's answer; only an existing file is sliced (a folder or a cancel changes nothing).
    void sliceChosenFile(const juce::File& file);
    static void sliceLoopFile(juce::Component::SafePointer<HalvexView> view,
                              const juce::FileChooser& chooser);

    void setStatus(const juce::String& message);

    // The pointer came over the view or left it (also told by the view's own mouse listening): the
    // tooltip window exists only while the pointer is over the view.
    void pointerEntered();
    void pointerLeft();
    // A click (no `wheel`) or a wheel turn inside the view, passed on to the tooltip window.
    void passToTooltips(const juce::MouseEvent& e, const juce::MouseWheelDetails* wheel = nullptr);
    bool hasTooltipWindow() const { return tooltipWindow.has_value(); }

    // A frame of the window at `nowMs` (the millisecond counter): runs the tick when it is due and
    // decides whether frames or the timer pace it. Public so that a test can stand in for the display.
    void frameArrived(double nowMs);

    class AdvancedPanel : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override;
    };

private:
    void buildHeader();
    void paintHeader(juce::Graphics& g);
    void paintBody(juce::Graphics& g);
    void buildSoundStep();
    void buildBlendStep();
    void buildPlayStep();
    void setFocusOrder();
    void layoutAdvancedPanel();
    void showMemoryState();
    void rebuildLinkTooltip();
    void showPreviewState(bool on);
    juce::RangedAudioParameter* parameter(const juce::String& id) const;
    void writeWithGesture(const juce::String& id, float plainValue);
    void writeWithoutGesture(const juce::String& id, float plainValue);

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    HalvexAudioProcessor& processor;
    ui::LookAndFeel lookAndFeel;
    // Made when the pointer comes over the view and dropped when it leaves: JUCE's tooltips poll the
    // mouse, 8 times a second. The polls ride on the tick; the window's own timer (a private base
    // of JUCE's, which only a cast reaches) is stopped, so a resting pointer wakes nothing.
    std::optional<juce::TooltipWindow> tooltipWindow;
    bool tooltipsPoll = false;
    juce::Timer& tooltipTimer();
    struct PointerWatch : juce::MouseListener
    {
        explicit PointerWatch(HalvexView& v) : view(v) {}
        void mouseEnter(const juce::MouseEvent&) override { view.pointerEntered(); }
        void mouseExit(const juce::MouseEvent&) override { view.pointerLeft(); }
        void mouseDown(const juce::MouseEvent& e) override { view.passToTooltips(e); }
        void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override
        {
            view.passToTooltips(e, &w);
        }
        HalvexView& view;
    } pointerWatch{*this};
    bv::PlintHistoryBar historyBar;
    juce::Slider tempoSlider;
    juce::Label tempoLabel;
    juce::ToggleButton syncToggle{"Sync"};
    juce::ToggleButton snapToggle{"Snap to key"};
    juce::ToggleButton linkToggle{"Link"};
    juce::ComboBox keyBox;
    juce::ComboBox scaleBox;
    std::unique_ptr<SliderAttachment> tempoAttachment;
    std::unique_ptr<ButtonAttachment> syncAttachment, snapAttachment;
    std::unique_ptr<ComboBoxAttachment> scaleAttachment;
    int tickCount = 0;
    std::unique_ptr<ComboBoxAttachment> keyAttachment;
    std::unique_ptr<ButtonAttachment> linkAttachment;
    std::array<std::unique_ptr<ui::SampleSlot>, 4> slotViews;
    juce::TextButton sliceButton{"Slice a loop..."};
    std::unique_ptr<juce::FileChooser> sliceChooser;
    juce::ComboBox styleBox;
    juce::TextButton surpriseButton{"Surprise Me"};
    std::array<juce::TextButton, 13> typeButtons;
    std::unique_ptr<ui::Knob> energyKnob;
    std::unique_ptr<ui::Knob> characterKnob;
    juce::TextButton generateButton{"GENERATE"};
    juce::TextButton mutateButton{"Mutate"};
    juce::TextButton prevButton{"<"};
    juce::TextButton nextButton{">"};
    juce::Label soundLabel;
    ui::XYPad blendPad{processor};
    ui::WaveDisplay waveDisplay{processor};
    std::vector<std::unique_ptr<ui::Knob>> mainKnobs;
    AdvancedPanel advancedPanel;
    std::vector<std::unique_ptr<ui::Knob>> advancedKnobs;
    juce::ComboBox rateBox;
    juce::ComboBox fusionBox;
    juce::Label rateLabel{{}, "Motion Rate"};
    juce::Label fusionLabel{{}, "Fusion Mode"};
    std::unique_ptr<ComboBoxAttachment> rateAttachment, fusionAttachment;
    juce::TextButton previewButton{"Play Preview"};
    juce::TextButton advancedButton{"Advanced"};
    ui::DragTile loopTile;
    ui::DragTile oneShotTile;
    std::array<juce::TextButton, 4> memoryButtons;
    juce::ToggleButton chainToggle{"Chain"};
    juce::Label statusLabel;
    juce::Rectangle<int> headerArea, samplesStepArea, soundStepArea, blendStepArea, playStepArea,
        patternsArea;
    int lastSlotsVersion = -1;

    // The title's measured widths ("NIMBEL", "ZENTREL", both words), taken once: measuring text is the
    // dearest part of a paint.
    struct TitleWidths
    {
        float first = 0.0f, second = 0.0f, both = 0.0f;
    } titleWidths;

    // Everything the tick shows, read without building anything: while it stands still (and no control
    // was worked since) a tick touches nothing, so an idle editor costs next to nothing. The pad is
    // redrawn only when its part moves.
    struct LiveInputs
    {
        float blendX = -1.0f, blendY = -1.0f, morphX = -1.0f, morphY = -1.0f;
        int slotsVersion = -1;
        bool padEquals(const LiveInputs& o) const;
        // The raw values of `style`, `type`, `energy` and `character`, as the parameters hold them.
        std::array<float, 4> choices{-1.0f, -1.0f, -1.0f, -1.0f};
        int seedIndex = -1, seedCount = -1;
        bool synced = false, playing = false;
        float bpm = 0.0f;
        bool operator==(const LiveInputs& o) const;
    };
    LiveInputs shown;
    // Set when the user works a control the tick keeps in step (style box, type buttons, preview): the
    // next tick then puts it right even if nothing else moved.
    bool controlsStale = true;
    std::array<const std::atomic<float>*, 6> watchedValues{};
    LiveInputs readLiveInputs() const;

    // The grained metal body, rendered once per device scale: tiling the grain over every repainted
    // region was most of a tick's cost.
    juce::Image bodyImage;
    float bodyScale = 0.0f;

    // While the window draws frames the tick rides on them and the timer is stopped: an idle editor
    // then wakes the message thread for nothing of its own. Without a window, or with frames slower
    // than the tick, the timer paces it. Declared last, so no frame arrives while children go.
    ui::FrameTickPacer framePacer{kTimerMs};
    juce::VBlankAttachment frames{this, [this] { frameArrived(juce::Time::getMillisecondCounterHiRes()); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HalvexView)
};
