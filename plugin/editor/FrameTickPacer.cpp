#include "FrameTickPacer.h"

namespace ui
{
bool FrameTickPacer::frame(double nowMs)
{
    const double interval = nowMs - lastFrame;
    const bool first = !seenFrame;
    seenFrame = true;
    lastFrame = nowMs;
    // A display at 30 Hz still carries a 33 ms tick; a late frame now and then does not stop it.
    if (first || interval <= 0.0 || interval > period * 1.1)
    {
        carrying = false;
        return false;
    }
    if (!carrying)
    {
        carrying = true;
        nextTick = nowMs; // taking over: tick at once
    }
    if (nowMs < nextTick - interval / 2.0)
        return false;
    nextTick += period;
    return true;
}
} // namespace ui
