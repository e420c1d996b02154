/*
 * Checks the analysis that turns raw audio into a record of cleaned audio, root pitch, harmonic
 * spectra and an overview curve. The tests build signals whose pitch and partials are known, pass
 * them through one helper and compare the record with values worked out by hand. Input with too
 * little sound, or with an unusable rate, gives a null pointer, so the tests check for null before
 * reading results. The spectra are 32 frames of 512 harmonics in flat arrays, one frame after
 * another.
 */
#include "SampleAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// Sum of cosines (frequency, amplitude) lasting `seconds`.
std::vector<float> partials(std::initializer_list<std::pair<double, double>> list, double seconds,
                            double rate = kRate)
{
    std::vector<float> x((size_t)(seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = 0.0;
        for (const auto& [hz, amp] : list)
            v += amp * std::cos(2.0 * kPi * hz * (double)i / rate);
        x[i] = (float)v;
    }
    return x;
}

// The wave is a cosine, so it begins at its peak of 0.5 and the sound sets in on the very first
// sample. Tests that expect nothing to be trimmed from the front rely on this.
std::vector<float> sine(double hz, double seconds)
{
    return partials({{hz, 0.5}}, seconds);
}

std::shared_ptr<const hx::AnalyzedSample> analyze(const std::vector<float>& x, double rate = kRate)
{
    return hx::analyzeAudio(x.data(), (int)x.size(), rate, "test");
}

// Harmonics count from 1 but are stored from 0: harmonic 1 of frame 2 sits at index 2 * 512 + 0 =
// 1024.
float mag(const hx::AnalyzedSample& s, int frame, int harmonic)
{
    return s.harmonicMag[(size_t)(frame * hx::AnalyzedSample::kHarmonics + harmonic - 1)];
}
} // namespace

TEST(AnalysisReject, EmptyForTooLittleSoundAndBadRates)
{
    const auto tone = sine(440.0, 0.1);
    EXPECT_EQ(hx::analyzeAudio(nullptr, 1000, kRate, "x"), nullptr);
    EXPECT_EQ(hx::analyzeAudio(tone.data(), 63, kRate, "x"), nullptr);
    EXPECT_EQ(hx::analyzeAudio(tone.data(), (int)tone.size(), 0.0, "x"), nullptr);
    EXPECT_EQ(hx::analyzeAudio(tone.data(), (int)tone.size(), -44100.0, "x"), nullptr);
    // NaN fails every ordered comparison, so a check written only as rate <= 0 would let it
    // through.
    EXPECT_EQ(hx::analyzeAudio(tone.data(), (int)tone.size(), std::numeric_limits<double>::quiet_NaN(), "x"),
              nullptr);

    // A constant level counts as no sound: once its mean is taken away, nothing is left to
    // analyse.
    const std::vector<float> dc(4000, 0.7f), silence(4000, 0.0f);
    EXPECT_EQ(analyze(dc), nullptr);
    EXPECT_EQ(analyze(silence), nullptr);

    // An onset at the very start leaves 32 samples of run-up: 64 samples are too few, 65 are enough.
    const std::vector<float> noise64(tone.begin() + 10, tone.begin() + 74);
    EXPECT_EQ(analyze(noise64), nullptr);
    const std::vector<float> noise65(tone.begin() + 10, tone.begin() + 75);
    const auto s = analyze(noise65);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->audio.size(), 65u);
    EXPECT_EQ(s->regionEnd, 65);
    // At 44100 Hz a 440 Hz cycle takes about 100 samples, so 65 samples hold less than one cycle
    // and no pitch can be found.
    EXPECT_FALSE(s->pitched);
    EXPECT_EQ(s->name, "test");
}

TEST(AnalysisPitch, FindsTheRootAndNamesItWithCents)
{
    struct Case
    {
        double hz;
        const char* name;
    };
    // Octaves are numbered so that 261.63 Hz is C3 and 440 Hz is A3. 450 Hz lies 1200 * log2(450 /
    // 440) = 38.9 cents above A3 and shows as +39c, while the 8 cents of 442 Hz are too few to be
    // shown.
    const Case cases[] = {{440.0, "A3"}, {450.0, "A3 +39c"}, {442.0, "A3"}, {220.0, "A2"},
                          {110.0, "A1"}, {261.63, "C3"},     {987.77, "B4"}};
    for (const auto& c : cases)
    {
        const auto s = analyze(sine(c.hz, 1.0));
        ASSERT_NE(s, nullptr) << c.hz;
        EXPECT_TRUE(s->pitched) << c.hz;
        // The tolerance of 0.2 percent is about 3.5 cents. The name check is stricter for 450 Hz:
        // the root must be within about half a cent for +39c to come out.
        EXPECT_NEAR(s->rootHz, c.hz, c.hz * 0.002) << c.hz;
        EXPECT_FLOAT_EQ(s->analysisHz, s->rootHz);
        EXPECT_EQ(s->describeRoot(), juce::String(c.name)) << c.hz;
    }
}

