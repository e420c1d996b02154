// The audio callback reads the parameters again only after one of them moved. Whatever moves a value
// (an edit, automation on the audio thread, a restored session, undo, a new design), the next block
// must play with exactly the values the tree holds, and a block at rest must allocate nothing.

#include "PluginProcessor.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

void setPlain(HalvexAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

// Every field the table fills, compared one by one (the gate pattern comes from the design, not the tree).
void expectSameValues(const hx::SynthParams& played, const hx::SynthParams& held, const char* what)
{
    SCOPED_TRACE(what);
    for (const auto& spec : hx::parameterTable())
    {
        if (spec.real != nullptr)
        {
            EXPECT_EQ(played.*spec.real, held.*spec.real) << spec.id;
        }
        else if (spec.whole != nullptr)
        {
            EXPECT_EQ(played.*spec.whole, held.*spec.whole) << spec.id;
        }
        else if (spec.flag != nullptr)
        {
            EXPECT_EQ(played.*spec.flag, held.*spec.flag) << spec.id;
        }
    }
}

struct Route
{
    const char* name;
    std::function<void(HalvexAudioProcessor&)> move;
    bool onAudioThread = false;
    // Played before the block the move is measured against.
    std::function<void(HalvexAudioProcessor&)> setUp = [](HalvexAudioProcessor&) {};
};

const Route kRoutes[] = {
    {"an edit on the message thread",
     [](HalvexAudioProcessor& p)
     {
         setPlain(p, "tone", 0.2f);
         setPlain(p, "unison", 6.0f);
         setPlain(p, "keyLock", 0.0f);
     }},
    {"automation on the audio thread",
     [](HalvexAudioProcessor& p)
     {
         setPlain(p, "volume", -20.0f);
         setPlain(p, "space", 0.9f);
     },
     true},
    {"a restored session",
     [](HalvexAudioProcessor& p)
     {
         HalvexAudioProcessor other;
         setPlain(other, "drive", 0.8f);
         setPlain(other, "fusion", 2.0f);
         setPlain(other, "bpm", 87.5f);
         juce::MemoryBlock blob;
         other.getStateInformation(blob);
         p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
     }},
    {"undo", [](HalvexAudioProcessor& p) { p.history.undo(); }, false,
     [](HalvexAudioProcessor& p)
     {
         p.history.doReset();
         setPlain(p, "echo", 0.6f);
         p.history.commit();
     }},
    {"a new design", [](HalvexAudioProcessor& p) { p.generateNew(); }},
};

void playBlock(HalvexAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}
} // namespace

TEST(ParameterSnapshot, TheNextBlockPlaysWhatEveryRouteMoved)
{
    for (const auto& route : kRoutes)
    {
        HalvexAudioProcessor p;
        p.history.stopTimer();
        p.prepareToPlay(kRate, kBlock);
        route.setUp(p);
        playBlock(p);
        expectSameValues(p.getBlockParameters(), p.readParameters(), "first block");
        const auto before = p.getBlockParameters();

        if (route.onAudioThread)
        {
            std::thread audio(
                [&]
                {
                    route.move(p);
                    playBlock(p);
                });
            audio.join();
        }
        else
        {
            route.move(p);
            playBlock(p);
        }
        expectSameValues(p.getBlockParameters(), p.readParameters(), route.name);

        bool moved = false;
        for (const auto& spec : hx::parameterTable())
            moved = moved ||
                    (spec.real != nullptr && before.*spec.real != p.getBlockParameters().*spec.real) ||
                    (spec.whole != nullptr && before.*spec.whole != p.getBlockParameters().*spec.whole) ||
                    (spec.flag != nullptr && before.*spec.flag != p.getBlockParameters().*spec.flag);
        EXPECT_TRUE(moved) << route.name << ": the route changed nothing, so it shows nothing";
        EXPECT_EQ(p.getBlockParameters().gatePattern, p.getGatePattern()) << route.name;
    }
}

TEST(ParameterSnapshot, BlocksAtRestKeepTheValuesAndAllocateNothing)
{
    HalvexAudioProcessor p;
    p.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    const auto held = p.readParameters();

    std::size_t allocations = 0;
    std::thread audio(
        [&]
        {
            nztest::AllocationGuard guard;
            for (int b = 0; b < 200; ++b)
                p.processBlock(buffer, midi);
            // A move between blocks at rest is still picked up by the very next block.
            setPlain(p, "tilt", 0.5f);
            p.processBlock(buffer, midi);
            allocations = guard.count();
        });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(p.getBlockParameters().tilt, 0.5f);
    EXPECT_NE(held.tilt, 0.5f);
    expectSameValues(p.getBlockParameters(), p.readParameters(), "after the rest");
}
