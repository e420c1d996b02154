// Hosts re-create and destroy the plug-in on threads of their own while its message thread is busy with
// the design update its automation caused. Validated as hosts do it, through the built VST3 and LV2: the
// sound choices are automated, the instance re-prepared at another rate and block size and played, and
// destroyed away from the plug-in's message thread (LV2 on the host's worker thread, VST3 on the host's
// message thread as VST3 hosts release it), over and over.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostSupport.h"

#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

namespace
{

juce::AudioProcessorParameter* parameterNamed(juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(64) == name)
            return p;
    return nullptr;
}

// Runs work on a thread of its own while this (the host's message) thread keeps dispatching.
template <typename Work> void onWorkerThread(Work&& work)
{
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            work();
            done = true;
        });
    while (!done.load())
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    worker.join();
}

struct Round
{
    double rate;
    int block;
};
constexpr Round kRounds[] = {{44100.0, 128}, {48000.0, 512}, {96000.0, 64}, {88200.0, 1024}, {22050.0, 333}};

class HostLifetimeTest : public ::testing::TestWithParam<const char*>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> open(juce::String& error)
    {
        const juce::String which = GetParam();
        if (which == "VST3")
            return nzhost::loadPlugin(vst3, NZ_VST3_PATH, error);
        lv2.searchPathsForPlugins(juce::FileSearchPath(NZ_LV2_DIR), true, false);
        return nzhost::loadPlugin(lv2, "https://nimbeltechno.com/plugins/zentrel", error);
    }
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
};
} // namespace

TEST_P(HostLifetimeTest, SurvivesAutomationRepreparingAndDestructionOffTheMessageThread)
{
    constexpr int kTotalRounds = 200;
    constexpr int kRoundsPerInstance = 20; // a fresh instance now and then, destroyed on the worker
    const char* const kChoices[] = {"Sound Type", "Style", "Energy", "Dark-Bright", "Key", "Scale"};

    const bool releasedOnMessageThread = juce::String(GetParam()) == "VST3";
    // JUCE's LV2 host shares one 60 Hz message-thread timer among its instances and frees it with the
    // last one; freed on the worker, it would race its own callback. That is the host's, not the
    // plug-in's: an instance kept open for the whole test keeps that timer away from the worker.
    std::unique_ptr<juce::AudioPluginInstance> keepHostTimer;
    if (!releasedOnMessageThread)
    {
        juce::String error;
        keepHostTimer = open(error);
        ASSERT_NE(keepHostTimer, nullptr) << error;
    }
    int badSamples = 0, rounds = 0;
    for (int first = 0; first < kTotalRounds; first += kRoundsPerInstance)
    {
        juce::String error;
        auto plugin = open(error);
        ASSERT_NE(plugin, nullptr) << error;

        onWorkerThread(
            [&]
            {
                for (int r = first; r < first + kRoundsPerInstance; ++r)
                {
                    // Automation of every sound choice, each change a design update on the message thread.
                    for (size_t c = 0; c < std::size(kChoices); ++c)
                        if (auto* param = parameterNamed(*plugin, kChoices[c]))
                            param->setValueNotifyingHost(
                                static_cast<float>((r * 7 + static_cast<int>(c) * 3) % 11) / 10.0f);

                    const auto& round = kRounds[static_cast<size_t>(r) % std::size(kRounds)];
                    plugin->prepareToPlay(round.rate, round.block);
                    juce::AudioBuffer<float> buffer(2, round.block);
                    juce::MidiBuffer midi;
                    for (int b = 0; b < 3; ++b)
                    {
                        buffer.clear();
                        midi.clear();
                        if (b == 0)
                            midi.addEvent(
                                juce::MidiMessage::noteOn(1, 48 + r % 24, static_cast<juce::uint8>(100)), 0);
                        plugin->processBlock(buffer, midi);
                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < round.block; ++i)
                                if (!std::isfinite(buffer.getSample(ch, i)))
                                    ++badSamples;
                    }
                    plugin->releaseResources();
                    ++rounds;
                }
                // Destroyed here, while the design updates the last changes caused may still be running.
                // A VST3 host releases the plug-in on its message thread (JUCE's host hands the release
                // there itself, but frees its own parameter timer on the calling thread, racing that
                // timer's callback), so the VST3 instance goes right after the worker, with the same
                // design updates in flight.
                if (!releasedOnMessageThread)
                {
                    // JUCE's LV2 host re-creates the instance on a rate change and posts itself an update
                    // that its own object must outlive; so a host lets its message thread pass that
                    // before it destroys the instance. The plug-in's own design updates run on.
                    std::promise<void> passed;
                    juce::MessageManager::callAsync([&passed] { passed.set_value(); });
                    passed.get_future().wait();
                    plugin.reset();
                }
            });
        plugin.reset();
    }
    EXPECT_EQ(rounds, kTotalRounds);
    EXPECT_EQ(badSamples, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostLifetimeTest, ::testing::Values("VST3", "LV2"));
