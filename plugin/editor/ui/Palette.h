#pragma once
// The editor's colours and fonts: the named palette every widget paints with, the four slot colours and
// the vertical metal gradient that outlines several controls.

#include <juce_graphics/juce_graphics.h>

namespace ui
{
inline const juce::Colour bg{0xFFE8EAED};
inline const juce::Colour panel{0xFFF9FAFB};
inline const juce::Colour panelHi{0xFFE3E6EA};
inline const juce::Colour text{0xFF1C1E22};
inline const juce::Colour textDim{0xFF5F656D};
inline const juce::Colour accent{0xFFFF7A1A};
inline const juce::Colour accent2{0xFFC8CDD3};
inline const juce::Colour orangeHi{0xFFFFA64D};
inline const juce::Colour chromeHi{0xFFF6F7F9};
inline const juce::Colour ink{0xFF141414};

// JUCE's default sans-serif at this height, bold or plain.
juce::Font font(float size, bool bold);

// Slot i's colour (i & 3): the sample slots and the blend pad's corners share it.
juce::Colour slotColour(int index);

// The vertical chrome gradient from y = top to y = bottom.
juce::ColourGradient chromeGradient(float top, float bottom);
} // namespace ui
