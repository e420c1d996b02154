#include "Commands.h"

namespace nimbel
{
int renderCommand(const juce::StringArray&)
{
    printError("nimbel render: not available yet");
    return 1;
}
} // namespace nimbel
