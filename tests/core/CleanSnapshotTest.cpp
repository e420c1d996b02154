#include "CleanSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The engine cleans a snapshot again only when sameSnapshot says it changed, so a change in any one
// field, even to a value that compares equal, must count.
TEST(SameSnapshot, NoticesEveryFieldAndEverySignOfZero)
{
    const hx::SynthParams base;
    EXPECT_TRUE(hx::sameSnapshot(base, base));
    for (const auto& spec : hx::parameterTable())
    {
        hx::SynthParams changed = base;
        if (spec.real != nullptr)
            changed.*spec.real = std::nextafter(changed.*spec.real, 1.0e9f);
        else if (spec.whole != nullptr)
            changed.*spec.whole += 1;
        else if (spec.flag != nullptr)
            changed.*spec.flag = !(changed.*spec.flag);
        else
            continue;
        EXPECT_FALSE(hx::sameSnapshot(base, changed)) << spec.id;
        EXPECT_FALSE(hx::sameSnapshot(changed, base)) << spec.id;
    }
    hx::SynthParams pattern = base;
    pattern.gatePattern = 0x00FF;
    EXPECT_FALSE(hx::sameSnapshot(base, pattern));

    hx::SynthParams plusZero = base, minusZero = base;
    plusZero.tilt = 0.0f;
    minusZero.tilt = -0.0f;
    EXPECT_FALSE(hx::sameSnapshot(plusZero, minusZero));
    hx::SynthParams broken = base;
    broken.tilt = std::nanf("");
    EXPECT_TRUE(hx::sameSnapshot(broken, broken)) << "the same bits clean the same way";
}
} // namespace
