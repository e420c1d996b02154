#pragma once

namespace hx
{
// The musical clock handed to the engine with each block.
struct ClockInfo
{
    double bpm = 120.0;
    bool playing = false;     // the clock runs from ppqPosition (host transport with sync, or the preview)
    double ppqPosition = 0.0; // quarter-note position at the block's first sample
};
} // namespace hx
