#pragma once
// Gives a test run its own HOME, so the link file, exports and settings of the user are never touched.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace nztest
{
struct ScratchHome
{
    // A link peer started by a test keeps the scratch home it was given.
    ScratchHome() : active(std::getenv("NZ_LINK_PEER_DIR") == nullptr)
    {
        if (!active)
            return;
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchHome()
    {
        if (active)
            folder.deleteRecursively();
    }

    const bool active;
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("nimbel-tests-home-" + juce::Uuid().toString());
};
} // namespace nztest
