// The offline renderers as sound: exact loop lengths, wrapped tails, one-shot notes and lengths, the
// normaliser, the WAV writer and the never-overwriting export names.

#include "OfflineRender.h"
#include "FusionEngineTestSupport.h"
#include "GeneratedPatch.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using nztest::readWav;
using nztest::ScratchFolder;

namespace
{
float peakOf(const juce::AudioBuffer<float>& b, int start, int num)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = juce::jmax(peak, b.getMagnitude(ch, start, num));
    return peak;
}

float rmsOf(const juce::AudioBuffer<float>& b, int start, int num)
{
    return b.getRMSLevel(0, start, num);
}

bool allFinite(const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite(b.getSample(ch, i)))
                return false;
    return true;
}

// Fundamental by autocorrelation over a stretch of the left channel.
double pitchOf(const juce::AudioBuffer<float>& b, int start, int num, double sr)
{
    const auto* x = b.getReadPointer(0, start);
    const int minLag = static_cast<int>(sr / 1000.0), maxLag = static_cast<int>(sr / 30.0);
    std::vector<double> r(static_cast<size_t>(maxLag + 1), 0.0);
    for (int lag = minLag; lag <= maxLag; ++lag)
        for (int i = 0; i + lag < num; ++i)
            r[static_cast<size_t>(lag)] += static_cast<double>(x[i]) * x[i + lag];
    // The first lag that comes close to the best one avoids picking a multiple of the period.
    const double best = *std::max_element(r.begin() + minLag, r.end());
    for (int lag = minLag + 1; lag < maxLag; ++lag)
        if (r[static_cast<size_t>(lag)] > 0.9 * best &&
            r[static_cast<size_t>(lag)] >= r[static_cast<size_t>(lag - 1)] &&
            r[static_cast<size_t>(lag)] >= r[static_cast<size_t>(lag + 1)])
            return sr / lag;
    return 0.0;
}

// A dry, steady lead: no unison, motion, echo or reverb, so what the file holds is the note itself.
hx::RenderInputs dryInputs()
{
    hx::RenderInputs in;
    in.params.unison = 1;
    in.params.detune = 0.0f;
    in.params.movement = 0.0f;
    in.params.texture = 0.0f;
    in.params.space = 0.0f;
    in.params.echo = 0.0f;
    in.params.gate = 0.0f;
    in.params.release = 0.05f;
    return in;
}
} // namespace

TEST(OfflineRender, LoopHoldsExactlyThePatternLengthInFrames)
{
    struct Case
    {
        double beats, bpm, sampleRate;
        int frames;
    };
    const Case cases[] = {
        {16.0, 120.0, 44100.0, 352800},  // 8.0 s
        {48.0, 120.0, 44100.0, 1058400}, // a chain of three memories: 24.0 s
        {16.0, 128.0, 48000.0, 360000},  // 7.5 s
        {16.0, 133.0, 44100.0, 318316},  // 318315.79 rounds up
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(hx::loopLengthSamples(c.beats, c.bpm, c.sampleRate), c.frames)
            << c.beats << " beats at " << c.bpm;
        if (c.beats == 16.0)
        {
            hx::RenderInputs in;
            in.bpm = c.bpm;
            in.sampleRate = c.sampleRate;
            const auto loop = hx::renderLoop(in, {}, c.beats);
            EXPECT_EQ(loop.getNumChannels(), 2);
            EXPECT_EQ(loop.getNumSamples(), c.frames);
            EXPECT_EQ(peakOf(loop, 0, loop.getNumSamples()), 0.0f) << "an empty pattern renders silence";
        }
    }
}

