// Loads the built VST3 and LV2 binaries through JUCE's own plug-in hosting and plays them.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace
{
struct Hosted
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

Hosted load(juce::AudioPluginFormat& format, const juce::String& path)
{
    Hosted result;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, path);
    if (found.isEmpty())
    {
        result.error = "no plug-in found in " + path;
        return result;
    }
    result.instance = format.createInstanceFromDescription(*found[0], 48000.0, 256, result.error);
    return result;
}

juce::String lv2Uri()
{
    return juce::String("https://nimbeltechno.com/plugins/zentrel");
}

class HostTest : public ::testing::TestWithParam<const char*>
{
protected:
    Hosted open()
    {
        const juce::String which = GetParam();
        if (which == "VST3")
            return load(vst3, NZ_VST3_PATH);
        // LV2 plug-ins are found by URI among the bundles of a search path.
        lv2.searchPathsForPlugins(juce::FileSearchPath(NZ_LV2_DIR), true, false);
        return load(lv2, lv2Uri());
    }
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
};
} // namespace

TEST_P(HostTest, LoadsAsAStereoInstrumentWithItsParameters)
{
    auto hosted = open();
    ASSERT_NE(hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    EXPECT_EQ(plugin.getName(), "Nimbel Zentrel");
    EXPECT_TRUE(plugin.acceptsMidi());
    EXPECT_EQ(plugin.getTotalNumInputChannels(), 0);
    EXPECT_EQ(plugin.getTotalNumOutputChannels(), 2);
    EXPECT_GE(plugin.getParameters().size(), 38);

    plugin.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        midi.clear();
        plugin.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
    }
    plugin.releaseResources();
}

INSTANTIATE_TEST_SUITE_P(Formats, HostTest, ::testing::Values("VST3", "LV2"));

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
