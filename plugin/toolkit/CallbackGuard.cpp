#include "CallbackGuard.h"

#include <memory>

namespace bv
{
CallbackGuard::Pass::~Pass()
{
    if (guard != nullptr)
        guard->lock.exit();
}

CallbackGuard::Pass CallbackGuard::enter()
{
    lock.enter();
    if (open)
        return Pass(this);
    lock.exit();
    return Pass(nullptr);
}

void CallbackGuard::close()
{
    const juce::ScopedLock hold(lock);
    open = false;
}

bool CallbackGuard::isOpen() const
{
    const juce::ScopedLock hold(lock);
    return open;
}

void CallbackGuard::drainMessageThread(int timeoutMs)
{
    // On the message thread, or holding its lock (the VST3 wrapper destroys the processor so), nothing
    // of ours can be running there.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->currentThreadHasLockedMessageManager())
        return;
    // Messages run one after another: once this one has run, the message that was running has ended.
    auto done = std::make_shared<juce::WaitableEvent>();
    if (juce::MessageManager::callAsync([done] { done->signal(); }))
        done->wait(timeoutMs);
}
} // namespace bv
