/*
 * Loads each path with hx::loadSampleFile and prints one line for it, in argument order, before
 * going on to the next. Result lines and per-file error lines both go to standard output, so the
 * table keeps a line for a file that failed; standard error gets only the message for a call
 * without files. A failed file is remembered in a flag instead of ending the loop, and the flag
 * picks the exit status at the end.
 */
#include "Commands.h"

#include "AudioFileLoading.h"

#include <cstdio>

namespace nimbel
{
namespace
{
const char* const kAnalyzeUsage =
    "usage: nimbel analyze FILE...\n"
    "\n"
    "Reads each audio file the way a sample slot does (WAV, AIFF, FLAC, Ogg Vorbis or MP3; at most the\n"
    "first 20 seconds; channels averaged to mono), analyses it and prints one tab-separated line per file:\n"
    "\n"
    "  PATH  ROOT  HZ  SECONDS\n"
    "\n"
    "ROOT is the detected note with cents (or \"Unpitched\"), HZ the root frequency with two decimals\n"
    "(\"-\" when unpitched), SECONDS the sounding length with three decimals. A file that cannot be read\n"
    "or analyses empty prints PATH, a tab and \"error: \" with the reason; the other files still print\n"
    "and the command exits with status 1.";

juce::String fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}
} // namespace

int analyzeCommand(const juce::StringArray& args)
{
    if (wantsHelp(args))
    {
        printLine(kAnalyzeUsage);
        return 0;
    }
    if (args.isEmpty())
    {
        printError(juce::String("nimbel analyze: no files given\n\n") + kAnalyzeUsage);
        return kExitUsage;
    }

    bool anyFailed = false;
    for (const auto& path : args)
    {
        // getChildFile returns an absolute path as it is, so relative and absolute arguments both
        // work.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
        const auto loaded = hx::loadSampleFile(file);
        if (loaded.sample == nullptr)
        {
            printLine(path + "\terror: " + loaded.error);
            anyFailed = true;
            continue;
        }
        const auto& s = *loaded.sample;
        printLine(path + "\t" + s.describeRoot() + "\t" +
                  (s.pitched ? fixed(s.rootHz, 2) : juce::String("-")) + "\t" +
                  fixed(s.regionEnd / s.sampleRate, 3));
    }
    return anyFailed ? kExitFailed : kExitOk;
}
} // namespace nimbel
