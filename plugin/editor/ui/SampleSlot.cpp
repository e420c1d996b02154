/*
 * Lets the user fill or clear one sample slot and draws what it holds. Clicks, the accessibility
 * press and dropped files all lead to load(), which reads the file, installs the sample in the
 * processor and reports the outcome. The component keeps no sample of its own: loaded() and
 * paint() ask the processor each time, so a repaint is enough to show a change. The hover and drag
 * flags affect painting only.
 */
#include "ui/SampleSlot.h"

#include "AudioFileLoading.h"
#include "Constants.h"
#include "PluginProcessor.h"
#include "ui/Palette.h"
#include "ui/PressTracking.h"

#include <cmath>

namespace ui
{
SampleSlot::SampleSlot(HalvexAudioProcessor& owner, int index, StatusCallback status)
    : processor(&owner), slotIndex(index), onStatus(std::move(status))
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip("Drag an audio file here (or click to browse). Drop several files at once to fill the next "
               "slots too.");
    setTitle("Sample slot " + juce::String(slotIndex + 1));
    setHelpText(getTooltip());
}

SampleSlot::~SampleSlot() = default;

bool SampleSlot::loaded() const
{
    return processor->getSlot(slotIndex) != nullptr;
}

bool SampleSlot::acceptable(const juce::File& file)
{
    // Checks only that the file exists and has a listed extension; whether it can be read is found
    // out in load().
    return file.existsAsFile() && file.hasFileExtension(kExtensions);
}

juce::Rectangle<int> SampleSlot::clearBox() const
{
    // The hit area reaches 4 pixels beyond the 24-pixel box in which paint() draws the "x", on
    // each side. Move both together.
    return {getWidth() - 34, 2, 32, 32};
}

// The slot can differ from slotIndex, because a drop of several files also fills later slots.
void SampleSlot::load(int slot, const juce::File& file)
{
    // The shared hardened reader: damaged, huge or lying files end in its message, never in a hang.
    const auto result = hx::loadSampleFile(file);
    juce::String message = result.error;
    // When reading fails the slot keeps the sample it had, and only the error message goes out.
    if (result.sample != nullptr)
    {
        processor->installSlot(slot, result.sample);
        message = "Slot " + juce::String(slot + 1) + ": " + result.sample->name + "  (" +
                  result.sample->describeRoot() + ")";
    }
    onStatus(message);
    // The sample may have gone to a neighbouring slot, so the parent is repainted to refresh its
    // component as well.
    if (auto* parent = getParentComponent())
        parent->repaint();
    else
        repaint();
}

void SampleSlot::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void SampleSlot::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void SampleSlot::mouseUp(const juce::MouseEvent& e)
{
    if (movedSincePress(e))
        return;
    // The corner clears only a loaded slot; in an empty one the same click opens the file dialog.
    if (loaded() && clearBox().contains(e.getPosition()))
    {
        processor->installSlot(slotIndex, nullptr);
        onStatus("Slot " + juce::String(slotIndex + 1) + " cleared");
        repaint();
        return;
    }
    browse();
}

void SampleSlot::browse()
{
    // The chooser is kept in a member because the dialog is still open after browse() returns, and
    // destroying the chooser would end it.
    chooser = std::make_unique<juce::FileChooser>(
        "Choose sample " + juce::String(slotIndex + 1),
        juce::File::getSpecialLocation(juce::File::userMusicDirectory), kWildcard, true);
    chooser->launchAsync(
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [safe = juce::Component::SafePointer<SampleSlot>(this)](const juce::FileChooser& dialog)
        {
            const auto result = dialog.getResult();
            // Cancelling gives an empty File, which fails existsAsFile(). The safe pointer is null
            // if the slot was deleted while the dialog was open.
            if (safe != nullptr && result.existsAsFile())
                safe->load(safe->slotIndex, result);
        });
}

bool SampleSlot::isInterestedInFileDrag(const juce::StringArray& files)
{
    // One acceptable file is enough to take the drag, since filesDropped() skips the others. The
    // path test comes first because juce::File expects an absolute path.
    for (const auto& path : files)
        if (juce::File::isAbsolutePath(path) && acceptable(juce::File(path)))
            return true;
    return false;
}

void SampleSlot::fileDragEnter(const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void SampleSlot::fileDragExit(const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void SampleSlot::filesDropped(const juce::StringArray& files, int, int)
{
    dragOver = false;
    // Unacceptable files use up no slot: two good files with a bad one between them, dropped on
    // index 0, go to indices 0 and 1. Files beyond the last slot are ignored.
    int target = slotIndex;
    for (const auto& path : files)
    {
        if (target >= hx::kNumSlots)
            break;
        if (!juce::File::isAbsolutePath(path) || !acceptable(juce::File(path)))
            continue;
        // A file that then fails to read still uses up its slot position.
        load(target, juce::File(path));
        ++target;
    }
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> SampleSlot::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press, [this] { browse(); }));
}