TEST(AnalysisPitch, DescribesNegativeCentsAndUnpitched)
{
    // The description needs only the pitched flag and the root, so a record without audio will do.
    // A default record is unpitched.
    hx::AnalyzedSample s;
    EXPECT_EQ(s.describeRoot(), "Unpitched");
    s.pitched = true;
    s.rootHz = (float)(440.0 * std::pow(2.0, -40.0 / 1200.0));
    EXPECT_EQ(s.describeRoot(), "A3 -40c");
    s.rootHz = (float)(440.0 * std::pow(2.0, 15.0 / 1200.0));
    EXPECT_EQ(s.describeRoot(), "A3 +15c");
}

// What decides is the share of power on the odd harmonics of 220 Hz. With amplitude 0.58 it is
// 0.34 of 3.34, about 10 percent, and the root doubles; at full strength it is 1 of 4, or 25
// percent, and the root stays. The limit lies between the two.
TEST(AnalysisPitch, OctaveCheckDoublesARootWhoseOddHarmonicsAreMissing)
{
    // A weak 220 Hz partial makes the time-domain detector pick 220 Hz, but nearly all the power sits
    // on 440, 880 and 1320 Hz, so the spectrum moves the root up an octave.
    const auto weak = analyze(partials({{220, 0.58}, {440, 1}, {880, 1}, {1320, 1}}, 1.0));
    ASSERT_NE(weak, nullptr);
    EXPECT_TRUE(weak->pitched);
    EXPECT_NEAR(weak->rootHz, 440.0, 2.0);

    // With the fundamental at full strength the odd harmonic is not missing: 220 Hz stands.
    const auto strong = analyze(partials({{220, 1}, {440, 1}, {880, 1}, {1320, 1}}, 1.0));
    ASSERT_NE(strong, nullptr);
    EXPECT_NEAR(strong->rootHz, 220.0, 1.0);

    // 1000 Hz with only even partials above it is never doubled to 2000 Hz.
    const auto high = analyze(partials({{1000, 0.58}, {2000, 1}, {3000, 1}, {4000, 1}}, 1.0));
    ASSERT_NE(high, nullptr);
    EXPECT_TRUE(high->pitched);
    EXPECT_NEAR(high->rootHz, 1000.0, 5.0);
}

TEST(AnalysisPitch, WhiteNoiseIsUnpitchedAndMeasuredOn55HzUpToNyquist)
{
    juce::Random r(7);
    std::vector<float> x(44100);
    for (auto& v : x)
        v = r.nextFloat() * 2.0f - 1.0f;
    const auto s = analyze(x);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->pitched);
    EXPECT_EQ(s->describeRoot(), "Unpitched");
    EXPECT_FLOAT_EQ(s->rootHz, 130.81f);
    EXPECT_FLOAT_EQ(s->analysisHz, 55.0f);
    // Without a pitch the reported root and the measuring frequency differ: harmonics are taken at
    // multiples of 55 Hz. 22050 / 55 is 400.9, and harmonic 401, at 22055 Hz, still counts, while
    // 402 and up stay zero. Their log value is then the floor, log(0.0001), rather than minus
    // infinity.
    for (int frame : {0, 15, 31})
    {
        int measured = 0;
        for (int h = 1; h <= 512; ++h)
            measured += mag(*s, frame, h) > 0.0f ? 1 : 0;
        EXPECT_EQ(measured, 401) << frame;
        EXPECT_GT(mag(*s, frame, 401), 0.0f);
        EXPECT_EQ(mag(*s, frame, 402), 0.0f);
        EXPECT_FLOAT_EQ(s->harmonicLogMag[(size_t)(frame * 512 + 450)], std::log(0.0001f));
    }
}

TEST(AnalysisHarmonics, SawtoothFallsAsOneOverNWithUnitEnergyFrames)
{
    std::vector<float> x(44100);
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = 0.0;
        // The partials stop below 20000 Hz, at number 90 (19800 Hz), so none lies above half the
        // sample rate and folds back onto the harmonics being measured.
        for (int h = 1; h * 220.0 < 20000.0; ++h)
            v += std::sin(2.0 * kPi * 220.0 * h * (double)i / kRate) / h;
        x[i] = (float)(0.3 * v);
    }
    const auto s = analyze(x);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->pitched);
    EXPECT_NEAR(s->rootHz, 220.0, 0.5);
    ASSERT_EQ(s->harmonicMag.size(), 32u * 512u);
    ASSERT_EQ(s->harmonicRe.size(), 32u * 512u);
    ASSERT_EQ(s->overview.size(), 256u);

    for (int frame : {5, 16, 26})
    {
        // Each frame is scaled to unit energy, so only ratios to harmonic 1 can be compared with 1
        // / h. The allowed error shrinks along with the value, which keeps it at 3 percent for
        // every harmonic.
        for (int h = 2; h <= 20; ++h)
            EXPECT_NEAR(mag(*s, frame, h) / mag(*s, frame, 1), 1.0 / h, 0.03 / h) << frame << " " << h;
        double energy = 0.0;
        for (int h = 1; h <= 512; ++h)
        {
            const auto i = (size_t)(frame * 512 + h - 1);
            energy += (double)s->harmonicMag[i] * s->harmonicMag[i];
            // The real and imaginary parts carry the same scaling as the magnitude, so the three
            // arrays have to be changed together.
            EXPECT_NEAR(std::hypot(s->harmonicRe[i], s->harmonicIm[i]), s->harmonicMag[i], 1e-5);
            EXPECT_FLOAT_EQ(s->harmonicLogMag[i], std::log(s->harmonicMag[i] + 0.0001f));
        }
        EXPECT_NEAR(energy, 1.0, 1e-4);
    }
}

