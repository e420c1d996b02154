// A real audio thread renders while the message thread hands over samples and patterns, moves
// parameters and loads sessions. Run under ThreadSanitizer this shows every crossing is synchronised;
// on its own it shows the output stays sound throughout.

#include "PluginProcessor.h"
#include "SampleAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
std::shared_ptr<const hx::AnalyzedSample> tone(double hz, const juce::String& name)
{
    constexpr double rate = 44100.0;
    const int n = 8192;
    std::vector<float> audio(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        audio[static_cast<size_t>(i)] = static_cast<float>(
            std::exp(-i / 3000.0) * std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return hx::analyzeAudio(audio.data(), n, rate, name);
}

juce::MemoryBlock stateOf(HalvexAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}
} // namespace

TEST(ConcurrencyStress, AudioThreadKeepsRenderingWhileTheMessageThreadChangesEverything)
{
    const std::vector<std::shared_ptr<const hx::AnalyzedSample>> samples{tone(110.0, "a"), tone(165.0, "b"),
                                                                         tone(220.0, "c"), tone(330.0, "d")};

    // Two sessions to switch between: one with two samples and a chain, one with none.
    std::vector<juce::MemoryBlock> sessions;
    {
        HalvexAudioProcessor writer;
        writer.installSlot(0, samples[0]);
        writer.installSlot(3, samples[3]);
        writer.storeMemory(1);
        writer.storeMemory(2);
        writer.setChainEnabled(true);
        writer.setParameterPlain("type", 2.0f);
        sessions.push_back(stateOf(writer));
        HalvexAudioProcessor plain;
        plain.setParameterPlain("type", 8.0f);
        sessions.push_back(stateOf(plain));
    }

    HalvexAudioProcessor processor;
    processor.instanceLink.stopTimer(); // the loop below must not touch the shared link file
    processor.prepareToPlay(48000.0, 256);
    processor.setParameterPlain("sync", 0.0f);
    processor.setPreviewPlaying(true);
    auto* morph = processor.parameters.getParameter("morphX");

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> badSamples{0};
    std::atomic<float> loudest{0.0f};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize(1024);
            for (int n = 0; !stop.load(); ++n)
            {
                midi.clear();
                if (n % 12 == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 40 + n % 30, 0.9f), 0);
                if (n % 12 == 6)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 40 + (n - 6) % 30), 128);
                // Host automation arrives on the audio thread.
                if (n % 5 == 0)
                    morph->setValueNotifyingHost(static_cast<float>((n % 100) / 100.0));
                buffer.clear();
                processor.processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                    {
                        const float v = buffer.getSample(ch, i);
                        if (!std::isfinite(v))
                            ++badSamples;
                        else if (std::abs(v) > loudest.load())
                            loudest = std::abs(v);
                    }
                blocks = n + 1;
            }
        });

    // A fixed amount of work rather than a fixed time, so slow sanitizer builds on small machines do
    // the same; the time cap only stops a hang.
    constexpr int kRounds = 240;
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    int loads = 0;
    for (int round = 0;
         (round < kRounds || blocks.load() <= 100) && juce::Time::getMillisecondCounterHiRes() < giveUp;
         ++round)
    {
        switch (round % 6)
        {
        case 0: // new samples, rotated through the slots
        {
            std::array<std::shared_ptr<const hx::AnalyzedSample>, 4> next;
            for (size_t i = 0; i < 4; ++i)
                next[i] = (round / 6 + static_cast<int>(i)) % 5 == 0
                              ? nullptr
                              : samples[(static_cast<size_t>(round) + i) % 4];
            processor.installSlots(next);
            break;
        }
        case 1: // pattern memories and the chain
            processor.storeMemory(round % 4);
            processor.setChainEnabled(round % 12 == 1);
            break;
        case 2: // sound choices (the design update follows) and plain knobs
            processor.setParameterPlain("energy", static_cast<float>((round * 37) % 100) / 100.0f);
            processor.setParameterPlain("key", static_cast<float>(round % 12));
            processor.setParameterPlain("space", 0.4f);
            break;
        case 3:
            processor.setStateInformation(
                sessions[static_cast<size_t>(loads % 2)].getData(),
                static_cast<int>(sessions[static_cast<size_t>(loads % 2)].getSize()));
            ++loads;
            break;
        case 4: // the keep-alive pool is pruned while the audio thread may still hold old samples
            processor.timerCallback();
            break;
        case 5:
            processor.setPreviewPlaying(round % 18 != 5);
            break;
        }
        // Asynchronous design updates and the history and link timers run here.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }

    stop = true;
    audio.join();

    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(loads, 5);
    EXPECT_EQ(badSamples.load(), 0);
    EXPECT_GT(loudest.load(), 1e-3f);
    EXPECT_LT(loudest.load(), 8.0f);

    // After the storm the last load is what the processor holds and plays.
    processor.setStateInformation(sessions[0].getData(), static_cast<int>(sessions[0].getSize()));
    EXPECT_NE(processor.getSlot(0), nullptr);
    EXPECT_EQ(processor.getSlot(1), nullptr);
    EXPECT_TRUE(processor.isChainEnabled());
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.getEngine().samples[0], processor.getSlot(0));
    EXPECT_EQ(processor.getEngine().samples[1], nullptr);
}

