/*
 * Maps the bold flag to a JUCE font style.
 */
#include "HardwarePalette.h"

namespace bv::ui
{
juce::Font font(float size, bool bold)
{
    return juce::Font(size, bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace bv::ui
