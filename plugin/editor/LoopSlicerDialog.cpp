#include "HalvexView.h"

#include "ExportRender.h"
#include "ViewTables.h"

// "Slice a loop...": the file dialog around the slicer the command line also uses. The dialog may answer
// after the editor has closed, so its callback holds only a weak reference to the view.

void HalvexView::openLoopSlicer()
{
    sliceChooser = std::make_unique<juce::FileChooser>(ui::strings::sliceTitle, juce::File(),
                                                       ui::strings::slicePatterns);
    const auto mode = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    sliceChooser->launchAsync(mode, [view = juce::Component::SafePointer<HalvexView>(this)](
                                        const juce::FileChooser& chooser) { sliceLoopFile(view, chooser); });
}

void HalvexView::sliceLoopFile(juce::Component::SafePointer<HalvexView> view,
                               const juce::FileChooser& chooser)
{
    if (view != nullptr)
        view->sliceChosenFile(chooser.getResult());
}

void HalvexView::sliceChosenFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return;
    const auto result = hx::sliceLoopFile(processor, file);
    setStatus(result.message);
}
