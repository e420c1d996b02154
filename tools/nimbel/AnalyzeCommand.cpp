#include "Commands.h"

namespace nimbel
{
int analyzeCommand(const juce::StringArray&)
{
    printError("nimbel analyze: not available yet");
    return 1;
}
} // namespace nimbel
