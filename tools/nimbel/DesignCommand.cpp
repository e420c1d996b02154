#include "Commands.h"

namespace nimbel
{
int designCommand(const juce::StringArray&)
{
    printError("nimbel design: not available yet");
    return 1;
}
} // namespace nimbel
