#pragma once
// Counts, indices and numbers the whole instrument shares, named once.

namespace hx
{
// Sample slots, and pattern memories (A to D), one per slot.
constexpr int kNumSlots = 4;

// One preview pattern or pattern memory: four bars of 4/4, in quarter-note beats.
constexpr double kPatternBeats = 16.0;

// Sound types as the `type` parameter indexes them; kKick and the types after it are percussion.
enum SoundType : int
{
    kBass,
    kLead,
    kPad,
    kBell,
    kBleep,
    kKeys,
    kTexture,
    kSynth,
    kKick,
    kPerc,
    kHiHat,
    kClosedHat,
    kTops,
};
constexpr int kNumSoundTypes = kTops + 1;

// Scales as the `scale` parameter indexes them; kChromatic switches key snapping off.
enum Scale : int
{
    kMinor,
    kMajor,
    kMinorPent,
    kMajorPent,
    kChromatic,
};
constexpr int kNumScales = kChromatic + 1;

// MIDI controller numbers the engine and the processor act on.
constexpr int kSustainController = 64;
constexpr int kAllSoundOffController = 120;
constexpr int kAllNotesOffController = 123;
} // namespace hx