TEST(OfflineRender, NoteAtTheLoopEndWrapsToTheFileStart)
{
    // A beat is 22050 samples at 120 bpm.
    constexpr int beat = 22050;
    const auto loop = hx::renderLoop(dryInputs(), {{15.5, 1.0, 57, 0.8f}}, 16.0);
    ASSERT_EQ(loop.getNumSamples(), 16 * beat);
    ASSERT_TRUE(allFinite(loop));

    const float end = rmsOf(loop, 15 * beat + beat / 2 + 1000, beat / 2 - 2000);
    const float start = rmsOf(loop, 0, beat / 2 - 1000);
    EXPECT_GT(end, 0.05f) << "the note sounds at the end of the file";
    EXPECT_GT(start, 0.3f * end) << "its second half beat sounds at the start";
    EXPECT_LT(peakOf(loop, 4 * beat, 8 * beat), 0.001f) << "nothing sounds in between";
    EXPECT_NEAR(peakOf(loop, 0, loop.getNumSamples()), hx::kExportPeak, 1e-5f);
}

TEST(OfflineRender, EchoOfTheLastNoteWrapsToTheStart)
{
    auto in = dryInputs();
    in.params.echo = 0.6f;
    const auto loop = hx::renderLoop(in, {{15.0, 0.25, 57, 0.8f}}, 16.0);
    // The note ends before the loop does; only its echoes reach the file's start.
    EXPECT_GT(rmsOf(loop, 0, 22050), 0.01f);
}

TEST(OfflineRender, OneShotNoteFollowsTypeAndKey)
{
    struct Case
    {
        int type, key, note;
    };
    const Case cases[] = {
        {0, 9, 33},  // Bass in A: the root below C
        {8, 0, 36},  // Kick in C
        {8, 2, 26},  // Kick in D wraps down
        {1, 8, 56},  // Lead in G#
        {3, 0, 60},  // Bell
        {10, 4, 64}, // Hi-Hat
        {2, 0, 48},  // Pad
        {9, 11, 47}, // Perc in B
        {7, 7, 55},  // Synth in G
    };
    for (const auto& c : cases)
        EXPECT_EQ(hx::oneShotNote(c.type, c.key), c.note) << "type " << c.type << " key " << c.key;
}

TEST(OfflineRender, OneShotSoundsAtItsNote)
{
    struct Case
    {
        int type, key;
        double hz;
    };
    const Case cases[] = {{1, 9, 220.0}, {0, 9, 55.0}, {2, 0, 130.81}};
    for (const auto& c : cases)
    {
        auto in = dryInputs();
        in.params.type = c.type;
        in.params.key = c.key;
        in.params.attack = 0.001f;
        const auto shot = hx::renderOneShot(in);
        ASSERT_GT(shot.getNumSamples(), 22050);
        EXPECT_NEAR(pitchOf(shot, 4410, 8192, 44100.0), c.hz, c.hz * 0.03) << "type " << c.type;
    }
}

TEST(OfflineRender, DrumOneShotsStartWithTheirHit)
{
    // Nothing in a fresh engine (output level, reverb gains) may fade the hit in: its first 2 ms are
    // already close to its loudest 2 ms.
    constexpr int kWindow = 88; // 2 ms
    for (int type = 8; type <= 12; ++type)
    {
        hx::RenderInputs in;
        in.params.type = type;
        in.params.space = 0.0f;
        in.params.attack = 0.001f; // the Tops' own attack follows this
        const auto shot = hx::renderOneShot(in);
        float loudest = 0.0f;
        for (int w = 0; w + kWindow <= juce::jmin(shot.getNumSamples(), 4410); w += kWindow)
            loudest = juce::jmax(loudest, rmsOf(shot, w, kWindow));
        EXPECT_GT(rmsOf(shot, 0, kWindow), 0.7f * loudest) << hx::typeNames()[type] << " fades in";
    }
}

