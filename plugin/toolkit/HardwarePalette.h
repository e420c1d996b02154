#pragma once
// The maker's shared hardware look: the toolkit colours, the hardware surface colours and the one font
// function every toolkit component draws text with.

#include <juce_graphics/juce_graphics.h>

namespace bv
{
namespace ui
{
namespace C
{
inline const juce::Colour panel{0xFFF9FAFB};
inline const juce::Colour panelHi{0xFFE3E6EA};
inline const juce::Colour orange{0xFFFF6A13};
inline const juce::Colour chromeLo{0xFF5C636B};
inline const juce::Colour text{0xFF1C1E22};
inline const juce::Colour textDim{0xFF5F656D};
inline const juce::Colour dark{0xFF0C0D0F};
} // namespace C

// JUCE's default sans-serif at this height, bold or plain.
juce::Font font(float size, bool bold);
} // namespace ui

namespace hw
{
namespace col
{
inline const juce::Colour body{0xFFD9DCDF};   // the metal body under the grain texture
inline const juce::Colour pocket{0xFFDEE1E4}; // the recess around the blend pad
inline const juce::Colour screen{0xFF07080A}; // bottom colour of every screen
inline const juce::Colour orange{0xFFFF6A13}; // a lit keycap
} // namespace col
} // namespace hw
} // namespace bv