TEST(AnalysisCleaning, RemovesDcNormalisesAndTrimsLeadingSilence)
{
    auto x = partials({{300, 0.4}}, 0.5);
    for (auto& v : x)
        v += 0.5f;
    const auto dc = analyze(x);
    ASSERT_NE(dc, nullptr);
    double mean = 0.0;
    float peak = 0.0f;
    for (const float v : dc->audio)
    {
        mean += v;
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_NEAR(mean / (double)dc->audio.size(), 0.0, 0.01);
    // The offset has to go before the level is set. Scaling the peak of 0.9 to 0.95 first would
    // leave a wave of only about 0.42 once the offset was removed.
    EXPECT_NEAR(peak, 0.95f, 1e-5f);
    EXPECT_NEAR(*std::max_element(dc->overview.begin(), dc->overview.end()), 0.95f, 1e-5f);

    // 5000 samples of silence before the tone: 32 samples of run-up stay.
    std::vector<float> late(5000, 0.0f);
    const auto body = sine(500.0, 0.5);
    late.insert(late.end(), body.begin(), body.end());
    const auto trimmed = analyze(late);
    ASSERT_NE(trimmed, nullptr);
    EXPECT_EQ(trimmed->audio.size(), body.size() + 32);
    // Index 31 is the last sample of the run-up, and the tone begins at index 32.
    EXPECT_NEAR(trimmed->audio[31], 0.0f, 1e-3f);
    EXPECT_NEAR(trimmed->rootHz, 500.0, 1.0);
}

TEST(AnalysisRegion, EndsAfterTheLastSoundingBlockAndShortSoundsShareOneFrame)
{
    auto x = sine(330.0, 0.5);
    x.resize(x.size() + 44100, 0.0f);
    const auto s = analyze(x);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->regionStart, 0);
    EXPECT_EQ(s->regionEnd, 22528); // 22 blocks of 1024 hold the 22050 sounding samples
    // The silent tail stays in the audio; only the region end marks where the sound stops.
    EXPECT_EQ(s->audio.size(), x.size());

    const auto shortOne = analyze(sine(330.0, 0.05)); // 2205 samples
    ASSERT_NE(shortOne, nullptr);
    // Three blocks of 1024 would reach 3072, beyond the 2205 samples, so the region end is held to
    // the audio length.
    EXPECT_EQ(shortOne->regionEnd, (int)shortOne->audio.size());
    for (int frame = 1; frame < 32; ++frame)
        for (int h = 1; h <= 512; h += 37)
            ASSERT_EQ(mag(*shortOne, frame, h), mag(*shortOne, 0, h));
}

TEST(AnalysisCleaning, NonFiniteSamplesCountAsSilence)
{
    auto clean = sine(440.0, 0.5);
    auto dirty = clean;
    // The step of 997 leaves remainder 1 when divided by 3, so the positions take infinity, minus
    // infinity and NaN in turn.
    for (size_t i = 1000; i < dirty.size(); i += 997)
    {
        dirty[i] = (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN()
                                : (i % 3 == 1 ? std::numeric_limits<float>::infinity()
                                              : -std::numeric_limits<float>::infinity());
        clean[i] = 0.0f;
    }
    const auto a = analyze(dirty), b = analyze(clean);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Exact equality holds only if the bad samples become zero before the mean and the peak are
    // taken, since a single NaN would spread through both into every sample.
    EXPECT_EQ(a->audio, b->audio);
    EXPECT_EQ(a->harmonicMag, b->harmonicMag);
    EXPECT_EQ(a->rootHz, b->rootHz);
    for (const float v : a->harmonicRe)
        ASSERT_TRUE(std::isfinite(v));

    std::vector<float> allNaN(5000, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(analyze(allNaN), nullptr);
}

TEST(AnalysisPurity, SameInputGivesTheSameRecord)
{
    const auto x = partials({{196, 0.5}, {392, 0.2}}, 0.7);
    // Both calls get the same input and are compared bit for bit, so state kept from one call to
    // the next, or an unseeded random choice, would show up here.
    const auto a = analyze(x), b = analyze(x);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rootHz, b->rootHz);
    EXPECT_EQ(a->harmonicRe, b->harmonicRe);
    EXPECT_EQ(a->harmonicIm, b->harmonicIm);
    EXPECT_EQ(a->overview, b->overview);
}
