#pragma once
// The phase of an oscillator reading a one-cycle wavetable, in table samples: kept in [0, 2048).

#include <cmath>

namespace hx
{
inline void wrapTablePhase(double& phase)
{
    if (phase >= 2048.0)
    {
        phase -= 2048.0;
        // Notes above the sample rate step more than a cycle at once.
        if (phase >= 2048.0)
            phase = std::fmod(phase, 2048.0);
    }
}
} // namespace hx
