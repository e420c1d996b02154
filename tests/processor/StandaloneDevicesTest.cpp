// The stand-alone application is built from the same code as these tests: Linux musicians run JACK (or
// PipeWire's JACK) as often as bare ALSA, and both must be on offer.

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

TEST(StandaloneDevices, OffersJackBesideAlsa)
{
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes(types);
    juce::StringArray names;
    for (auto* type : types)
        names.add(type->getTypeName());
    EXPECT_TRUE(names.contains("JACK")) << names.joinIntoString(", ").toStdString();
    EXPECT_TRUE(names.contains("ALSA")) << names.joinIntoString(", ").toStdString();
}
