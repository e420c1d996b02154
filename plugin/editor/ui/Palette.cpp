/*
 * Builds the editor's fonts, slot colours and chrome gradient from fixed values.
 */
#include "ui/Palette.h"

#include <array>

namespace ui
{
juce::Font font(float size, bool bold)
{
    return juce::Font(size, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Colour slotColour(int index)
{
    static constexpr std::array<juce::uint32, 4> kSlotColours{0xFFFF7A1A, 0xFF8D939A, 0xFFFFB054, 0xFF4F545B};
    // The mask wraps indices outside the table: 5 gives entry 1 and -1 gives entry 3.
    return juce::Colour(kSlotColours[static_cast<size_t>(index & 3)]);
}

juce::ColourGradient chromeGradient(float top, float bottom)
{
    juce::ColourGradient gradient(chromeHi, 0.0f, top, juce::Colour(0xFFC3C8CE), 0.0f, bottom, false);
    // The stops at 0.48 and 0.52 nearly touch, which makes a sharp edge across the middle.
    gradient.addColour(0.48, juce::Colour(0xFFD9DDE1));
    gradient.addColour(0.52, juce::Colour(0xFFA9AFB6));
    gradient.addColour(0.85, juce::Colour(0xFFB4B9BF));
    return gradient;
}
} // namespace ui
