/*
 * Runs the tests inside a scratch home; home is declared before juce, so its folder is deleted
 * after JUCE shuts down.
 */
#include "support/ScratchHome.h"
#include "support/XServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const nztest::ScratchHome home;
    nztest::stayOffOtherDisplays();
    nztest::keepXlibLoaded();
    // Processors and timers need JUCE's message manager.
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
