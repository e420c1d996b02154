// Loads the built VST3 and LV2 binaries through JUCE's own plug-in hosting and plays them.

#include "support/ScratchHome.h"
#include "support/XServer.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <dlfcn.h>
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

namespace
{
juce::AudioProcessorParameter* parameterNamed(juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(64) == name)
            return p;
    return nullptr;
}

struct Heard
{
    float whileHeld = 0.0f; // loudest sample while the key is down
    float endOfHold = 0.0f; // loudest sample in the last 50 ms before the release
    float tail = 0.0f;      // loudest sample in the last half second
};

// Plays one note of a sound type (index into the 13 types) for half a second, then listens to what is
// left four seconds after the release.
Heard playNote(juce::AudioPluginInstance& plugin, int type, int note)
{
    auto* typeParam = parameterNamed(plugin, "Sound Type");
    EXPECT_NE(typeParam, nullptr);
    if (typeParam != nullptr)
        typeParam->setValueNotifyingHost(static_cast<float>(type) / 12.0f);

    constexpr double rate = 48000.0;
    constexpr int block = 256;
    plugin.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const int held = static_cast<int>(0.5 * rate / block), total = static_cast<int>(5.0 * rate / block);
    const int tailFrom = total - static_cast<int>(0.5 * rate / block);
    Heard heard;
    for (int b = 0; b < total; ++b)
    {
        buffer.clear();
        midi.clear();
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(110)), 0);
        if (b == held)
            midi.addEvent(juce::MidiMessage::noteOff(1, note, static_cast<juce::uint8>(0)), 0);
        plugin.processBlock(buffer, midi);
        const float level = std::max(buffer.getMagnitude(0, 0, block), buffer.getMagnitude(1, 0, block));
        if (b < held)
            heard.whileHeld = std::max(heard.whileHeld, level);
        if (b < held && b >= held - static_cast<int>(0.05 * rate / block))
            heard.endOfHold = std::max(heard.endOfHold, level);
        if (b >= tailFrom)
            heard.tail = std::max(heard.tail, level);
    }
    plugin.releaseResources();
    return heard;
}
} // namespace

TEST_P(HostTest, NotesOfATonalAndAPercussionTypeSoundAndFallSilent)
{
    struct Case
    {
        const char* what;
        int type;
        int note;
        bool decaysWhileHeld; // a drum hit fades by itself, a held tonal note sustains
    };
    for (const auto& c : {Case{"Lead", 1, 60, false}, Case{"Kick", 8, 36, true}})
    {
        auto hosted = open();
        ASSERT_NE(hosted.instance, nullptr) << hosted.error;
        const auto heard = playNote(*hosted.instance, c.type, c.note);
        EXPECT_GT(heard.whileHeld, 0.02f) << c.what;
        if (c.decaysWhileHeld)
            EXPECT_LT(heard.endOfHold, 0.3f * heard.whileHeld) << c.what;
        else
            EXPECT_GT(heard.endOfHold, 0.3f * heard.whileHeld) << c.what;
        EXPECT_LT(heard.tail, 1e-4f) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostTest, ::testing::Values("VST3", "LV2"));

namespace
{
// Under LeakSanitizer the plug-ins stay loaded to the end: what their statics still point to at exit
// would otherwise read as leaked once the host unloads them. The plain build unloads them as hosts do.
void keepPluginsLoadedUnderLeakChecks()
{
#if defined(__SANITIZE_ADDRESS__)
#define NZ_KEEP_PLUGINS_LOADED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NZ_KEEP_PLUGINS_LOADED 1
#endif
#endif
#if defined(NZ_KEEP_PLUGINS_LOADED)
    for (const char* binary : {NZ_VST3_PATH "/Contents/x86_64-linux/Nimbel Zentrel.so",
                               NZ_LV2_DIR "/Nimbel Zentrel.lv2/libNimbel Zentrel.so"})
        dlopen(binary, RTLD_LAZY | RTLD_NODELETE);
#endif
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The hosted instances share the link file: the run gets its own home, never the user's.
    const nztest::ScratchHome home;
    // Before JUCE opens the display: the editor tests open real windows.
    nztest::ensureXServer();
    nztest::keepXlibLoaded();
    keepPluginsLoadedUnderLeakChecks();
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
