#pragma once
// The nimbel command-line tool: one function per command. Each takes the arguments after the
// command name and returns the process exit status.

#include <juce_core/juce_core.h>

namespace nimbel
{
int analyzeCommand(const juce::StringArray& args);
int designCommand(const juce::StringArray& args);
int renderCommand(const juce::StringArray& args);
int sliceCommand(const juce::StringArray& args);
int demoCommand(const juce::StringArray& args);
int screenshotCommand(const juce::StringArray& args);

// Shared helpers for the commands.
void printLine(const juce::String& text);      // standard output
void printError(const juce::String& text);     // standard error
bool wantsHelp(const juce::StringArray& args); // -h or --help anywhere
} // namespace nimbel