TEST(OfflineRender, DrivenLopsidedSoundsCarryNoOffset)
{
    // Hard-driven basses over lopsided waves (a second harmonic in quadrature): the soft clipper's
    // offset must not reach the file. The mean is taken over the held note, after 0.1 s.
    const char* const styles[] = {"Free", "Dark", "Glass"};
    for (const char* name : styles)
    {
        const int style = juce::jmax(0, hx::styleNames().indexOf(name));
        hx::RenderInputs in;
        in.params = nztest::generatedPatch(0, style, 0.8f, 0.3f, 99 + style);
        in.params.drive = 1.0f;
        for (size_t s = 0; s < 4; ++s)
            in.samples[s] = nztest::makeToneSample(110.0 * static_cast<double>(s + 1), 44100.0, 1.0, 0.7f);
        const auto shot = hx::renderOneShot(in);
        ASSERT_GE(shot.getNumSamples(), 44100) << name;
        double sum = 0.0;
        for (int i = 4410; i < 44100; ++i)
            sum += shot.getSample(0, i) + shot.getSample(1, i);
        const double offsetDb = 20.0 * std::log10(std::abs(sum / (2.0 * (44100 - 4410))) + 1e-12);
        EXPECT_LT(offsetDb, -45.0) << name << " Bass carries an offset";
    }
}

TEST(OfflineRender, OneShotLengthIsCappedAtFourteenSeconds)
{
    hx::SynthParams p;
    p.type = 2; // Pad: held 2.5 s
    p.space = 1.0f;
    p.release = 8.0f;
    const auto timing = hx::oneShotTiming(p, 44100.0);
    EXPECT_EQ(timing.noteOffSample, 110250);
    EXPECT_EQ(timing.maxSamples, 14 * 44100);

    hx::RenderInputs in;
    in.params = p;
    const auto shot = hx::renderOneShot(in);
    EXPECT_EQ(shot.getNumSamples(), 14 * 44100) << "an 8 s release from 2.5 s held rings to the cap";
    EXPECT_TRUE(allFinite(shot));
}

TEST(OfflineRender, OneShotRingsUntilItHasDecayed)
{
    // Sounds that outlast any length rule built on the release: a long kick (drums ignore the release),
    // a keys note whose echo returns long after its release, and a short hat that must stay short.
    struct Case
    {
        const char* what;
        int type;
        float decay, release, echo, space;
        double atMostSeconds;
    };
    const Case cases[] = {
        {"long kick", 8, 1.0f, 0.3f, 0.0f, 0.0f, 6.0},
        {"echoing keys", 5, 0.5f, 0.2f, 0.8f, 0.1f, 14.0},
        {"closed hat", 11, 0.3f, 0.3f, 0.0f, 0.0f, 0.5},
    };
    for (const auto& c : cases)
    {
        hx::RenderInputs in;
        in.params.type = c.type;
        in.params.decay = c.decay;
        in.params.release = c.release;
        in.params.echo = c.echo;
        in.params.space = c.space;
        const auto shot = hx::renderOneShot(in);
        const int n = shot.getNumSamples();
        const int fade = 441;
        ASSERT_GT(n, 2 * 2205 + fade) << c.what;
        // Before its closing fade the sound has died away: the last 50 ms sit 40 dB under the peak.
        EXPECT_LT(peakOf(shot, n - fade - 2205, 2205), 0.01f * hx::kExportPeak)
            << c.what << " is cut while loud";
        EXPECT_LE(n, static_cast<int>(c.atMostSeconds * 44100.0)) << c.what << " runs on too long";
    }
}

TEST(OfflineRender, OneShotTrimsItsSilentTailAndFadesOut)
{
    auto in = dryInputs();
    in.params.type = 4; // Bleep: held 0.2 s
    in.params.release = 0.01f;
    const auto timing = hx::oneShotTiming(in.params, 44100.0);
    const auto shot = hx::renderOneShot(in);
    const int n = shot.getNumSamples();

    EXPECT_LT(n, timing.noteOffSample + 44100) << "a short release renders briefly";
    EXPECT_GT(n, timing.noteOffSample);
    EXPECT_NEAR(peakOf(shot, 0, n), hx::kExportPeak, 1e-5f);
    EXPECT_LT(peakOf(shot, n - 4, 4), 0.01f) << "the last 10 ms fade out";
    EXPECT_TRUE(allFinite(shot));
}

