#pragma once
// Undo, redo and A/B snapshots of every parameter of a processor. A burst of edits settles into one
// undo step once it has been quiet for three ticks; changes made on other threads only move the baseline.

#include "CallbackGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <functional>
#include <vector>

namespace bv
{
class PlintHistory : public juce::AudioProcessorParameter::Listener, public juce::Timer
{
public:
    // One normalised value per processor parameter, in the processor's parameter order.
    using Settings = std::vector<float>;

    static constexpr int kMaxSteps = 100;
    static constexpr int kNumSnapshots = 2;
    static constexpr int kTickMs = 100;
    // The own timer's period while an owner drives the ticks: it only watches that they keep coming.
    static constexpr int kWatchMs = 500;

    explicit PlintHistory(juce::AudioProcessor& owner);
    ~PlintHistory() override;

    Settings capture() const;
    void commit();
    void step(std::deque<Settings>& from, std::deque<Settings>& to);
    void apply(const Settings& values);
    void selectSlot(int slot);
    void doReset();

    // Driven by the history bar and the keyboard shortcuts (message thread).
    void undo();
    void redo();
    void copyToOtherSlot();

    // Any thread: the reset is carried out by the next tick.
    void requestReset();
    // Resets now on the message thread, otherwise at the next tick.
    void reset();

    // Any thread: stops the ticks and waits out a running one; later ticks do nothing. The owner calls
    // it before its own teardown, as the destructor does for a history on its own.
    void shutDown();

    // Message thread: told after every state the history has written back (undo, redo, slot switch),
    // before anything else reacts to the restored values.
    std::function<void()> onStateApplied;

    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;
    void timerCallback() override;

    // Message thread: a tick that an owner with a timer of its own drives every kTickMs (an open editor
    // does), so that an idle window wakes the message thread once for both. Each one pushes the own
    // timer back to kWatchMs (at most every half watch), so while they keep coming it never fires (and never
    // wakes the message thread); within kWatchMs after the last one it takes over again.
    void ownerTick();

private:
    juce::AudioProcessor& processor;
    std::vector<juce::AudioProcessorParameter*> params;

public:
    // Read by the history bar; message thread only.
    std::deque<Settings> undoStack;
    std::deque<Settings> redoStack;
    Settings current;
    std::vector<Settings> snapshots;
    int currentSlot = 0;

private:
    void tick();

    bool dirty = false;
    bool applying = false;
    int gestureDepth = 0;
    int idleTicks = 0;
    std::atomic<bool> externalChange{false};
    std::atomic<bool> resetRequest{false};
    double lastOwnerTickMs = -1.0e9;
    double watchArmedMs = -1.0e9;
    CallbackGuard guard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlintHistory)
};
} // namespace bv
