#pragma once
// Whether the mouse moved between a press and this event. JUCE's own "dragged" flag also turns on for a
// press held longer than 300 ms, which would turn a slow click into a drag.

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
inline bool movedSincePress(const juce::MouseEvent& e)
{
    return e.position != e.mouseDownPosition ||
           (e.mouseWasDraggedSinceMouseDown() && e.source.hasMovedSignificantlySincePressed());
}
} // namespace ui
