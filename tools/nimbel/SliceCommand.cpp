// `nimbel slice`: the loop slicer without a window. Writes the four parts the slots would receive.

#include "Commands.h"
#include "ExportRender.h"
#include "SampleAnalysis.h"

namespace nimbel
{
namespace
{
const char* const kSliceUsage =
    "usage: nimbel slice LOOPFILE [--out DIR]\n"
    "\n"
    "Cuts a drum loop or groove at the hits nearest its quarter points into four parts, as the\n"
    "plug-in's \"Slice a loop...\" does, and writes each part as a WAV file (default folder: here).\n"
    "Prints the five cut points in samples (0 to the length) on one line, then one line per part file.\n"
    "Use the parts with: nimbel render --slot1 PART1 ... or directly with nimbel render --slice LOOPFILE.";
} // namespace

int sliceCommand(const juce::StringArray& args)
{
    // Checked before parsing, so a help flag anywhere wins even when other arguments are wrong.
    if (wantsHelp(args))
    {
        printLine(kSliceUsage);
        return 0;
    }

    juce::String loopPath, outPath;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--out")
        {
            if (i + 1 >= args.size())
            {
                printError("nimbel slice: --out needs a folder");
                return kExitUsage;
            }
            // The next argument is taken as it stands, even if it starts with dashes, and a
            // repeated --out replaces the earlier folder.
            outPath = args[++i];
        }
        else if (args[i].startsWith("--") || loopPath.isNotEmpty())
        {
            printError("nimbel slice: unexpected argument '" + args[i] + "' (see nimbel slice --help)");
            return kExitUsage;
        }
        else
            loopPath = args[i];
    }
    if (loopPath.isEmpty())
    {
        printError(kSliceUsage);
        return kExitUsage;
    }

    // getChildFile resolves relative paths against the working directory and returns absolute ones
    // unchanged, so both forms work for the loop and the folder.
    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto loopFile = here.getChildFile(loopPath);
    const auto folder = outPath.isEmpty() ? here : here.getChildFile(outPath);
    const auto result = hx::sliceFile(loopFile);
    if (result.slice.outcome != hx::SliceOutcome::Sliced)
    {
        printError(result.message);
        return kExitFailed;
    }

    // The cuts go out before any part is written, so they stay the first line on stdout even if a
    // write fails later.
    juce::StringArray cuts;
    for (const int cut : result.slice.cuts)
        cuts.add(juce::String(cut));
    printLine(cuts.joinIntoString(" "));

    // The parts are the loop's own samples between the cuts; a slot analyses them on loading.
    const auto base = loopFile.getFileNameWithoutExtension();
    for (size_t i = 0; i < 4; ++i)
    {
        // Neighbouring parts share a cut, so nothing is lost or doubled between them. With cuts 0,
        // 100, 210, 300, 400, i = 1 starts at 100, has length 210 - 100 = 110 and is named "slice
        // 2".
        const int start = result.slice.cuts[i];
        const int length = result.slice.cuts[i + 1] - start;
        juce::AudioBuffer<float> part(1, length);
        part.copyFrom(0, 0, result.mono.data() + start, length);
        const auto name = base + " slice " + juce::String(static_cast<int>(i) + 1) + ".wav";
        const auto file = hx::freeExportFile(folder, name);
        // An empty File counts as a failure, like a failed write. Parts written before it stay on
        // disk.
        if (file == juce::File() || !hx::writeWav(part, result.sampleRate, file))
        {
            printError("nimbel slice: couldn't write " + folder.getChildFile(name).getFullPathName());
            return kExitFailed;
        }
        printLine(file.getFullPathName());
        if (result.slice.parts[i] == nullptr)
            printError("part " + juce::String(static_cast<int>(i) + 1) +
                       " is silent or too short for a slot");
    }
    // The closing message goes to stderr on success too, which keeps stdout to the cut line and
    // the part paths for scripts that read it.
    printError(result.message);
    return 0;
}
} // namespace nimbel
