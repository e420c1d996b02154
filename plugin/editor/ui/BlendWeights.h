#pragma once
// How much each slot weighs at a blend position: the blend pad shows it and the wave display fuses with
// it, the same rule the engine uses. Empty slots weigh 0; loaded ones share the whole.

#include "SampleAnalysis.h"

#include <array>
#include <memory>

namespace ui
{
using SlotSamples = std::array<std::shared_ptr<const hx::AnalyzedSample>, 4>;

// x and y (clamped to 0..1) pull towards slot 2 (right) and slot 3 (down). All 0 with no sample loaded;
// an even share among the loaded slots when their corners weigh (almost) nothing.
std::array<float, 4> blendWeights(const SlotSamples& slots, float x, float y);
} // namespace ui
