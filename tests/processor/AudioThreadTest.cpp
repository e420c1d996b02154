// The audio callback under what hosts really send: automation of the sound choices from the audio
// thread, crowded blocks and long system-exclusive messages. Nothing may allocate, and the sound still
// follows the automation once the message thread has caught up.

#include "PluginProcessor.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

struct AudioThreadFixture : ::testing::Test
{
    AudioThreadFixture()
    {
        processor.prepareToPlay(kRate, kBlock);
        buffer.setSize(2, kBlock);
        midi.ensureSize(1 << 17);
    }

    // Runs `work` on a thread of its own, as a host's audio thread would, and counts its allocations.
    template <typename Work> std::size_t allocationsOnAudioThread(Work&& work)
    {
        std::size_t count = 0;
        std::thread audio(
            [&]
            {
                nztest::AllocationGuard guard;
                work();
                count = guard.count();
            });
        audio.join();
        return count;
    }

    void setPlain(const char* id, float plain)
    {
        auto* param = processor.parameters.getParameter(id);
        param->setValueNotifyingHost(param->convertTo0to1(plain));
    }

    float value(const char* id) const { return processor.parameters.getRawParameterValue(id)->load(); }

    HalvexAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

void addSysEx(juce::MidiBuffer& midi, int length, int sample)
{
    std::vector<juce::uint8> body(static_cast<size_t>(length), 0x11);
    midi.addEvent(juce::MidiMessage::createSysExMessage(body.data(), length), sample);
}
} // namespace