void SampleSlot::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const float W = std::max(0.0f, w - 4.0f), H = std::max(0.0f, h - 4.0f);
    const auto C = slotColour(slotIndex);
    const auto& sample = processor->getSlot(slotIndex);
    const bool isLoaded = sample != nullptr;
    const juce::Rectangle<float> body(2.0f, 2.0f, W, H);

    g.setColour(dragOver ? C.withAlpha(static_cast<juce::uint8>(0x1F)) : panel);
    g.fillRoundedRectangle(body, 12.0f);

    // A drag outranks loaded and loaded outranks hover, so the border of a loaded slot stays at
    // 153 under the mouse.
    const juce::uint8 borderAlpha = dragOver ? 0xFF : isLoaded ? 153 : hovered ? 128 : 56;
    g.setColour(C.withAlpha(borderAlpha));
    if (isLoaded || dragOver)
    {
        g.drawRoundedRectangle(body, 12.0f, dragOver ? 2.5f : 1.5f);
    }
    else
    {
        juce::Path outline, dashed;
        outline.addRoundedRectangle(body, 12.0f);
        const float dashes[] = {6.0f, 5.0f};
        // Dashes of 6 pixels with gaps of 5. The result is the outline of the dashes as a shape,
        // so it is filled and not stroked.
        juce::PathStrokeType(1.5f).createDashedStroke(dashed, outline, dashes, 2);
        g.fillPath(dashed);
    }

    const juce::Rectangle<float> badge(12.0f, 11.0f, 22.0f, 22.0f);
    g.setColour(C);
    g.fillEllipse(badge);
    g.setColour(juce::Colours::black);
    g.setFont(font(13.0f, true));
    g.drawText(juce::String(slotIndex + 1), badge, juce::Justification::centred, false);

    // An empty slot is finished here; everything below dereferences the sample.
    if (!isLoaded)
    {
        g.setColour(hovered ? text : textDim);
        g.setFont(font(14.0f, true));
        g.drawFittedText(
            "Drop sample " + juce::String(slotIndex + 1) + " here\nor click to browse",
            juce::Rectangle<float>(12.0f, 12.0f, std::max(0.0f, W - 20.0f), std::max(0.0f, H - 20.0f))
                .toNearestInt(),
            juce::Justification::centred, 2);
        return;
    }

    g.setColour(text);
    g.setFont(font(14.0f, true));
    // The name ends at w - 42, 8 pixels short of the clear area.
    g.drawText(sample->name, juce::Rectangle<float>(42.0f, 11.0f, std::max(0.0f, W - 80.0f), 22.0f),
               juce::Justification::centredLeft, true);
    g.setColour(hovered ? text : textDim);
    g.setFont(font(16.0f, true));
    g.drawText("x", juce::Rectangle<float>(w - 30.0f, 6.0f, 24.0f, 24.0f), juce::Justification::centred,
               false);

    const float waveW = std::max(0.0f, W - 24.0f);
    // Half the wave's height. At h = 120, H is 116, half is 22 and y0 is 66, so a full-scale wave
    // spans 44 to 88 and stays above the text line at 96 to 112.
    const float half =
        std::max(0.0f, std::max(0.0f, std::max(0.0f, H - 24.0f) + 14.0f - 44.0f) - 18.0f) * 0.5f;
    const float y0 = 44.0f + half;
    const auto& envelope = sample->overview;
    const size_t m = envelope.size();
    // Two points are the least that can be drawn; with one, the step would divide by zero.
    if (m >= 2)
    {
        const float step = waveW / static_cast<float>(m - 1);
        juce::Path wave;
        // Room for the 2 * m lines at three stored values each, plus the start and the close.
        wave.preallocateSpace(static_cast<int>(6 * m + 8));
        wave.startNewSubPath(14.0f, y0);
        for (size_t i = 0; i < m; ++i)
            wave.lineTo(14.0f + static_cast<float>(i) * step, y0 - envelope[i] * half);
        // Goes back from right to left along the mirrored lower edge, so the two passes form one
        // closed shape. The test before the decrement lets the unsigned index reach 0 and stop.
        for (size_t i = m; i-- > 0;)
            wave.lineTo(14.0f + static_cast<float>(i) * step, y0 + envelope[i] * half);
        wave.closeSubPath();
        g.setGradientFill(juce::ColourGradient(C.withAlpha(static_cast<juce::uint8>(0xE6)), 14.0f, y0,
                                               C.withAlpha(static_cast<juce::uint8>(0x59)), 14.0f + waveW, y0,
                                               false));
        g.fillPath(wave);
    }

    // 88200 samples at 44100 Hz show as 2.00 s; a rate of 0 shows 0 s instead of dividing by it.
    const double seconds =
        sample->sampleRate > 0.0 ? static_cast<double>(sample->audio.size()) / sample->sampleRate : 0.0;
    // The text line keeps its lower edge at t + 8 and shrinks below 16 pixels when the slot is
    // very low.
    const float t = std::max(0.0f, H - 12.0f), hh = std::min(t, 16.0f);
    g.setColour(textDim);
    g.setFont(font(12.0f, false));
    g.drawText(sample->describeRoot() + "   " + juce::String(seconds, 2) + " s",
               juce::Rectangle<float>(14.0f, t + 8.0f - hh, waveW, hh), juce::Justification::centredLeft,
               true);
}
} // namespace ui
