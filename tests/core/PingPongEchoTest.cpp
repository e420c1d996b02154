// The echo in chunks gives what one step per sample gives: the same lines, the same tone filter, the same
// output, whatever the block sizes, tempo changes (a delay shorter than a chunk, the longest delay) and
// settings.

#include "EngineEffects.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// The echo one sample at a time, as a reference.
struct SteppedEcho
{
    std::vector<float> lineL, lineR;
    int writeIndex = 0;
    float tone = 0.0f;

    void process(float* left, float* right, int numSamples, double bpm, double sampleRate, float echo,
                 float space)
    {
        const int length = static_cast<int>(lineL.size());
        const int delay = hx::PingPongEcho::delaySamples(bpm, sampleRate, length);
        const float feedback = std::min(0.45f * echo + 0.25f * space + 0.3f, 0.88f);
        const float wet = hx::PingPongEcho::wetLevel(echo, space, false);
        for (int i = 0; i < numSamples; ++i)
        {
            int read = writeIndex - delay;
            if (read < 0)
                read += length;
            const float tl = lineL[static_cast<size_t>(read)], tr = lineR[static_cast<size_t>(read)];
            tone += (tr - tone) * 0.35f;
            lineL[static_cast<size_t>(writeIndex)] = (left[i] + right[i]) * 0.5f + tone * feedback;
            lineR[static_cast<size_t>(writeIndex)] = feedback * tl;
            left[i] += tl * wet;
            right[i] += tr * wet;
            if (++writeIndex == length)
                writeIndex = 0;
        }
    }
};
} // namespace

TEST(PingPongEcho, ChunksGiveExactlyWhatSingleStepsGive)
{
    // 1 kHz makes the fastest delay (45 samples) shorter than a chunk; 1 bpm asks for more than the line.
    for (const double rate : {1000.0, 44100.0, 48000.0})
    {
        hx::PingPongEcho echo;
        echo.prepare(rate);
        SteppedEcho reference;
        reference.lineL = echo.lineL;
        reference.lineR = echo.lineR;
        std::mt19937 random(static_cast<unsigned>(rate));
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::uniform_int_distribution<int> blockSize(1, 300);
        const double tempos[] = {120.0, 999.0, 1.0, 87.5, 300.0};
        const int total = static_cast<int>(rate * 6.0);
        int done = 0, blocks = 0;
        while (done < total)
        {
            const double bpm = tempos[(blocks / 30) % 5];
            const float amount = static_cast<float>((blocks / 17) % 5) / 4.0f;
            const int n = std::min(blockSize(random), total - done);
            std::vector<float> l(static_cast<size_t>(n)), r(l.size());
            for (int i = 0; i < n; ++i)
            {
                const bool sounding = (done + i) % static_cast<int>(rate) < static_cast<int>(rate / 4);
                l[static_cast<size_t>(i)] = sounding ? noise(random) * 0.5f : 0.0f;
                r[static_cast<size_t>(i)] = sounding ? noise(random) * 0.5f : 0.0f;
            }
            std::vector<float> refL = l, refR = r;
            reference.process(refL.data(), refR.data(), n, bpm, rate, amount, 1.0f - amount);
            echo.process(l.data(), r.data(), n, bpm, rate, amount, 1.0f - amount, false);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ(l[static_cast<size_t>(i)], refL[static_cast<size_t>(i)])
                    << rate << " Hz, sample " << done + i;
                ASSERT_EQ(r[static_cast<size_t>(i)], refR[static_cast<size_t>(i)])
                    << rate << " Hz, sample " << done + i;
            }
            done += n;
            ++blocks;
        }
        EXPECT_EQ(echo.lineL, reference.lineL);
        EXPECT_EQ(echo.lineR, reference.lineR);
        EXPECT_EQ(echo.tone, reference.tone);
    }
}