TEST_F(AudioThreadFixture, AutomatedSoundChoicesAllocateNothingAndStillRedesignTheSound)
{
    processor.handleUpdateNowIfNeeded();
    const float energyBefore = value("energy");

    const auto allocations = allocationsOnAudioThread(
        [&]
        {
            for (int i = 0; i < 50; ++i)
            {
                const float t = static_cast<float>(i) / 49.0f;
                setPlain("energy", t);
                setPlain("character", 1.0f - t);
                setPlain("key", static_cast<float>(i % 12));
                setPlain("scale", static_cast<float>(i % 5));
                setPlain("type", static_cast<float>(i % 8));
                setPlain("style", 0.0f);
                buffer.clear();
                midi.clear();
                processor.processBlock(buffer, midi);
            }
        });
    EXPECT_EQ(allocations, 0u);
    EXPECT_FLOAT_EQ(value("energy"), 1.0f);
    ASSERT_NE(energyBefore, 1.0f);

    // The message thread picks the change up on its own, within a few timer ticks.
    for (int i = 0; i < 100 && processor.getGenerationMarkers().energy != 1.0f; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_FLOAT_EQ(processor.getGenerationMarkers().energy, 1.0f)
        << "the automated energy designed no new sound";
    EXPECT_EQ(processor.getGenerationMarkers().type, 49 % 8);
}

TEST_F(AudioThreadFixture, AutomationStillRedesignsWhileAnEditorsTickCarriesItAndAfterTheTicksStop)
{
    processor.handleUpdateNowIfNeeded();
    auto& mm = *juce::MessageManager::getInstance();
    const auto automateEnergy = [&](float energy)
    {
        allocationsOnAudioThread(
            [&]
            {
                setPlain("energy", energy);
                buffer.clear();
                midi.clear();
                processor.processBlock(buffer, midi);
            });
    };
    // Runs the message loop for up to a second, until the automated energy has designed a sound.
    const auto designedWithinASecond = [&]
    {
        const float energy = value("energy");
        for (int i = 0; i < 100 && processor.getGenerationMarkers().energy != energy; ++i)
            mm.runDispatchLoopUntil(10);
        return processor.getGenerationMarkers().energy == energy;
    };

    // An open editor's ticks carry the automation: the quick timer falls back to watching.
    for (int i = 0; i < 3; ++i)
    {
        processor.passOnOffThreadChanges();
        mm.runDispatchLoopUntil(33); // the editor's tick period
    }
    EXPECT_EQ(processor.getQuickTimerInterval(), HalvexAudioProcessor::kQuickWatchMs);
    automateEnergy(0.9f);
    processor.passOnOffThreadChanges(); // the editor's next tick
    processor.handleUpdateNowIfNeeded();
    EXPECT_EQ(processor.getGenerationMarkers().energy, value("energy")) << "the tick passed nothing on";

    // The ticks stop (the window went away): the quick timer takes its job back within one watch.
    automateEnergy(0.2f);
    EXPECT_TRUE(designedWithinASecond()) << "nobody passed the automation on once the ticks stopped";
    EXPECT_EQ(processor.getQuickTimerInterval(), HalvexAudioProcessor::kQuickTimerMs);
}

TEST_F(AudioThreadFixture, CrowdedBlocksAndLongSystemMessagesAllocateNothing)
{
    processor.setPreviewPlaying(true);
    buffer.clear();
    processor.processBlock(buffer, midi); // picks up the pending pattern and samples

    struct Case
    {
        const char* what;
        std::function<void(juce::MidiBuffer&)> fill;
    };
    const Case cases[] = {
        {"2000 notes",
         [](juce::MidiBuffer& m)
         {
             for (int i = 0; i < 1000; ++i)
             {
                 m.addEvent(juce::MidiMessage::noteOn(1 + i % 16, 24 + i % 80, 0.6f), i % kBlock);
                 m.addEvent(juce::MidiMessage::noteOff(1 + i % 16, 24 + (i + 40) % 80), (i * 7) % kBlock);
             }
         }},
        {"2000 controllers and bends",
         [](juce::MidiBuffer& m)
         {
             for (int i = 0; i < 1000; ++i)
             {
                 m.addEvent(juce::MidiMessage::controllerEvent(1, 1 + i % 100, i % 128), i % kBlock);
                 m.addEvent(juce::MidiMessage::pitchWheel(1, (i * 16) % 16384), i % kBlock);
             }
         }},
        {"long system-exclusive messages",
         [](juce::MidiBuffer& m)
         {
             addSysEx(m, 9, 0);
             addSysEx(m, 300, 10);
             addSysEx(m, 60000, 20);
             m.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 30);
         }},
        {"notes beyond any reserve",
         [](juce::MidiBuffer& m)
         {
             for (int i = 0; i < 12000; ++i)
                 m.addEvent(juce::MidiMessage::noteOn(1, i % 128, 0.5f), i % kBlock);
         }},
    };

    for (const auto& c : cases)
    {
        std::vector<juce::MidiBuffer> blocks(4);
        for (auto& b : blocks)
        {
            c.fill(b);
            b.ensureSize(static_cast<size_t>(b.data.size()) + 8192);
        }
        const auto allocations = allocationsOnAudioThread(
            [&]
            {
                for (auto& b : blocks)
                {
                    buffer.clear();
                    processor.processBlock(buffer, b);
                }
            });
        EXPECT_EQ(allocations, 0u) << c.what;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i))) << c.what;
    }
}

TEST_F(AudioThreadFixture, ACrowdedBlockStillPlaysItsNotesAndReleasesThem)
{
    // 2000 events in one block: every note-on is followed by its note-off, and the one note left held
    // at the end must sound, so nothing of the block was lost on the way to the engine.
    processor.setParameterPlain("keyLock", 0.0f);
    processor.setParameterPlain("type", 1.0f);
    processor.handleUpdateNowIfNeeded();
    midi.clear();
    for (int i = 0; i < 999; ++i)
    {
        midi.addEvent(juce::MidiMessage::noteOn(1, 30 + i % 60, 0.7f), i % 128);
        midi.addEvent(juce::MidiMessage::noteOff(1, 30 + i % 60), i % 128);
    }
    midi.addEvent(juce::MidiMessage::noteOn(1, 72, 0.9f), 200);
    midi.addEvent(juce::MidiMessage::noteOff(1, 72), 255);
    midi.addEvent(juce::MidiMessage::noteOn(1, 69, 0.9f), 255);
    processor.processBlock(buffer, midi);
    float level = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        midi.clear();
        buffer.clear();
        processor.processBlock(buffer, midi);
        level = std::max(level, buffer.getMagnitude(0, 0, kBlock));
    }
    EXPECT_GT(level, 0.01f) << "the last note of a crowded block never started";
}
