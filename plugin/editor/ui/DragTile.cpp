/*
 * Turns a press on the tile into a rendered file and hands that file on. Drag and click both run
 * the producer synchronously, check the result and report through the status callback; they differ
 * in the last step, an external drag or the file browser. mouseDown clears dragStarted, mouseDrag
 * sets it and mouseUp reads it, so one press renders at most once. Both callbacks are called
 * without a null check and must be set.
 */
#include "ui/DragTile.h"

#include "ui/Palette.h"
#include "ui/PressTracking.h"

namespace ui
{
namespace
{
// The producer reports failure through its return value: an empty File, a missing path or a folder
// all count as no render.
bool usable(const juce::File& file)
{
    return file.existsAsFile();
}
} // namespace

DragTile::DragTile(const juce::String& titleText, const juce::String& subtitleText, juce::Colour tileColour,
                   Producer producer, StatusCallback status)
    : title(titleText), subtitle(subtitleText), colour(tileColour), produceFile(std::move(producer)),
      onStatus(std::move(status))
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setTooltip(
        "Drag me onto an Ableton audio track. Click to save the WAV and show it in your file browser.");
    setTitle(title);
    setDescription(subtitle);
    setHelpText(getTooltip());
}

DragTile::~DragTile() = default;

void DragTile::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void DragTile::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void DragTile::mouseDown(const juce::MouseEvent&)
{
    dragStarted = false;
}

void DragTile::mouseDrag(const juce::MouseEvent& e)
{
    // Five pixels of movement still do nothing and six start the drag. The flag keeps later drag
    // events of the same press from rendering again.
    if (dragStarted || e.getDistanceFromDragStart() <= kDragThreshold)
        return;
    // Set before rendering, so a failed render is not retried while the mouse keeps moving and
    // mouseUp does not take the press for a click.
    dragStarted = true;
    onStatus("Rendering...");
    const auto file = produceFile();
    if (!usable(file))
    {
        onStatus("Couldn't render the file");
        return;
    }
    onStatus("Drop it on an Ableton track!   (" + file.getFileName() + ")");
    startExternalDrag(file);
}

void DragTile::mouseUp(const juce::MouseEvent& e)
{
    if (dragStarted || movedSincePress(e))
        return;
    click();
}

void DragTile::click()
{
    const auto file = produceFile();
    if (!usable(file))
    {
        onStatus("Couldn't render the file");
        return;
    }
    onStatus("Saved: " + file.getFullPathName());
    showInFileBrowser(file);
}

void DragTile::startExternalDrag(const juce::File& file)
{
    // The false denies the drop target the right to move the file, so the rendered original stays
    // in place.
    juce::DragAndDropContainer::performExternalDragDropOfFiles({file.getFullPathName()}, false, this);
}

void DragTile::showInFileBrowser(const juce::File& file)
{
    file.revealToUser();
}

std::unique_ptr<juce::AccessibilityHandler> DragTile::createAccessibilityHandler()
{
    // Without a mouse the tile acts as its click: render, save and show the file.
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press, [this] { click(); }));
}

void DragTile::paint(juce::Graphics& g)
{
    const float W = std::max(0.0f, static_cast<float>(getWidth()) - 2.0f);
    const float H = std::max(0.0f, static_cast<float>(getHeight()) - 2.0f);
    const juce::Rectangle<float> body(1.0f, 1.0f, W, H);

    g.setColour(hovered ? panelHi.darker(0.08f) : panelHi);
    g.fillRoundedRectangle(body, 10.0f);
    g.setColour(colour.withAlpha(static_cast<juce::uint8>(hovered ? 0xE6 : 0x80)));
    g.drawRoundedRectangle(body, 10.0f, 1.5f);

    // Grip dots in three rows: with H = 100, e is 28 and band 44, which puts the dot centres at y
    // = 29, 51 and 73.
    const float e = 0.28f * H;
    const float band = std::max(0.0f, H - 2.0f * e);
    g.setColour(colour);
    for (int k = 0; k < 3; ++k)
    {
        const float top = e + 1.0f - 2.0f + static_cast<float>(k) * band / 2.0f;
        g.fillEllipse(10.0f, top, 4.0f, 4.0f);
        g.fillEllipse(17.0f, top, 4.0f, 4.0f);
    }

    const float P = std::min(W, 30.0f);
    const float x = P + 1.0f;
    const float width = std::max(0.0f, W - P - 6.0f);
    // The title sits at the bottom of the upper 55 percent and the subtitle at the top of the
    // rest, so the two lines meet at the split.
    const float split = 0.55f * H;
    g.setColour(text);
    g.setFont(font(15.0f, true));
    g.drawText(title, juce::Rectangle<float>(x, 1.0f, width, split), juce::Justification::bottomLeft, true);
    g.setColour(textDim);
    g.setFont(font(12.0f, false));
    g.drawText(subtitle, juce::Rectangle<float>(x, split + 1.0f, width, H - split),
               juce::Justification::topLeft, true);
}
} // namespace ui
