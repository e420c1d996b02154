/*
 * Splits a pad position into four bilinear corner weights, drops those of empty slots and rescales
 * the rest to sum to 1.
 */
#include "ui/BlendWeights.h"

#include <juce_core/juce_core.h>

namespace ui
{
std::array<float, 4> blendWeights(const SlotSamples& slots, float x, float y)
{
    x = juce::jlimit(0.0f, 1.0f, x);
    y = juce::jlimit(0.0f, 1.0f, y);
    const std::array<float, 4> corner{(1.0f - x) * (1.0f - y), x * (1.0f - y), (1.0f - x) * y, x * y};
    std::array<float, 4> weights{};
    float sum = 0.0f;
    int loaded = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        if (slots[i] == nullptr)
            continue;
        weights[i] = corner[i];
        sum += corner[i];
        ++loaded;
    }
    if (loaded == 0)
        return weights;
    // With only slot 0 loaded and x = y = 1 its corner weighs 0, so it takes 1 / 1 instead of
    // dividing by zero.
    for (size_t i = 0; i < 4; ++i)
        if (slots[i] != nullptr)
            weights[i] = sum < 0.000001f ? 1.0f / static_cast<float>(loaded) : weights[i] / sum;
    return weights;
}
} // namespace ui
