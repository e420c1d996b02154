/*
 * Both functions walk the parameter table, whose entries point at float, integer or flag members
 * of SynthParams, so a field that no entry points at is copied unchecked by the first.
 */
#include "CleanSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hx
{
SynthParams cleanSnapshot(const SynthParams& params)
{
    SynthParams p = params;
    for (const auto& spec : parameterTable())
    {
        // Only non-finite floats are replaced; a finite one outside its range passes through
        // unchanged.
        if (spec.real != nullptr && !std::isfinite(p.*spec.real))
            p.*spec.real = spec.defaultValue;
        else if (spec.whole != nullptr)
        {
            // A choice's range is its list of names (built once, before any audio runs).
            const int top = spec.choices != nullptr ? spec.choices().size() - 1 : static_cast<int>(spec.max);
            // With five names, top is 4 and 9 becomes 4. An empty list gives -1, which the max
            // raises to 0.
            p.*spec.whole = std::clamp(p.*spec.whole, static_cast<int>(spec.min), std::max(top, 0));
        }
    }
    return p;
}

bool sameSnapshot(const SynthParams& a, const SynthParams& b)
{
    // Bits, not values: -0 and 0 are different inputs.
    const auto sameBits = [](float x, float y) { return std::memcmp(&x, &y, sizeof(float)) == 0; };
    if (a.gatePattern != b.gatePattern)
        return false;
    for (const auto& spec : parameterTable())
        if ((spec.real != nullptr && !sameBits(a.*spec.real, b.*spec.real)) ||
            (spec.whole != nullptr && a.*spec.whole != b.*spec.whole) ||
            (spec.flag != nullptr && a.*spec.flag != b.*spec.flag))
            return false;
    return true;
}
} // namespace hx
