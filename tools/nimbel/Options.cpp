/*
 * Turns option text into numbers, seeds and list indices, and reports failure by return value so
 * that each command words its own error. findKey goes through findName, which falls back on
 * parseNumber, so a key may be a name, an index or a flat. Spaces around the text are ignored
 * throughout.
 */
#include "Commands.h"

#include "Params.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace nimbel
{
bool parseNumber(const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    // strtod sets errno but never clears it, so an old error would make a good number fail.
    errno = 0;
    value = std::strtod(utf8.c_str(), &end);
    return errno == 0 && end == utf8.c_str() + utf8.size() && std::isfinite(value);
}

bool parseSeed(const juce::String& text, juce::int64& value)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(utf8.c_str(), &end, 10);
    return errno == 0 && end == utf8.c_str() + utf8.size();
}

std::optional<int> findName(const juce::StringArray& names, const juce::String& text)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].equalsIgnoreCase(text.trim()))
            return i;
    double number = 0.0;
    if (parseNumber(text, number) && number == std::floor(number) && number >= 0 && number < names.size())
        return static_cast<int>(number);
    return std::nullopt;
}

std::optional<int> findKey(const juce::String& text)
{
    if (const auto index = findName(hx::keyNames(), text))
        return index;
    // Flats name the same keys: Bb is A#.
    const auto t = text.trim();
    // Adding 11 modulo 12 goes one semitone down without turning negative: Cb is (0 + 11) % 12 =
    // 11, which is B.
    if (t.length() == 2 && (t[1] == 'b' || t[1] == 'B'))
        if (const auto natural = findName(hx::keyNames(), t.substring(0, 1)))
            return (*natural + 11) % 12;
    return std::nullopt;
}
} // namespace nimbel
