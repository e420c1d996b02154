// `nimbel render`: fills the slots from files, designs the sound through the processor exactly as the
// plug-in does (parameters, generation, gate pattern, preview pattern) and writes a loop or a one-shot.

#include "AudioFileLoading.h"
#include "Commands.h"
#include "DemoSources.h"
#include "ExportRender.h"
#include "Generator.h"
#include "PluginProcessor.h"
#include "Styles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

namespace nimbel
{
namespace
{
const char* const kRenderUsage =
    "usage: nimbel render [OPTIONS]\n"
    "\n"
    "Designs a sound from up to four samples and renders its preview loop (4 bars, in key and tempo)\n"
    "or a single note to a 24-bit stereo WAV file, exactly as the plug-in's drag tiles do.\n"
    "\n"
    "  --slot1 FILE ... --slot4 FILE  samples for the four slots (WAV, AIFF, FLAC, Ogg, MP3)\n"
    "  --slice LOOPFILE               cut one drum loop into all four slots (slot options override parts)\n"
    "  --type NAME                    Bass, Lead, Pad, Bell, Bleep, Keys, Texture, Synth, Kick, Perc,\n"
    "                                 Hi-Hat, Closed Hat, Tops\n"
    "  --style NAME                   a style of the catalogue (Free for none)\n"
    "  --energy X, --character X      0 to 1\n"
    "  --seed N                       design seed (default 20240611, the plug-in's first sound)\n"
    "  --set ID=VALUE                 any parameter in plain units, repeatable (--set space=0.6 --set "
    "rate=1/8)\n"
    "  --key NAME                     C, C#, D, ... B\n"
    "  --scale NAME                   Minor, Major, \"Minor Pent\", \"Major Pent\", Chromatic\n"
    "  --bpm X                        40 to 220\n"
    "  --loop | --oneshot             what to render (default --loop)\n"
    "  --out FILE.wav | --out DIR     exact file, or a folder for a fresh export name (default: here)\n"
    "\n"
    "Prints the path of the file written; the sound it holds goes to standard error.";

constexpr double kCommandSampleRate = 44100.0;
constexpr int kCommandBlock = 512;

juce::String listOf(const juce::StringArray& names)
{
    return names.joinIntoString(", ");
}

// What the command line asked for, kept until the processor is ready for it. A default File means
// that no file was given, and an empty seed means the processor's current one. choices holds one
// value per id, so a repeat replaces the earlier value; sets keeps repeats in order, and the last
// one wins when they are applied.
struct RenderOptions
{
    std::array<juce::File, 4> slotFiles;
    juce::File sliceFile;
    std::map<juce::String, float> choices;            // the six sound choices that steer generation
    std::vector<std::pair<juce::String, float>> sets; // everything else, applied after generation
    std::optional<juce::int64> seed;
    bool oneShot = false;
    juce::String out;
};

// The ids that must be in place before generation. parseOptions sends a --set with one of these to
// choices, so "--set energy=0.8" shapes the design just as "--energy 0.8" does.
const juce::StringArray& generationIds()
{
    static const juce::StringArray ids{"style", "type", "energy", "character", "key", "scale"};
    return ids;
}

// A plain parameter value from text: a number, a choice name or on/off. Empty with `error` set otherwise.
std::optional<float> parameterValue(juce::RangedAudioParameter& param, const juce::String& id,
                                    const juce::String& text, juce::String& error)
{
    std::optional<float> value;
    double number = 0.0;
    // The parameter's own type decides how the text is read. A choice goes through findName, so it
    // may be given by name or by index.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&param))
    {
        if (const auto index = findName(choice->choices, text))
            value = static_cast<float>(*index);
        else
        {
            error = "unknown " + id + " '" + text + "' (choose from: " + listOf(choice->choices) + ")";
            return std::nullopt;
        }
    }
    else if (dynamic_cast<juce::AudioParameterBool*>(&param) != nullptr)
    {
        const auto t = text.trim().toLowerCase();
        if (t == "on" || t == "true" || t == "yes" || t == "1")
            value = 1.0f;
        else if (t == "off" || t == "false" || t == "no" || t == "0")
            value = 0.0f;
        else
        {
            error = id + " takes on or off, not '" + text + "'";
            return std::nullopt;
        }
    }
    else if (parseNumber(text, number))
        value = static_cast<float>(number);
    else
    {
        error = id + " needs a number, not '" + text + "'";
        return std::nullopt;
    }

    // Applies to each kind of parameter, but matters most for plain numbers. A value outside is
    // refused with the limits in the message, not clamped, so the render never differs silently
    // from what was asked.
    const auto& range = param.getNormalisableRange();
    if (*value < range.start || *value > range.end)
    {
        error = id + " " + text + " is out of range (" + juce::String(range.start) + " to " +
                juce::String(range.end) + ")";
        return std::nullopt;
    }
    return value;
}

// Parses the arguments against a processor's parameters; returns an error text or empty.
juce::String parseOptions(const juce::StringArray& args, HalvexAudioProcessor& processor,
                          RenderOptions& options)
{
    // Checks one generation choice and stores it in options.choices only if it is valid; the
    // result is an error text, empty on success. Key, style and type are looked up in the hx name
    // lists, the key through findKey so that flats work. Scale, energy and character follow the
    // type and range of their parameter.
    const auto setChoice = [&](const juce::String& id, const juce::String& text) -> juce::String
    {
        auto* param = processor.parameters.getParameter(id);
        juce::String error;
        if (param == nullptr)
            return "unknown parameter '" + id + "'";
        std::optional<float> value;
        if (id == "key")
        {
            value = findKey(text);
            if (!value)
                error = "unknown key '" + text + "' (choose from: " + listOf(hx::keyNames()) + ")";
        }
        else if (id == "style")
        {
            value = findName(hx::styleNames(), text);
            if (!value)
                error = "unknown style '" + text + "' (choose from: " + listOf(hx::styleNames()) + ")";
        }
        else if (id == "type")
        {
            value = findName(hx::typeNames(), text);
            if (!value)
                error = "unknown type '" + text + "' (choose from: " + listOf(hx::typeNames()) + ")";
        }
        else
            value = parameterValue(*param, id, text, error);
        if (value)
            options.choices[id] = *value;
        return error;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // The two switches take no value, so they are handled before the check that another
        // argument follows. If both are given, the later one wins.
        if (arg == "--loop")
        {
            options.oneShot = false;
            continue;
        }
        if (arg == "--oneshot" || arg == "--one-shot")
        {
            options.oneShot = true;
            continue;
        }
        if (!arg.startsWith("--"))
            return "unexpected argument '" + arg + "' (see nimbel render --help)";
        if (i + 1 >= args.size())
            return arg + " needs a value";
        const auto& value = args[++i];

        juce::String error;
        // The length test keeps "--slot12" out, which then ends as an unknown option. The digit
        // becomes a zero-based index: "--slot3" fills entry 2.
        if (arg.startsWith("--slot") && arg.length() == 7 && arg[6] >= '1' && arg[6] <= '4')
            options.slotFiles[static_cast<size_t>(arg[6] - '1')] =
                juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (arg == "--slice")
            options.sliceFile = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (arg == "--type" || arg == "--style" || arg == "--key" || arg == "--scale" ||
                 arg == "--energy" || arg == "--character")
            error = setChoice(arg.substring(2), value);
        else if (arg == "--bpm")
        {
            auto* param = processor.parameters.getParameter("bpm");
            // The tempo joins the sets, so it is applied after generation, and a later "--set
            // bpm=..." overrides it.
            if (const auto bpm = parameterValue(*param, "bpm", value, error))
                options.sets.emplace_back("bpm", *bpm);
        }
        else if (arg == "--seed")
        {
            juce::int64 seed = 0;
            if (parseSeed(value, seed))
                options.seed = seed;
            else
                error = "--seed needs a whole number, not '" + value + "'";
        }
        else if (arg == "--set")
        {
            // Splits at the first "=", so any further ones stay in the value. Spaces around the id
            // are dropped here, while those around the value are left to the parsers.
            const auto id = value.upToFirstOccurrenceOf("=", false, false).trim();
            const auto text = value.fromFirstOccurrenceOf("=", false, false);
            if (!value.contains("=") || id.isEmpty())
                error = "--set needs ID=VALUE, not '" + value + "'";
            else if (generationIds().contains(id))
                error = setChoice(id, text);
            else if (auto* param = processor.parameters.getParameter(id))
            {
                if (const auto plain = parameterValue(*param, id, text, error))
                    options.sets.emplace_back(id, *plain);
            }
            else
                error = "unknown parameter '" + id + "' (one of: " + listOf(hx::parameterIds()) + ")";
        }
        else if (arg == "--out")
            options.out = value;
        else
            return "unknown option '" + arg + "' (see nimbel render --help)";
        if (error.isNotEmpty())
            return error;
    }
    return {};
}

// Reads the length back from the written file, because the folder renderers return just a File.
// 352800 samples at 44100 Hz give 8.0 seconds. A file that can't be opened as WAV gives 0. The
// reader owns the stream, and the flag true has it deleted if no reader can be made.
double fileSeconds(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    return reader != nullptr && reader->sampleRate > 0
               ? static_cast<double>(reader->lengthInSamples) / reader->sampleRate
               : 0.0;
}
} // namespace

// The order of the steps matters: slots, style, other choices, generation, sets, pattern, one
// processed block, render. An error ends the run at once with its text in the report. usageError
// is set only for errors from parseOptions, which come before any sample is loaded, and
// renderCommand picks the exit status by it.
RenderReport runRender(const juce::StringArray& args)
{
    RenderReport report;
    // Made before parsing because parseOptions checks ids, names and ranges against the
    // processor's own parameters.
    auto processor = std::make_unique<HalvexAudioProcessor>();
    RenderOptions options;
    report.error = parseOptions(args, *processor, options);
    report.usageError = report.error.isNotEmpty();
    if (report.usageError)
        return report;
    report.oneShot = options.oneShot;

    // The rate a host would give; the renderers read it back from the processor.
    processor->setRateAndBufferSizeDetails(kCommandSampleRate, kCommandBlock);
    processor->prepareToPlay(kCommandSampleRate, kCommandBlock);

    // Slots first: the sound generator designs for the slots that hold a sample.
    if (options.sliceFile != juce::File())
    {
        // The loop is cut before the single files are loaded, so that a --slot option given as
        // well replaces that one part.
        const auto sliced = hx::sliceLoopFile(*processor, options.sliceFile);
        if (!sliced.installed)
        {
            report.error = "--slice: " + sliced.message;
            return report;
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        const auto& file = options.slotFiles[static_cast<size_t>(i)];
        if (file == juce::File())
            continue;
        auto loaded = hx::loadSampleFile(file);
        if (loaded.sample == nullptr)
        {
            report.error = "--slot" + juce::String(i + 1) + ": " +
                           (loaded.error.isNotEmpty() ? loaded.error : "Couldn't read " + file.getFileName());
            return report;
        }
        // Hands the sample over to the processor, so loaded.sample must not be used after this
        // line.
        processor->installSlot(i, std::move(loaded.sample));
    }

    // A style brings its own type, energy, character and octave, as when it is picked in the editor;
    // explicit choices then win over those.
    if (const auto style = options.choices.find("style"); style != options.choices.end())
    {
        processor->setParameterPlain("style", style->second);
        // Called directly instead of waiting for the message loop, so that the values the style
        // brings are set before the explicit choices below overwrite them. Run any later, it could
        // undo those choices.
        processor->handleAsyncUpdate();
    }
    for (const auto& [id, value] : options.choices)
        if (id != "style")
            processor->setParameterPlain(id, value);
    // Either branch generates the patch from the choices set above. Without --seed it uses the
    // seed the processor already has.
    if (options.seed)
        processor->restartFromSeed(*options.seed);
    else
        processor->applyGeneration(processor->currentSeed());
    // Comes after generation so that these values hold over whatever the patch sets, and runs in
    // command-line order so that the last of several for one id counts.
    for (const auto& [id, value] : options.sets)
        processor->setParameterPlain(id, value);
    processor->publishPattern();
    processor->cancelPendingUpdate(); // everything the update would do has been done

    // One block lets the processor take its tempo as it does in a host.
    {
        juce::AudioBuffer<float> block(2, kCommandBlock);
        juce::MidiBuffer midi;
        processor->processBlock(block, midi);
    }

    // Reads the settings back from the processor instead of from options, so the report also
    // covers defaults, what the style brought and what --set changed.
    const auto p = hx::SynthParams::fromState(processor->parameters);
    report.description = hx::describeSound(p.type, p.energy, p.character, p.style);
    report.key = hx::keyNames()[p.key] + " " + hx::scaleNames()[p.scale];
    report.bpm = processor->getEffectiveBpm();
    report.note = hx::oneShotSoundingNote(p);

    auto out = juce::File::getCurrentWorkingDirectory();
    if (options.out.isNotEmpty())
        out = juce::File::getCurrentWorkingDirectory().getChildFile(options.out);
    // An exact file needs the extension wav and must not be an existing folder. "take.wav" is
    // written under that name, unless a folder is called that; "take" or "take.aif" is used as a
    // folder, in which the renderer picks the name.
    const bool toFile = !out.isDirectory() && out.hasFileExtension("wav");
    if (toFile)
    {
        const auto audio =
            options.oneShot ? hx::renderOneShotAudio(*processor) : hx::renderLoopAudio(*processor);
        // Takes the rate from the processor's render inputs, not from the constant above, so the
        // file header agrees with the rate the audio was rendered at.
        const auto rate = hx::renderSampleRate(hx::renderInputsFrom(*processor));
        // An empty render is not written and is reported as a failed write.
        if (audio.getNumSamples() > 0 && hx::writeWav(audio, rate, out))
            report.file = out;
        else
            report.error = "couldn't write " + out.getFullPathName();
    }
    else
    {
        report.file =
            options.oneShot ? hx::renderOneShotFile(*processor, out) : hx::renderLoopFile(*processor, out);
        // The folder renderers signal failure by returning a default File, which would otherwise
        // be printed as an empty path.
        if (report.file == juce::File())
            report.error = "couldn't write a file in " + out.getFullPathName();
    }
    if (report.error.isEmpty())
        report.seconds = fileSeconds(report.file);
    return report;
}

// Builds a line such as "Loop: ..., A Minor, 120.0 bpm, 8.00 s". It expects a report without an
// error, as seconds stays 0 otherwise.
juce::String describeRender(const RenderReport& report)
{
    auto text = juce::String(report.oneShot ? "One-shot: " : "Loop: ") + report.description + ", " +
                report.key + ", " + juce::String(report.bpm, 1) + " bpm, " + juce::String(report.seconds, 2) +
                " s";
    // The last argument of getMidiNoteName is the octave number of middle C, so note 60 reads C3
    // and note 45 reads A1.
    if (report.oneShot)
        text << " (note " << juce::MidiMessage::getMidiNoteName(report.note, true, true, 3) << ")";
    return text;
}

int renderCommand(const juce::StringArray& args)
{
    if (wantsHelp(args))
    {
        printLine(kRenderUsage);
        return 0;
    }
    const auto report = runRender(args);
    if (report.error.isNotEmpty())
    {
        printError("nimbel render: " + report.error);
        return report.usageError ? kExitUsage : kExitFailed;
    }
    printLine(report.file.getFullPathName());
    // Not a failure: the description goes to standard error so that standard output holds the path
    // alone and a script can use it as it stands.
    printError(describeRender(report));
    return 0;
}
} // namespace nimbel
