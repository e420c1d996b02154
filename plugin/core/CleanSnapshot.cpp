#include "CleanSnapshot.h"

#include <algorithm>
#include <cmath>

namespace hx
{
SynthParams cleanSnapshot(const SynthParams& params)
{
    SynthParams p = params;
    for (const auto& spec : parameterTable())
    {
        if (spec.real != nullptr && !std::isfinite(p.*spec.real))
            p.*spec.real = spec.defaultValue;
        else if (spec.whole != nullptr)
        {
            // A choice's range is its list of names (built once, before any audio runs).
            const int top = spec.choices != nullptr ? spec.choices().size() - 1 : static_cast<int>(spec.max);
            p.*spec.whole = std::clamp(p.*spec.whole, static_cast<int>(spec.min), std::max(top, 0));
        }
    }
    return p;
}
} // namespace hx
