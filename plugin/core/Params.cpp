/*
 * Ties each host parameter to the SynthParams field it fills, and converts values to and from the
 * texts people read and type. Small builder functions make the rows of one constant table, and
 * each builder decides which of the three member pointers a row may set. The SynthParams
 * constructor and readParams both walk that table and write through the pointer that is not null,
 * so a new row with a field needs no extra code in either. Raw values are matched to rows by
 * position, which makes the row order part of the contract with whoever fills RawValues.
 */
#include "Params.h"

#include "Styles.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace hx
{
namespace
{
// Default rounding mode: halves go to the even neighbour.
int roundHalfEven(float value)
{
    // Before rounding, 0.125 as a percentage is 12.5 and gives 12, while 0.375 is 37.5 and gives
    // 38. nearbyint follows the thread's current rounding mode.
    return static_cast<int>(std::nearbyint(value));
}

// Builders for the table rows, one per kind.
constexpr ParamSpec pct(const char* id, const char* name, float def, float SynthParams::*field)
{
    // The initialisers are positional and follow ParamSpec's declaration order, ending with
    // choices, real, whole and flag. Reordering the struct means reordering all the builders.
    return {id, name, ParamKind::Percent, 0.0f, 1.0f, 0.0f, 0.0f, def, nullptr, field, nullptr, nullptr};
}

// The only builder that sets a centre; the others leave it at 0.
constexpr ParamSpec time(const char* id, const char* name, float min, float max, float centre, float def,
                         float SynthParams::*field)
{
    return {id, name, ParamKind::Time, min, max, 0.0f, centre, def, nullptr, field, nullptr, nullptr};
}

constexpr ParamSpec real(const char* id, const char* name, ParamKind kind, float min, float max, float step,
                         float def, float SynthParams::*field)
{
    return {id, name, kind, min, max, step, 0.0f, def, nullptr, field, nullptr, nullptr};
}

constexpr ParamSpec flag(const char* id, const char* name, bool def, bool SynthParams::*field)
{
    // The default is stored as 1 or 0 and read back with a > 0.5 test. The field may be null, as
    // in the `link` row, which then fills nothing.
    return {id,      name,    ParamKind::Bool, 0.0f, 1.0f, 1.0f, 0.0f, def ? 1.0f : 0.0f,
            nullptr, nullptr, nullptr,         field};
}

constexpr ParamSpec choice(const char* id, const char* name, const juce::StringArray& (*names)(), int def,
                           int SynthParams::*field)
{
    // Minimum and maximum stay 0 because the name list gives the range. The list is held as a
    // function pointer, so the table can be a compile-time constant while the StringArray is built
    // at the first call.
    return {id,    name,   ParamKind::Choice, 0.0f, 0.0f, 1.0f, 0.0f, static_cast<float>(def), names, nullptr,
            field, nullptr};
}

constexpr ParamSpec whole(const char* id, const char* name, int min, int max, int def,
                          int SynthParams::*field)
{
    return {id,
            name,
            ParamKind::Int,
            static_cast<float>(min),
            static_cast<float>(max),
            1.0f,
            0.0f,
            static_cast<float>(def),
            nullptr,
            nullptr,
            field,
            nullptr};
}

// The number at the start of `text` when only `suffix` (any case, spaces around it allowed) follows it.
std::optional<double> numberBefore(const juce::String& text, const juce::String& suffix)
{
    auto t = text.trim();
    if (suffix.isNotEmpty())
    {
        // A missing suffix is not an error for the callers: they go on to try another unit or a
        // bare number.
        if (!t.endsWithIgnoreCase(suffix))
            return std::nullopt;
        t = t.dropLastCharacters(suffix.length()).trimEnd();
    }
    // strtod reads an empty string as 0 with `end` at the end of the text, so a lone "%" would
    // otherwise pass as zero.
    if (t.isEmpty())
        return std::nullopt;
    const auto utf8 = t.toStdString();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so a value left by an earlier call
    // has to go first.
    errno = 0;
    const double value = std::strtod(utf8.c_str(), &end);
    // The whole text must be consumed, so "12abc" fails. The finite test is needed because strtod
    // also reads "inf" and "nan" as numbers.
    if (errno != 0 || end != utf8.c_str() + utf8.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Passes an empty result through, so parseValueText can chain it directly onto numberBefore. The
// product is taken in double and narrowed once.
std::optional<float> scaled(std::optional<double> number, double factor)
{
    if (!number)
        return std::nullopt;
    return static_cast<float>(*number * factor);
}
} // namespace

juce::String pctText(float value)
{
    return juce::String(roundHalfEven(value * 100.0f)) + "%";
}

juce::String secsText(float value)
{
    // 0.3 reads "300 ms" and 1.5 reads "1.50 s". parseValueText uses the same 1 s limit to choose
    // the unit of a bare number.
    if (value < 1.0f)
        return juce::String(roundHalfEven(value * 1000.0f)) + " ms";
    return juce::String(value, 2) + " s";
}

juce::String bpmText(float value)
{
    return juce::String(value, 1);
}

juce::String tiltText(float value)
{
    // Only the plus needs adding, since a negative number brings its own sign: 0.25 gives "+25",
    // -0.25 gives "-25" and zero gives "+0".
    return (value >= 0.0f ? "+" : "") + juce::String(roundHalfEven(value * 100.0f));
}

juce::String volumeText(float value)
{
    return juce::String(value, 1) + " dB";
}

const juce::StringArray& keyNames()
{
    // The parameter's value is an index into this list, so a new order changes the meaning of
    // stored values; the table's default of 9 is "A".
    static const juce::StringArray names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names;
}

const juce::StringArray& scaleNames()
{
    static const juce::StringArray names{"Minor", "Major", "Minor Pent", "Major Pent", "Chromatic"};
    return names;
}

const juce::StringArray& typeNames()
{
    // isPercussionType tests one unbroken index range from kKick to kTops, so the percussion names
    // must stay together and in step with those constants.
    static const juce::StringArray names{"Bass",  "Lead", "Pad",  "Bell",   "Bleep",      "Keys", "Texture",
                                         "Synth", "Kick", "Perc", "Hi-Hat", "Closed Hat", "Tops"};
    return names;
}

const juce::StringArray& rateNames()
{
    // Same order and length as kBeats in rateToBeats; change both together.
    static const juce::StringArray names{"4 Bars", "2 Bars", "1 Bar", "1/2", "1/4",
                                         "1/8",    "1/16",   "1/4T",  "1/8T"};
    return names;
}

const juce::StringArray& fusionNames()
{
    static const juce::StringArray names{"Blend", "Multiply", "Max"};
    return names;
}

const std::array<ParamSpec, kNumParameters>& parameterTable()
{
    using P = SynthParams;
    // The array size is fixed: a surplus row fails to compile, but a missing one would leave an
    // empty row with a null id at the end.
    static constexpr std::array<ParamSpec, kNumParameters> kTable{{
        real("bpm", "BPM", ParamKind::Bpm, 40.0f, 220.0f, 0.1f, 120.0f, &P::bpm),
        flag("sync", "Sync To Host Tempo", true, &P::sync),
        choice("key", "Key", keyNames, 9, &P::key),
        choice("scale", "Scale", scaleNames, 0, &P::scale),
        flag("keyLock", "Snap To Key", true, &P::keyLock),
        flag("link", "Nimbel Link", true, nullptr),
        choice("style", "Style", styleNames, 0, &P::style),
        choice("type", "Sound Type", typeNames, 1, &P::type),
        pct("energy", "Energy", 0.5f, &P::energy),
        pct("character", "Dark-Bright", 0.5f, &P::character),
        pct("morphX", "Blend X", 0.5f, &P::morphX),
        pct("morphY", "Blend Y", 0.5f, &P::morphY),
        pct("position", "Scan", 0.0f, &P::position),
        pct("movement", "Motion", 0.3f, &P::movement),
        choice("rate", "Motion Rate", rateNames, 4, &P::rate),
        pct("texture", "Texture", 0.4f, &P::texture),
        pct("grainSize", "Grain Size", 0.4f, &P::grainSize),
        pct("spray", "Spray", 0.3f, &P::spray),
        pct("tone", "Tone", 0.75f, &P::tone),
        pct("resonance", "Resonance", 0.2f, &P::resonance),
        pct("envAmount", "Filter Env", 0.3f, &P::envAmount),
        pct("drive", "Drive", 0.15f, &P::drive),
        time("attack", "Attack", 0.001f, 5.0f, 0.2f, 0.005f, &P::attack),
        time("decay", "Decay", 0.01f, 5.0f, 0.5f, 0.5f, &P::decay),
        pct("sustain", "Sustain", 0.8f, &P::sustain),
        time("release", "Release", 0.01f, 8.0f, 0.6f, 0.3f, &P::release),
        whole("unison", "Unison", 1, 7, 3, &P::unison),
        pct("detune", "Detune", 0.25f, &P::detune),
        pct("width", "Width", 0.6f, &P::width),
        pct("gate", "Gate", 0.0f, &P::gate),
        whole("octave", "Octave", -3, 2, 0, &P::octave),
        pct("space", "Space", 0.25f, &P::space),
        pct("echo", "Echo", 0.0f, &P::echo),
        pct("crush", "Crush", 0.0f, &P::crush),
        choice("fusion", "Fusion Mode", fusionNames, 0, &P::fusion),
        real("tilt", "Tilt", ParamKind::Tilt, -1.0f, 1.0f, 0.0f, 0.0f, &P::tilt),
        pct("sub", "Sub", 0.0f, &P::sub),
        real("volume", "Volume", ParamKind::Volume, -30.0f, 6.0f, 0.0f, -6.0f, &P::volume),
    }};
    return kTable;
}

const juce::StringArray& parameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list;
        for (const auto& spec : parameterTable())
            list.add(spec.id);
        return list;
    }();
    return ids;
}

const ParamSpec* findParameter(const juce::String& id)
{
    // Compares the text, not the pointers, and is case-sensitive.
    for (const auto& spec : parameterTable())
        if (id == spec.id)
            return &spec;
    return nullptr;
}

double rateToBeats(int rate)
{
    // In quarter notes, with a bar counted as four: index 0, "4 Bars", is 16 and index 4, "1/4",
    // is 1. A triplet lasts two thirds of its plain value, so "1/4T" is 2/3.
    static constexpr double kBeats[] = {16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 2.0 / 3.0, 1.0 / 3.0};
    return kBeats[juce::jlimit(0, 8, rate)];
}

juce::String valueText(const ParamSpec& spec, float value)
{
    switch (spec.kind)
    {
    case ParamKind::Percent:
        return pctText(value);
    case ParamKind::Time:
        return secsText(value);
    case ParamKind::Bpm:
        return bpmText(value);
    case ParamKind::Tilt:
        return tiltText(value);
    case ParamKind::Volume:
        return volumeText(value);
    // These kinds have no text of their own here and fall through to the plain number.
    case ParamKind::Bool:
    case ParamKind::Choice:
    case ParamKind::Int:
        break;
    }
    return juce::String(value);
}

std::optional<float> parseValueText(const ParamSpec& spec, const juce::String& text, float current)
{
    switch (spec.kind)
    {
    case ParamKind::Percent:
    case ParamKind::Tilt:
        // "25%" and "25" both give 0.25. A leading sign is accepted too, so the "+25" of tiltText
        // reads back.
        if (const auto percent = numberBefore(text, "%"))
            return scaled(percent, 0.01);
        return scaled(numberBefore(text, {}), 0.01);
    case ParamKind::Time:
        // "250 ms" ends in "s" as well, but without that "s" the rest, "250 m", is no number, so
        // the two units cannot be confused.
        if (const auto ms = numberBefore(text, "ms"))
            return scaled(ms, 0.001);
        if (const auto s = numberBefore(text, "s"))
            return scaled(s, 1.0);
        // A bare number is in the unit the field shows.
        return scaled(numberBefore(text, {}), current < 1.0f ? 0.001 : 1.0);
    case ParamKind::Bpm:
        if (const auto bpm = numberBefore(text, "bpm"))
            return scaled(bpm, 1.0);
        return scaled(numberBefore(text, {}), 1.0);
    case ParamKind::Volume:
        if (const auto db = numberBefore(text, "db"))
            return scaled(db, 1.0);
        return scaled(numberBefore(text, {}), 1.0);
    case ParamKind::Bool:
    case ParamKind::Choice:
    case ParamKind::Int:
        break;
    }
    // The result is not held to the spec's minimum and maximum here.
    return scaled(numberBefore(text, {}), 1.0);
}

SynthParams::SynthParams()
{
    for (const auto& spec : parameterTable())
    {
        // At most one pointer is set per row; a row with none, `link`, is passed over.
        if (spec.real != nullptr)
            this->*spec.real = spec.defaultValue;
        else if (spec.whole != nullptr)
            this->*spec.whole = static_cast<int>(spec.defaultValue);
        else if (spec.flag != nullptr)
            this->*spec.flag = spec.defaultValue > 0.5f;
    }
    // A record made without a tree (the engine's own tests and benchmarks, whose pinned sounds rely on
    // it) starts with a lighter grain layer than a fresh plug-in, whose parameter starts at 0.4.
    texture = 0.2f;
}

SynthParams readParams(const RawValues& raw)
{
    // Starting from the constructor's values matters: gatePattern has no row and keeps 0xFFFF, and
    // a parameter without a raw pointer keeps its starting value.
    SynthParams p;
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& spec = table[i];
        if (raw[i] == nullptr)
            continue;
        // Loaded once, so the finite test and the cast below see the same number even if another
        // thread changes the parameter in between.
        const float value = raw[i]->load();
        if (spec.real != nullptr)
            p.*spec.real = value;
        else if (spec.whole != nullptr)
            p.*spec.whole = static_cast<int>(std::isfinite(value) ? value : spec.defaultValue); // no NaN cast
        else if (spec.flag != nullptr)
            p.*spec.flag = value > 0.5f;
    }
    return p;
}
} // namespace hx