TEST(OfflineRender, NormaliseScalesThePeakAndLeavesSilenceAlone)
{
    juce::AudioBuffer<float> b(2, 100);
    b.clear();
    b.setSample(0, 10, 0.25f);
    b.setSample(1, 20, -0.5f);
    hx::normaliseTo(b, 0.89f);
    EXPECT_FLOAT_EQ(b.getSample(1, 20), -0.89f);
    EXPECT_FLOAT_EQ(b.getSample(0, 10), 0.445f);

    juce::AudioBuffer<float> tiny(2, 100);
    tiny.clear();
    tiny.setSample(0, 3, 1e-7f);
    hx::normaliseTo(tiny, 0.89f);
    EXPECT_EQ(tiny.getSample(0, 3), 1e-7f) << "below the noise floor nothing is scaled";

    juce::AudioBuffer<float> silent(2, 100);
    silent.clear();
    hx::normaliseTo(silent, 0.89f);
    EXPECT_EQ(peakOf(silent, 0, 100), 0.0f);

    juce::AudioBuffer<float> none;
    hx::normaliseTo(none, 0.89f);
}

TEST(OfflineRender, WavIsTwentyFourBitAndReplacesAnOldFile)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile("new folder").getChildFile("out.wav");

    juce::AudioBuffer<float> longer(2, 5000);
    longer.clear();
    ASSERT_TRUE(hx::writeWav(longer, 48000.0, file)) << "the missing folder is created";

    juce::AudioBuffer<float> b(2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        b.setSample(0, i, 0.8f * std::sin(0.01f * i));
        b.setSample(1, i, -0.3f * std::cos(0.02f * i));
    }
    ASSERT_TRUE(hx::writeWav(b, 48000.0, file));

    const auto info = readWav(file);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bits, 24);
    EXPECT_EQ(info.sampleRate, 48000.0);
    ASSERT_EQ(info.frames, 1000) << "the old file's frames are gone";
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; i += 37)
            EXPECT_NEAR(info.audio.getSample(ch, i), b.getSample(ch, i), 1.0f / (1 << 22));
}

TEST(OfflineRender, WavWriteFailsCleanlyWhereNothingCanBeWritten)
{
    ScratchFolder scratch;
    const auto blocker = scratch.folder.getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    juce::AudioBuffer<float> b(2, 100);
    b.clear();
    EXPECT_FALSE(hx::writeWav(b, 44100.0, blocker.getChildFile("x.wav")));
    EXPECT_FALSE(hx::writeWav(b, 44100.0, scratch.folder)) << "a folder is not replaced";
    EXPECT_TRUE(scratch.folder.isDirectory());
    EXPECT_FALSE(hx::writeWav(juce::AudioBuffer<float>(), 44100.0, scratch.folder.getChildFile("none.wav")));
    EXPECT_FALSE(scratch.folder.getChildFile("none.wav").exists());
}

TEST(OfflineRender, ExportNamesNeverOverwrite)
{
    ScratchFolder scratch;
    const auto& dir = scratch.folder;
    const auto first = hx::freeExportFile(dir, "Nimbel Zentrel Dark Bass Am 120bpm Loop.wav");
    EXPECT_EQ(first, dir.getChildFile("Nimbel Zentrel Dark Bass Am 120bpm Loop.wav"));
    ASSERT_TRUE(first.create());
    const auto second = hx::freeExportFile(dir, "Nimbel Zentrel Dark Bass Am 120bpm Loop.wav");
    EXPECT_EQ(second.getFileName(), "Nimbel Zentrel Dark Bass Am 120bpm Loop (2).wav");
    ASSERT_TRUE(second.create());
    EXPECT_EQ(hx::freeExportFile(dir, "Nimbel Zentrel Dark Bass Am 120bpm Loop.wav").getFileName(),
              "Nimbel Zentrel Dark Bass Am 120bpm Loop (3).wav");

    EXPECT_EQ(hx::freeExportFile(dir, "A/B: \"x\" Loop.wav").getFileName(), "AB x Loop.wav");
    EXPECT_EQ(hx::freeExportFile(dir, ".."), juce::File());
    EXPECT_EQ(hx::freeExportFile(juce::File(), "x.wav"), juce::File());
}
