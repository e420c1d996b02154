#pragma once
// The nimbel command-line tool: one function per command. Each takes the arguments after the
// command name and returns the process exit status.

#include <juce_core/juce_core.h>

#include <optional>

namespace nimbel
{
int analyzeCommand(const juce::StringArray& args);
int designCommand(const juce::StringArray& args);
int renderCommand(const juce::StringArray& args);
int sliceCommand(const juce::StringArray& args);
int demoCommand(const juce::StringArray& args);
int screenshotCommand(const juce::StringArray& args);

// Exit statuses, the same in every command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // the operation failed: a file unreadable, nothing written, nothing to slice
constexpr int kExitUsage = 2;  // the command line is wrong: unknown option, missing or bad value

// Shared helpers for the commands.
void printLine(const juce::String& text);      // standard output
void printError(const juce::String& text);     // standard error
bool wantsHelp(const juce::StringArray& args); // -h or --help anywhere

// An option's value looked up in a name list: a name in any case, or the index itself.
std::optional<int> findName(const juce::StringArray& names, const juce::String& text);
// A key by name (sharp, or flat: Bb is A#) or by index.
std::optional<int> findKey(const juce::String& text);
// A whole finite number / a whole 64-bit seed, with nothing else in the text.
bool parseNumber(const juce::String& text, double& value);
bool parseSeed(const juce::String& text, juce::int64& value);
} // namespace nimbel
