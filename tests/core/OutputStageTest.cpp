// The output stage at a steady level: every sample is the level times the input, through the soft knee,
// and anything not finite leaves as silence, whether or not its block reaches the knee.

#include "EngineEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
float kneeOf(float y)
{
    const float a = std::abs(y);
    if (a > hx::OutputStage::kKnee)
        y = std::copysign(hx::OutputStage::kKnee + 0.2f * std::tanh((a - hx::OutputStage::kKnee) / 0.2f), y);
    return std::isfinite(y) ? y : 0.0f;
}
} // namespace

TEST(OutputStage, SteadyLevelScalesAndKneesEverySample)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        float gain;
        float odd; // put into one sample of the right side
    };
    const Case cases[] = {
        {"quiet", 0.5f, 0.1f},
        {"one sample past the knee", 1.0f, 0.95f},
        {"exactly at the knee", 1.0f, 0.8f},
        {"far past the ceiling", 1.0f, -40.0f},
        {"NaN", 1.0f, nan},
        {"infinity", 0.7f, inf},
        {"minus infinity", 0.7f, -inf},
        {"a loud level", 2.5f, 0.2f},
    };
    for (const auto& c : cases)
    {
        hx::OutputStage stage;
        stage.prepare(48000.0);
        stage.setTarget(c.gain);
        std::vector<float> left(200), right(200);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
            right[i] = -0.25f * std::cos(0.07f * static_cast<float>(i));
        }
        right[77] = c.odd;
        const std::vector<float> inL = left, inR = right;
        stage.process(left.data(), right.data(), static_cast<int>(left.size()));
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ(left[i], kneeOf(inL[i] * c.gain)) << c.what << ", sample " << i;
            ASSERT_EQ(right[i], kneeOf(inR[i] * c.gain)) << c.what << ", sample " << i;
        }
    }
}
