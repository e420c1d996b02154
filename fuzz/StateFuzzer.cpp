// Feeds arbitrary bytes to the state loader: it must never crash, hang or half-apply, and whatever it
// accepts must leave a processor that saves, reloads and plays.

#include "PluginProcessor.h"
#include "SampleAnalysis.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
HalvexAudioProcessor& processor()
{
    // Made once and never torn down: the process simply exits, and JUCE's shutdown does not survive the
    // order in which static objects are destroyed.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = []
    {
        auto* p = new HalvexAudioProcessor();
        p->instanceLink.stopTimer(); // no shared link file is touched while fuzzing
        p->prepareToPlay(48000.0, 256);
        return p;
    }();
    juce::ignoreUnused(juce);
    return *instance;
}

void require(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "state fuzzer: %s\n", what);
        std::abort();
    }
}

void checkInvariants(HalvexAudioProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        require(std::isfinite(v) && v >= 0.0f && v <= 1.0f, "parameter outside 0..1");
    }
    require(!p.getSeeds().empty() && p.getSeeds().size() <= HalvexAudioProcessor::kMaxSeeds,
            "seed list size");
    require(p.getSeedIndex() >= 0 && p.getSeedIndex() < static_cast<int>(p.getSeeds().size()), "seed index");
    require(std::isfinite(p.uiScale), "editor scale");
    for (const auto& memory : p.getMemories())
    {
        require(memory.size() <= HalvexAudioProcessor::kMaxEvents, "memory size");
        for (const auto& e : memory)
            require(std::isfinite(e.start) && std::isfinite(e.length) && e.note >= 0 && e.note <= 127 &&
                        e.velocity >= 0.0f && e.velocity <= 1.0f,
                    "pattern note");
    }
    for (const auto& slot : p.getSlots())
        require(slot == nullptr || (!slot->audio.empty() && slot->sampleRate > 0.0), "slot sample");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return 0;
    auto& p = processor();
    const int version = p.getSlotsVersion();
    p.setStateInformation(data, static_cast<int>(size));
    checkInvariants(p);

    // The design update the load schedules, and the keep-alive pruning the timer would do.
    p.handleUpdateNowIfNeeded();
    p.timerCallback();

    // Whatever was accepted saves and reloads to the same session.
    if (p.getSlotsVersion() != version)
    {
        juce::MemoryBlock saved;
        p.getStateInformation(saved);
        const auto seeds = p.getSeeds();
        const auto index = p.getSeedIndex();
        const auto gate = p.getGatePattern();
        std::array<bool, 4> filled{};
        // (FLAC cannot store every rate the loader reads; such a slot is saved empty.)
        for (size_t i = 0; i < 4; ++i)
            filled[i] = p.getSlot(static_cast<int>(i)) != nullptr &&
                        !hx::encodeSampleAudio(*p.getSlot(static_cast<int>(i))).isEmpty();
        p.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        require(p.getSeeds() == seeds && p.getSeedIndex() == index && p.getGatePattern() == gate,
                "reload differs");
        for (size_t i = 0; i < 4; ++i)
            require((p.getSlot(static_cast<int>(i)) != nullptr) == filled[i], "reloaded slot differs");
        p.handleUpdateNowIfNeeded();
        p.timerCallback();
    }

    // And it plays.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    p.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            require(std::isfinite(buffer.getSample(ch, i)), "non-finite output");
    midi.clear();
    midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    p.processBlock(buffer, midi);
    return 0;
}
