// The block-wise reverb is JUCE's reverb, sample for sample: same output for the same calls, whatever the
// block sizes, rates and parameter changes (glides, freeze, a same-rate re-prepare).

#include "EngineEffects.h"
#include "WideVectors.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(BlockReverb, GivesExactlyWhatJuceReverbGives)
{
    const bool wideBefore = hx::wideVectors();
    // Both builds of the combs (four lanes, and eight where the processor has AVX2); 8 kHz makes the
    // shortest line shorter than a chunk.
    for (const bool wide : {false, true})
        for (const double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0})
        {
            hx::setWideVectors(wide);
            juce::Reverb reference;
            hx::BlockReverb reverb;
            reference.setSampleRate(rate);
            reverb.setSampleRate(rate);
            std::mt19937 random(static_cast<unsigned>(rate));
            std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
            std::uniform_int_distribution<int> blockSize(1, 300);

            int done = 0, blocks = 0;
            const int total = static_cast<int>(rate * 4.0);
            double tailPeak = 0.0;
            while (done < total)
            {
                if (blocks % 40 == 0) // new settings now and then, so the gains glide
                {
                    juce::Reverb::Parameters p;
                    const float space = static_cast<float>(blocks % 7) / 6.0f;
                    p.roomSize = 0.4f * space + 0.55f;
                    p.damping = 0.45f;
                    p.wetLevel = 0.45f * space + 0.1f;
                    p.dryLevel = 1.0f - 0.25f * space;
                    p.freezeMode = blocks % 280 == 120 ? 1.0f : 0.0f;
                    reference.setParameters(p);
                    reverb.setParameters(p);
                }
                if (blocks == 150) // a same-rate re-prepare clears the lines and settles the gains
                {
                    reference.setSampleRate(rate);
                    reverb.setSampleRate(rate);
                }
                const int n = std::min(blockSize(random), total - done);
                std::vector<float> l(static_cast<size_t>(n)), r(l.size());
                const bool sounding = done < total / 3; // then the tail alone
                for (int i = 0; i < n; ++i)
                {
                    l[static_cast<size_t>(i)] = sounding ? noise(random) * 0.5f : 0.0f;
                    r[static_cast<size_t>(i)] = sounding ? noise(random) * 0.5f : 0.0f;
                }
                std::vector<float> refL = l, refR = r;
                reference.processStereo(refL.data(), refR.data(), n);
                reverb.processStereo(l.data(), r.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ(l[static_cast<size_t>(i)], refL[static_cast<size_t>(i)])
                        << rate << " Hz, sample " << done + i << (wide ? ", AVX2" : "");
                    ASSERT_EQ(r[static_cast<size_t>(i)], refR[static_cast<size_t>(i)])
                        << rate << " Hz, sample " << done + i << (wide ? ", AVX2" : "");
                    if (!sounding)
                        tailPeak =
                            std::max(tailPeak, static_cast<double>(std::abs(l[static_cast<size_t>(i)])));
                }
                done += n;
                ++blocks;
            }
            EXPECT_GT(tailPeak, 1e-3) << rate << " Hz: the tail rings on after the input stops";
        }
    hx::setWideVectors(wideBefore);
}
