/*
 * Entry point of the command line tool, with the output and help helpers its subcommands share.
 * The first argument picks the subcommand, which gets the remaining arguments and whose return
 * value becomes the exit code. Results go to stdout and errors to stderr, so the two can be
 * redirected apart.
 */
#include "Commands.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace nimbel
{
void printLine(const juce::String& text)
{
    std::cout << text << std::endl;
}
void printError(const juce::String& text)
{
    std::cerr << text << std::endl;
}
bool wantsHelp(const juce::StringArray& args)
{
    // Matches whole arguments at any position, so a help flag standing where an option's value
    // belongs counts too.
    return args.contains("--help") || args.contains("-h");
}
} // namespace nimbel

namespace
{
const char* const kUsage = "usage: nimbel COMMAND [ARGS...]\n"
                           "\n"
                           "Commands:\n"
                           "  analyze FILE...   analyse audio files the way a sample slot does\n"
                           "  design [OPTIONS]  print the patch and preview pattern a seed designs\n"
                           "  render [OPTIONS]  render a loop or one-shot WAV from samples\n"
                           "  slice LOOPFILE    cut a drum loop into four parts\n"
                           "  demo [--out DIR]  synthesise demo samples and render a loop and a one-shot\n"
                           "  screenshot --out FILE [--scale S]  paint the editor into a PNG\n"
                           "\n"
                           "Run 'nimbel COMMAND --help' for a command's options.";
} // namespace

int main(int argc, char* argv[])
{
    // Keeps JUCE's GUI and message system alive until main returns, so it has to be created before
    // any command runs.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    // A bare call and a help request print the same text, but only the bare call returns the usage
    // error code.
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        nimbel::printLine(kUsage);
        return args.isEmpty() ? nimbel::kExitUsage : nimbel::kExitOk;
    }

    const auto command = args[0];
    // Drops the command name, so a subcommand's index 0 is its own first argument: "slice a.wav"
    // passes on just "a.wav".
    args.remove(0);
    if (command == "analyze")
        return nimbel::analyzeCommand(args);
    if (command == "design")
        return nimbel::designCommand(args);
    if (command == "render")
        return nimbel::renderCommand(args);
    if (command == "slice")
        return nimbel::sliceCommand(args);
    if (command == "demo")
        return nimbel::demoCommand(args);
    if (command == "screenshot")
        return nimbel::screenshotCommand(args);

    nimbel::printError("nimbel: unknown command '" + command + "'\n\n" + kUsage);
    return nimbel::kExitUsage;
}
