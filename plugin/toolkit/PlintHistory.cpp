/*
 * Keeps undo, redo and snapshot slots for a processor's parameters, each entry being a full list
 * of their values. Changes on the message thread open a burst, which ticks close into one undo
 * step once it has gone quiet. Changes from other threads only move the baseline that the next
 * step is compared with. Restoring writes values back through the host while the object ignores
 * its own notifications. Ticks come from the owner or, when those stop, from the object's own
 * timer.
 */
#include "PlintHistory.h"

#include "WatchTimer.h"

#include <cmath>

namespace bv
{
namespace
{
bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// A full stack drops its oldest entry, at the front, to make room.
void pushBounded(std::deque<PlintHistory::Settings>& stack, const PlintHistory::Settings& entry)
{
    stack.push_back(entry);
    while (static_cast<int>(stack.size()) > PlintHistory::kMaxSteps)
        stack.pop_front();
}
} // namespace

PlintHistory::PlintHistory(juce::AudioProcessor& owner) : processor(owner)
{
    for (auto* param : processor.getParameters())
    {
        params.push_back(param);
        param->addListener(this);
    }
    current = capture();
    // An empty entry marks a slot in which nothing has been stored yet.
    snapshots.assign(kNumSnapshots, Settings{});
    startTimer(kTickMs);
}

PlintHistory::~PlintHistory()
{
    // Read before shutDown() closes the guard. If the owner had already shut down, the wait for
    // the message thread is skipped.
    const bool wasRunning = guard.isOpen();
    shutDown();
    for (auto* param : params)
        param->removeListener(this);
    if (wasRunning)
        CallbackGuard::drainMessageThread();
}

void PlintHistory::shutDown()
{
    // Closing comes first because a running timerCallback() may call startTimer(); once the guard
    // is closed, none can restart the timer after it stops.
    guard.close();
    stopTimer();
}

PlintHistory::Settings PlintHistory::capture() const
{
    Settings values;
    values.reserve(params.size());
    for (const auto* param : params)
        values.push_back(param->getValue());
    return values;
}

void PlintHistory::commit()
{
    dirty = false;
    auto now = capture();
    if (now == current)
        return; // turned back by hand: nothing to undo
    // The undo entry is the state before the burst: going from A to B stores A and makes B
    // current. A new edit also ends the redo line.
    pushBounded(undoStack, current);
    redoStack.clear();
    current = std::move(now);
}

void PlintHistory::step(std::deque<Settings>& from, std::deque<Settings>& to)
{
    if (from.empty())
        return;
    pushBounded(to, current);
    // The entry leaves its stack before apply() runs, so an onStateApplied handler finds both
    // stacks settled. With undo holding A, B and current C, undoing moves C to redo and applies B.
    const auto target = std::move(from.back());
    from.pop_back();
    apply(target);
}

void PlintHistory::apply(const Settings& values)
{
    // While the flag is set, our own writes do not count as user edits. Saving the old value lets
    // a nested call leave the flag set and the callback to the outermost one.
    const auto wasApplying = applying;
    applying = true;
    const auto count = std::min(values.size(), params.size());
    for (size_t i = 0; i < count; ++i)
    {
        // A value that is not a number is never written; a broken parameter is repaired by a good one.
        if (!std::isfinite(values[i]))
            continue;
        const auto target = juce::jlimit(0.0f, 1.0f, values[i]);
        auto* param = params[i];
        const auto present = param->getValue();
        if (present == target)
            continue;
        param->beginChangeGesture();
        param->setValueNotifyingHost(target);
        param->endChangeGesture();
    }
    // Read back rather than copied from the input, since entries may have been skipped or a
    // parameter may report another value than was written.
    current = capture();
    applying = wasApplying;
    if (!wasApplying && onStateApplied)
        onStateApplied();
}

void PlintHistory::selectSlot(int slot)
{
    const auto target = juce::jlimit(0, static_cast<int>(snapshots.size()) - 1, slot);
    if (target == currentSlot)
        return;
    // An open burst becomes its own undo step first; otherwise the states before and after it
    // would merge with the slot change.
    if (dirty && gestureDepth == 0)
        commit();

    // The slot being left keeps what is heard now.
    snapshots[static_cast<size_t>(currentSlot)] = capture();
    currentSlot = target;

    const auto& stored = snapshots[static_cast<size_t>(target)];
    // An empty slot simply takes over the present sound, with no undo step.
    if (stored.empty() || stored == current)
        return;
    pushBounded(undoStack, current);
    redoStack.clear();
    apply(stored);
}

// Leaves the parameters and the chosen slot as they are; the present values become the new
// baseline.
void PlintHistory::doReset()
{
    undoStack.clear();
    redoStack.clear();
    for (auto& snapshot : snapshots)
        snapshot.clear();
    dirty = false;
    current = capture();
}

void PlintHistory::undo()
{
    if (dirty && gestureDepth == 0)
        commit();
    step(undoStack, redoStack);
}

void PlintHistory::redo()
{
    if (dirty && gestureDepth == 0)
        commit();
    step(redoStack, undoStack);
}

void PlintHistory::copyToOtherSlot()
{
    if (snapshots.empty())
        return;
    // Wraps round: of two slots, 0 copies to 1 and 1 to 0.
    const auto other = (static_cast<size_t>(currentSlot) + 1) % snapshots.size();
    snapshots[other] = capture();
}

void PlintHistory::requestReset()
{
    // Carried out by the next tick, so after shutDown() it stays pending.
    resetRequest = true;
}

void PlintHistory::reset()
{
    if (onMessageThread())
        doReset();
    else
        requestReset();
}

void PlintHistory::parameterValueChanged(int, float)
{
    // Host automation and the audio thread only move the baseline; the flag is all they may touch.
    if (!onMessageThread())
    {
        externalChange = true;
        return;
    }
    if (applying)
        return;
    dirty = true;
    idleTicks = 0;
}

void PlintHistory::parameterGestureChanged(int, bool gestureIsStarting)
{
    if (!onMessageThread() || applying)
        return;
    // A count, because gestures on several parameters can overlap; a stray end cannot take it
    // below zero.
    gestureDepth = gestureIsStarting ? gestureDepth + 1 : std::max(0, gestureDepth - 1);
    idleTicks = 0;
}

void PlintHistory::timerCallback()
{
    const auto pass = guard.enter();
    if (!pass)
        return;
    // Owner ticks up to half a period late still count as coming.
    const bool ownerTicks = juce::Time::getMillisecondCounterHiRes() - lastOwnerTickMs < kTickMs * 1.5;
    // While the owner ticks, this timer only watches at the slower period and does not tick, as
    // double ticks would close bursts too early.
    const int period = ownerTicks ? kWatchMs : kTickMs;
    if (getTimerInterval() != period)
        startTimer(period);
    if (!ownerTicks)
        tick();
}

void PlintHistory::ownerTick()
{
    const auto pass = guard.enter();
    if (!pass)
        return;
    lastOwnerTickMs = juce::Time::getMillisecondCounterHiRes();
    pushWatchBack(*this, kWatchMs, watchArmedMs);
    tick();
}

void PlintHistory::tick()
{
    // Reset goes first and clears the dirty flag, so an unfinished burst leaves no undo step.
    if (resetRequest.exchange(false))
        doReset();

    if (dirty)
    {
        // A knob still held keeps the burst open.
        if (gestureDepth > 0)
            return;
        // The count is tested before it is raised: 0 and 1 pass, 2 commits, so the third quiet
        // tick closes the burst.
        if (idleTicks++ >= 2)
            commit();
    }
    else if (externalChange.exchange(false))
    {
        // Reached only with no burst open; until then the flag stays set. The baseline moves
        // without an undo step.
        current = capture();
    }
}
} // namespace bv
