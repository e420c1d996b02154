#pragma once
// One bad value from a host must never reach the engine's state: a parameter that is not a number (or
// infinite) would stick in the echo, reverb or an envelope and silence the instrument until the next
// prepare. The engine cleans its snapshot once per block with this.

#include "Params.h"

namespace hx
{
// The snapshot with every non-finite value replaced by its parameter's default and every whole-number
// field limited to its range (a host's NaN read as an integer gives any value). The first call builds
// the name lists, so make it once before the audio thread does.
SynthParams cleanSnapshot(const SynthParams& params);

// Whether two snapshots hold the same bits in every field, so the cleaned one of either serves both.
bool sameSnapshot(const SynthParams& a, const SynthParams& b);
} // namespace hx
