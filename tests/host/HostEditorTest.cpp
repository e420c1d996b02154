// Opens the editor of the built VST3 and LV2 in JUCE's own hosting, in a real window (Xvfb when there
// is no display): resized to each scale, closed and reopened while audio renders on another thread,
// deleted mid-render. Opening the editor must change neither the sound nor the saved state.

#include "support/XServer.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostSupport.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{

std::unique_ptr<juce::AudioPluginInstance> load(const juce::String& which, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::String path = NZ_VST3_PATH;
    if (which == "VST3")
    {
        format = std::make_unique<juce::VST3PluginFormat>();
    }
    else
    {
        auto lv2 = std::make_unique<juce::LV2PluginFormat>();
        lv2->searchPathsForPlugins(juce::FileSearchPath(NZ_LV2_DIR), true, false);
        path = "https://nimbeltechno.com/plugins/zentrel";
        format = std::move(lv2);
    }
    format->findAllTypesForFile(found, path);
    if (found.isEmpty())
    {
        error = "no plug-in found in " + path;
        return {};
    }
    return format->createInstanceFromDescription(*found[0], 48000.0, 256, error);
}

constexpr int kBlock = 256;

// Plays one held note block by block; the same calls give the same audio.
struct NotePlayer
{
    explicit NotePlayer(juce::AudioPluginInstance& p) : plugin(p) { plugin.prepareToPlay(48000.0, kBlock); }

    // Renders one block and returns its loudest sample (NaN if any sample is not finite).
    float block()
    {
        buffer.clear();
        midi.clear();
        if (count == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 57, static_cast<juce::uint8>(100)), 0);
        if (count == 150)
            midi.addEvent(juce::MidiMessage::noteOff(1, 57, static_cast<juce::uint8>(0)), 0);
        ++count;
        plugin.processBlock(buffer, midi);
        float peak = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < kBlock; ++i)
            {
                const float v = buffer.getSample(ch, i);
                if (!std::isfinite(v))
                    return std::nanf("");
                peak = std::max(peak, std::abs(v));
            }
        return peak;
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
    int count = 0;
};

// Renders on its own thread, as a host's audio thread does, until stopped.
struct AudioThread
{
    explicit AudioThread(juce::AudioPluginInstance& p) : player(p)
    {
        thread = std::thread(
            [this]
            {
                while (!stop)
                {
                    const float peak = player.block();
                    if (!std::isfinite(peak))
                        badBlocks++;
                    blocks++;
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            });
    }
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }
    NotePlayer player;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, badBlocks{0};
    std::thread thread;
};

struct Window
{
    explicit Window(juce::AudioPluginInstance& plugin) : editor(plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        editor->addToDesktop(juce::ComponentPeer::windowIsResizable);
        editor->setVisible(true);
        nzhost::pump(300);
    }
    ~Window()
    {
        // JUCE's own X11 embedding (the hosting side of this test, not the plug-in) answers a resize of
        // the embedded window with an asynchronous call that holds a raw pointer; let those run before
        // the host window goes. A sanitizer build under a loaded machine can take several hundred
        // milliseconds to repaint the largest size, and so to see the last resize.
        nzhost::pump(600);
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

class HostEditorTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { ASSERT_TRUE(nztest::ensureXServer()) << "no X display and Xvfb could not start"; }
};
} // namespace

TEST_P(HostEditorTest, OpeningTheEditorChangesNeitherTheSoundNorTheState)
{
    juce::String error;
    auto plain = load(GetParam(), error);
    ASSERT_NE(plain, nullptr) << error;
    auto watched = load(GetParam(), error);
    ASSERT_NE(watched, nullptr) << error;

    juce::MemoryBlock stateBefore, stateAfter;
    watched->getStateInformation(stateBefore);

    NotePlayer a(*plain), b(*watched);
    {
        const Window window(*watched);
        ASSERT_NE(window.editor, nullptr);
        for (int i = 0; i < 200; ++i)
        {
            a.block();
            b.block();
            ASSERT_EQ(a.buffer.getNumChannels(), b.buffer.getNumChannels());
            for (int ch = 0; ch < a.buffer.getNumChannels(); ++ch)
                for (int s = 0; s < kBlock; ++s)
                    ASSERT_EQ(a.buffer.getSample(ch, s), b.buffer.getSample(ch, s))
                        << "block " << i << " channel " << ch << " sample " << s;
            if (i % 20 == 0)
                nzhost::pump(40); // let the editor's timer run between blocks
        }
    }
    watched->getStateInformation(stateAfter);
    EXPECT_EQ(stateBefore, stateAfter);
    plain->releaseResources();
    watched->releaseResources();
}

TEST_P(HostEditorTest, ResizesClosesAndReopensWhileAudioRendersOnAnotherThread)
{
    juce::String error;
    auto plugin = load(GetParam(), error);
    ASSERT_NE(plugin, nullptr) << error;
    {
        const AudioThread audio(*plugin);
        {
            Window window(*plugin);
            ASSERT_NE(window.editor, nullptr);
            EXPECT_EQ(window.editor->getWidth(), 1080);
            EXPECT_EQ(window.editor->getHeight(), 750);
            struct Size
            {
                int w, h;
            };
            for (const auto& size : {Size{810, 562}, Size{1620, 1125}, Size{2160, 1500}})
            {
                window.editor->setSize(size.w, size.h);
                nzhost::pump(250);
                EXPECT_EQ(window.editor->getWidth(), size.w) << GetParam();
                // A host may round the aspect's 562.5 up.
                EXPECT_NEAR(window.editor->getHeight(), size.h, 1) << GetParam();
            }
        }
        nzhost::pump(100);
        for (int round = 0; round < 3; ++round)
        {
            Window window(*plugin);
            ASSERT_NE(window.editor, nullptr);
            // The session remembers the last size.
            EXPECT_EQ(window.editor->getWidth(), 2160) << round;
            EXPECT_EQ(window.editor->getHeight(), 1500) << round;
            nzhost::pump(100);
        }
        // Deleted while the audio thread is in the middle of its blocks.
        {
            Window window(*plugin);
            ASSERT_NE(window.editor, nullptr);
        }
        nzhost::pump(50);
        EXPECT_GT(audio.blocks.load(), 10);
        EXPECT_EQ(audio.badBlocks.load(), 0);
    }
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P(Formats, HostEditorTest, ::testing::Values("VST3", "LV2"));
