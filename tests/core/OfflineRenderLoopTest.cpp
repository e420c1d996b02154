// Exported loops as a producer loops them: the file is one continuous cycle, so the join of its end to
// its start is no louder a step than the signal makes anywhere around it.

#include "GeneratedPatch.h"
#include "OfflineRender.h"
#include "Styles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
int styleIndex(const char* name)
{
    return juce::jmax(0, hx::styleNames().indexOf(name));
}

// Largest sample-to-sample step of channel ch over [from, to), reading the file cyclically.
float largestStep(const juce::AudioBuffer<float>& b, int ch, int from, int to)
{
    const int n = b.getNumSamples();
    const auto* x = b.getReadPointer(ch);
    float step = 0.0f;
    for (int i = from; i < to; ++i)
    {
        const int a = ((i % n) + n) % n, c = (((i + 1) % n) + n) % n;
        step = juce::jmax(step, std::abs(x[c] - x[a]));
    }
    return step;
}

struct SeamCase
{
    int type;
    const char* style;
    int rate; // -1 keeps the generated one
    double bpm;
    double loopBeats = 16.0;
};

void expectSeamless(const SeamCase& c, juce::int64 seed)
{
    const int style = styleIndex(c.style);
    hx::RenderInputs in;
    in.params = nztest::generatedPatch(c.type, style, 0.6f, 0.5f, seed);
    if (c.rate >= 0)
    {
        in.params.rate = c.rate;
        in.params.movement = juce::jmax(in.params.movement, 0.6f);
    }
    in.bpm = c.bpm;
    auto events = hx::makePattern(c.type, in.params.key, in.params.scale, 0.6f, seed, style);
    // A chain repeats the pattern in each memory.
    const auto one = events;
    for (double origin = 16.0; origin < c.loopBeats; origin += 16.0)
        for (auto e : one)
        {
            e.start += origin;
            events.push_back(e);
        }
    const auto loop = hx::renderLoop(in, events, c.loopBeats);
    const int n = loop.getNumSamples();
    ASSERT_GT(n, 4096);
    constexpr int kAround = 1024; // about 23 ms either side of the join
    for (int ch = 0; ch < 2; ++ch)
    {
        const float join = largestStep(loop, ch, n - 1, n);
        const float around =
            juce::jmax(largestStep(loop, ch, n - 1 - kAround, n - 1), largestStep(loop, ch, 0, kAround));
        EXPECT_LE(join, 1.5f * around + 1e-4f)
            << hx::typeNames()[c.type] << " / " << c.style << " rate " << in.params.rate << " at " << c.bpm
            << " bpm, " << c.loopBeats << " beats, channel " << ch << ": join step " << join << " against "
            << around;
    }
}
} // namespace

TEST(OfflineRenderLoop, EveryTypeJoinsItsEndToItsStartWithoutAStep)
{
    const char* const styles[] = {"Dub Techno", "Peak Time", "Ambient"};
    int s = 0;
    for (int type = 0; type < 13; ++type)
        for (const double bpm : {120.0, 133.0})
            expectSeamless({type, styles[(s++) % 3], -1, bpm}, 4242 + type);
}

TEST(OfflineRenderLoop, SlowAndTripletMotionFitsTheLoop)
{
    const SeamCase cases[] = {
        {2, "Ambient", 0, 120.0},         // 4 Bars: the scan cycle is four times the loop
        {2, "Ambient", 1, 120.0},         // 2 Bars: twice the loop
        {6, "Hypnotic", 0, 128.0},        // Texture
        {1, "Acid", 7, 140.0},            // quarter triplets
        {5, "Dub Techno", 1, 120.0, 48.0} // a chain of three memories against a 32-beat cycle
    };
    for (const auto& c : cases)
        expectSeamless(c, 77);
}
