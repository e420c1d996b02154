/*
 * Maps a scale number to its ascending semitone steps above the root; numbers outside 0 to 4 get
 * row 0.
 */
#include "NoteEvent.h"

namespace hx
{
const std::vector<int>& stepsFor(int scale)
{
    static const std::vector<int> kSteps[] = {
        {0, 2, 3, 5, 7, 8, 10},
        {0, 2, 4, 5, 7, 9, 11},
        {0, 3, 5, 7, 10},
        {0, 2, 4, 7, 9},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
    };
    return (scale >= 0 && scale <= 4) ? kSteps[scale] : kSteps[0];
}
} // namespace hx
