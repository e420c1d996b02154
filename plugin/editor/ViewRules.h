#pragma once
// The main view's decisions that need no window: the Mutate table and its draws, the Surprise pick,
// the link tooltip, the live tempo text, the chain message and the style menu. Pure in their inputs.

#include "Params.h"
#include "PlintLink.h"
#include "Styles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ui
{
struct MutateRow
{
    const char* parameterId;
    float hx::SynthParams::*field;
    float amount;
    float low, high;
};

constexpr int kNumMutateRows = 14;
extern const std::array<MutateRow, kNumMutateRows> kMutateRows;

struct Mutation
{
    std::array<float, kNumMutateRows> values{}; // plain values in table order
    uint16_t gatePattern = 0xFFFF;
};

// One draw per row in order, then (only when the gate is in use) one draw for the step to flip.
Mutation mutate(const hx::SynthParams& params, uint16_t gatePattern, juce::Random& random);

// A style index in 1..numStyles-1 other than `current`; the free style 0 is never chosen.
int surpriseStyle(int current, int numStyles, juce::Random& random);

// The link toggle's tooltip from the link's members and the key and scale found in its file.
juce::String linkTooltip(const std::vector<bv::PlintLink::Member>& members, int fileKey, int fileScale);

// "127.9  (Live)": the host's tempo while the view follows it.
juce::String liveTempoText(float bpm);

// The message for Chain switched on with this many filled memories.
juce::String chainOnMessage(int filledMemories);

// "Free (no style)" first with id 1, then each group under a heading; item id = style index + 1.
void fillStyleMenu(juce::ComboBox& box, const std::vector<hx::StyleDef>& catalogue);
} // namespace ui
