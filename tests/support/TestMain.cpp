#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Every run gets its own home, so the link file, exports and settings of the user are never touched.
    // A link peer started by a test keeps the scratch home it was given.
    const bool linkPeer = std::getenv("NZ_LINK_PEER_DIR") != nullptr;
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("nimbel-tests-home-" + juce::Uuid().toString());
    if (!linkPeer)
    {
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    int result = 0;
    {
        // Processors and timers need JUCE's message manager.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (!linkPeer)
        home.deleteRecursively();
    return result;
}