TEST(ConcurrencyStress, HostThreadSavesAndLoadsWhileGenerateRuns)
{
    const auto sample = tone(220.0, "loaded");
    juce::MemoryBlock session;
    {
        HalvexAudioProcessor writer;
        writer.installSlot(1, sample);
        writer.storeMemory(0);
        writer.setChainEnabled(true);
        for (int i = 0; i < 5; ++i)
            writer.generateNew();
        session = stateOf(writer);
    }

    HalvexAudioProcessor processor;
    processor.instanceLink.stopTimer(); // the loop below must not touch the shared link file
    processor.prepareToPlay(48000.0, 256);
    processor.setPreviewPlaying(true);

    std::atomic<bool> stop{false};
    std::atomic<int> saves{0}, loads{0}, torn{0}, blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            while (!stop.load())
            {
                buffer.clear();
                midi.clear();
                processor.processBlock(buffer, midi);
                ++blocks;
            }
        });
    // The host's autosave and project load, on a thread of their own.
    std::thread host(
        [&]
        {
            for (int n = 0; !stop.load(); ++n)
            {
                if (n % 3 == 2)
                {
                    processor.setStateInformation(session.getData(), static_cast<int>(session.getSize()));
                    ++loads;
                    continue;
                }
                const auto blob = stateOf(processor);
                const auto xml =
                    juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
                const auto* data = xml != nullptr ? xml->getChildByName("HalvexData") : nullptr;
                // One session: the index always points into the seed list saved with it.
                if (data == nullptr ||
                    data->getIntAttribute("historyIndex") >=
                        juce::StringArray::fromTokens(data->getStringAttribute("history"), ",", "").size())
                    ++torn;
                ++saves;
            }
        });

    constexpr int kRounds = 150;
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    for (int round = 0; (round < kRounds || saves.load() < 10 || loads.load() < 5) &&
                        juce::Time::getMillisecondCounterHiRes() < giveUp;
         ++round)
    {
        switch (round % 5)
        {
        case 0:
        case 1:
            processor.generateNew();
            break;
        case 2:
            processor.previousSeed();
            break;
        case 3:
            processor.storeMemory(round % 4);
            break;
        case 4:
            processor.installSlot(round % 4, round % 10 == 4 ? nullptr : sample);
            break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    stop = true;
    host.join();
    audio.join();

    EXPECT_GE(saves.load(), 10);
    EXPECT_GE(loads.load(), 5);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(blocks.load(), 0);

    // A load on the host thread lands whole: the session's seeds, memories, chain and sample.
    std::thread last(
        [&] { processor.setStateInformation(session.getData(), static_cast<int>(session.getSize())); });
    last.join();
    HalvexAudioProcessor reference;
    reference.setStateInformation(session.getData(), static_cast<int>(session.getSize()));
    EXPECT_EQ(processor.getSeeds(), reference.getSeeds());
    EXPECT_EQ(processor.getSeedIndex(), reference.getSeedIndex());
    EXPECT_EQ(processor.getMemory(0).size(), reference.getMemory(0).size());
    EXPECT_TRUE(processor.isChainEnabled());
    EXPECT_NE(processor.getSlot(1), nullptr);
    EXPECT_EQ(processor.getSlot(0), nullptr);
    // ... and the update its parameter changes cause does not redesign the loaded sound.
    processor.handleUpdateNowIfNeeded();
    EXPECT_EQ(processor.history.capture(), reference.history.capture());
}
