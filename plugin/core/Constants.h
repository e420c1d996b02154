#pragma once
// Counts and numbers the whole instrument shares, named once.

namespace hx
{
// Sample slots, and pattern memories (A to D), one per slot.
constexpr int kNumSlots = 4;
} // namespace hx
