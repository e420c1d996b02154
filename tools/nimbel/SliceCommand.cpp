#include "Commands.h"

namespace nimbel
{
int sliceCommand(const juce::StringArray&)
{
    printError("nimbel slice: not available yet");
    return 1;
}
} // namespace nimbel
