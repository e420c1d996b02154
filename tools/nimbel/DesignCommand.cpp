/*
 * Turns the command line into a generated patch and pattern and prints them as text, without
 * making a processor or rendering audio. designCommand starts from the defaults in Options and
 * lets parseOptions overwrite them. The same values then go to hx::generateSound,
 * hx::describeSound and hx::makePattern, so the printed parts belong to one design. Parsing
 * finishes before the first result line is printed, so a wrong option leaves standard output
 * empty.
 */
#include "Commands.h"

#include "Generator.h"
#include "Params.h"
#include "Styles.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

// nimbel design: the patch and preview pattern the instrument designs for a sound choice and a seed,
// printed from the same generator functions the plug-in calls.

namespace nimbel
{
namespace
{
const char* const kDesignUsage =
    "usage: nimbel design [--type NAME] [--style NAME] [--energy X] [--character X] [--seed N]\n"
    "                     [--key NAME] [--scale NAME] [--loaded DDDD]\n"
    "\n"
    "Prints the generated patch (one 'id value' line per parameter), its gate pattern, its\n"
    "description and the four-bar preview pattern (start length note velocity per line).\n"
    "\n"
    "  --type NAME       sound type (default Lead)\n"
    "  --style NAME      style (default Free)\n"
    "  --energy X        energy 0..1 (default 0.5)\n"
    "  --character X     dark-bright 0..1 (default 0.5)\n"
    "  --seed N          seed (default 20240611)\n"
    "  --key NAME        key of the pattern (default A)\n"
    "  --scale NAME      scale of the pattern (default Minor)\n"
    "  --loaded DDDD     four digits 0 or 1: which of slots 1-4 count as loaded (default 0000)\n"
    "\n"
    "Names are matched ignoring case.";

// The defaults, with type, style, key and scale as indices into the hx name lists: key 9 is A,
// counting from C as 0. The usage text states the same defaults in words, so the two have to be
// changed together.
struct Options
{
    int type = 1;
    int style = 0;
    float energy = 0.5f;
    float character = 0.5f;
    juce::int64 seed = 20240611;
    int key = 9;
    int scale = 0;
    std::array<bool, 4> loaded{};
};

// The format goes straight to snprintf, so it must hold exactly one conversion, for a double. Text
// beyond 63 characters is cut off.
juce::String formatted(const char* format, double a)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, a);
    return text;
}

// Prints and returns the exit status in one go, so a caller can write it as a return value or as
// one arm of a conditional.
int usageError(const juce::String& message)
{
    printError("nimbel design: " + message);
    return kExitUsage;
}

// Accepts a number from 0 to 1 with nothing after it: "0.5x" stops strtod at the x and is refused.
// The range test is written as a negated "inside" so that NaN, which strtod reads from "nan" and
// which fails every comparison, is refused too. On failure out keeps its value.
bool parseUnit(const juce::String& text, float& out)
{
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    if (utf8.empty() || end == nullptr || *end != '\0' || !(value >= 0.0 && value <= 1.0))
        return false;
    out = static_cast<float>(value);
    return true;
}

// The digits stand for slots 1 to 4 from left to right, so "1010" marks slots 1 and 3. Both checks
// come before the first write, so a bad text leaves out unchanged.
bool parseLoaded(const juce::String& text, std::array<bool, 4>& out)
{
    if (text.length() != 4 || !text.containsOnly("01"))
        return false;
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = text[i] == '1';
    return true;
}

// Parses the options; returns 0 when they are all valid, otherwise the exit status.
int parseOptions(const juce::StringArray& args, Options& o)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& option = args[i];
        if (!option.startsWith("--"))
            return usageError("unexpected argument '" + option + "'\n\n" + kDesignUsage);
        if (i + 1 >= args.size())
            return usageError("missing value for " + option);
        // Takes the next argument whatever it looks like and moves i past it. In "--type --style"
        // the second word is therefore looked up as a type name and reported as unknown. An option
        // given twice keeps its last value.
        const auto& value = args[++i];

        // Stores a found index or reports the text with the list of valid names. The caller does
        // the lookup, because a key goes through findKey, which also knows flats, and the other
        // lists through findName.
        auto byName =
            [&value](std::optional<int> found, const juce::StringArray& names, const char* what, int& out)
        {
            if (found)
            {
                out = *found;
                return 0;
            }
            return usageError(juce::String("unknown ") + what + " '" + value + "'; valid " + what +
                              "s: " + names.joinIntoString(", "));
        };

        int status = 0;
        if (option == "--type")
            status = byName(findName(hx::typeNames(), value), hx::typeNames(), "type", o.type);
        else if (option == "--style")
            status = byName(findName(hx::styleNames(), value), hx::styleNames(), "style", o.style);
        else if (option == "--key")
            status = byName(findKey(value), hx::keyNames(), "key", o.key);
        else if (option == "--scale")
            status = byName(findName(hx::scaleNames(), value), hx::scaleNames(), "scale", o.scale);
        else if (option == "--energy")
            status = parseUnit(value, o.energy) ? 0 : usageError("--energy needs a number from 0 to 1");
        else if (option == "--character")
            status = parseUnit(value, o.character) ? 0 : usageError("--character needs a number from 0 to 1");
        else if (option == "--seed")
            status = parseSeed(value, o.seed) ? 0 : usageError("--seed needs a whole number");
        else if (option == "--loaded")
            status =
                parseLoaded(value, o.loaded) ? 0 : usageError("--loaded needs four digits 0 or 1, e.g. 1010");
        else
            status = usageError("unknown option '" + option + "'\n\n" + kDesignUsage);
        // Stops at the first bad option. Values parsed before it stay in o, so the caller must not
        // use o unless the status is 0.
        if (status != 0)
            return status;
    }
    return 0;
}
} // namespace

int designCommand(const juce::StringArray& args)
{
    if (wantsHelp(args))
    {
        printLine(kDesignUsage);
        return 0;
    }

    Options o;
    if (const int status = parseOptions(args, o); status != 0)
        return status;

    // The loaded flags are passed only here, and key and scale only to the pattern below.
    const auto patch = hx::generateSound(o.type, o.energy, o.character, o.seed, o.loaded, o.style);
    for (const auto& [id, value] : patch.params)
        printLine(id + " " + formatted("%.6g", static_cast<double>(value)));

    // Pads to at least four hex digits, so 0xF0 prints as 0x00F0.
    char gate[16];
    std::snprintf(gate, sizeof(gate), "%04X", static_cast<unsigned>(patch.gatePattern));
    printLine("gatePattern 0x" + juce::String(gate));
    printLine("description " + hx::describeSound(o.type, o.energy, o.character, o.style));

    for (const auto& e : hx::makePattern(o.type, o.key, o.scale, o.energy, o.seed, o.style))
    {
        char line[96];
        std::snprintf(line, sizeof(line), "%.4f %.4f %d %.3f", e.start, e.length, e.note,
                      static_cast<double>(e.velocity));
        printLine(line);
    }
    return 0;
}
} // namespace nimbel
