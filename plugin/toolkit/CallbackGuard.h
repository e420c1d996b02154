#pragma once
// Lets the message-thread callbacks (timers, asynchronous updates) of an object that a host may destroy
// on any thread run only while the object lives. A callback holds a pass while it runs; closing waits for
// a running one and turns later ones away, and draining lets the message thread finish the message it is
// in, so a callback already on its way never reaches a destroyed object.

#include <juce_events/juce_events.h>

#include <utility>

namespace bv
{
class CallbackGuard
{
public:
    // Held for the length of one callback; false once the guard is closed.
    class Pass
    {
    public:
        explicit Pass(CallbackGuard* owner) noexcept : guard(owner) {}
        Pass(Pass&& other) noexcept : guard(std::exchange(other.guard, nullptr)) {}
        Pass& operator=(Pass&&) = delete;
        ~Pass();
        explicit operator bool() const noexcept { return guard != nullptr; }

    private:
        CallbackGuard* guard;
    };

    // A message thread busy longer than this is taken to be blocked by whoever destroys the object, so
    // it cannot be inside one of the object's callbacks.
    static constexpr int kDrainMs = 500;

    CallbackGuard() = default;

    Pass enter();
    // Any thread: waits for a running callback, then refuses every later one.
    void close();
    bool isOpen() const;

    // Off the message thread: waits (at most timeoutMs) until the message thread has finished the
    // message it is in. Returns at once on the message thread, under its lock, or when there is none.
    static void drainMessageThread(int timeoutMs = kDrainMs);

private:
    juce::CriticalSection lock; // recursive: a callback may close its own guard
    bool open = true;

    JUCE_DECLARE_NON_COPYABLE(CallbackGuard)
};
} // namespace bv
