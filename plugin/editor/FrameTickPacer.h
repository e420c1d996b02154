#pragma once
// Runs a periodic tick on the frames the window draws anyway instead of waking the message thread for
// it on its own: a frame runs the tick when the next one is due within half a frame, so the ticks keep
// their period on average and land on the frames that show them. Frames that come much slower than the
// period cannot carry it (`carries` turns false and a timer must pace the tick). Pure in its inputs.

namespace ui
{
class FrameTickPacer
{
public:
    explicit FrameTickPacer(double periodMs) : period(periodMs) {}

    // A frame at `nowMs` (a steady clock); true when it runs the tick.
    bool frame(double nowMs);
    // Whether the frames come fast enough to carry the tick; false until two frames have come.
    bool carries() const { return carrying; }

private:
    double period;
    double lastFrame = 0.0, nextTick = 0.0;
    bool seenFrame = false, carrying = false;
};
} // namespace ui
