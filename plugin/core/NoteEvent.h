#pragma once
// One preview note and the families of style patterns; a pattern is a list of notes over 16 beats.

#include <vector>

namespace hx
{
struct NoteEvent
{
    double start = 0.0;  // beats from the start of the pattern
    double length = 1.0; // beats
    int note = 60;
    float velocity = 0.8f;
};

enum class PatternKind
{
    None = 0,
    Hypnotic = 1,
    Raw = 2,
    Industrial = 3,
    DubTechno = 4,
    PeakTime = 5,
    Acid = 6,
    Minimal = 7,
    Bleep = 8,
    Alien = 9,
    Ambient = 10,
    Demonic = 11
};

// Semitone steps above the key for a scale index; any other index gives the Minor list.
const std::vector<int>& stepsFor(int scale);
} // namespace hx
