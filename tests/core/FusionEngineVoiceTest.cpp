// Voices as heard: pitch, release, re-trigger, stealing, the pedal, wheels and drum choking.

#include "FusionEngineTestSupport.h"

#include <gtest/gtest.h>

using namespace nztest;

namespace
{
// Checks the engine from the outside: each test queues MIDI in a Player at absolute sample times,
// renders it, then measures the audio or reads the engine's voices. Parameters, slot samples and
// events have to be in place before the run or record call that covers them, because Player hands
// the engine only the events inside the block being rendered. Pitch and level are judged on
// stretches that begin after the attack. This helper gives the expected equal-tempered pitch, so
// note 33 is three octaves under 440 Hz, or 55 Hz.
double noteHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// The phase of the tone at hz in x[from, to), measured against sample 0 (a Hann-windowed single bin).
double tonePhase(const std::vector<float>& x, int from, int to, double hz, double sampleRate)
{
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    double re = 0.0, im = 0.0;
    for (int i = from; i < to; ++i)
    {
        // The window runs on the position inside the stretch, which must hold at least two samples
        // or the divisor becomes zero.
        const double window = 0.5 - 0.5 * std::cos(twoPi * (i - from) / (to - from - 1));
        const double v = x[static_cast<size_t>(i)] * window;
        // The reference turns with the absolute index i, so a steady tone at hz gives the same
        // phase in every stretch and two results can be subtracted.
        re += v * std::cos(twoPi * hz * i / sampleRate);
        im -= v * std::sin(twoPi * hz * i / sampleRate);
    }
    return std::atan2(im, re);
}
} // namespace

TEST(FusionEngineVoice, NoteSixtyNineSoundsAt440Hz)
{
    struct Case
    {
        const char* what;
        bool sineSample;
        int octave;
        double hz;
        float texture = 0.0f; // 0: the patch's own
    };
    const Case cases[] = {
        {"sine slot", true, 0, 440.0},
        {"fallback sawtooth", false, 0, 440.0},
        {"sine slot an octave down", true, -1, 220.0},
        {"grains of a sine slot", true, 0, 440.0, 1.0f},
        {"grains of a sine slot an octave down", true, -1, 220.0, 1.0f},
    };
    for (const auto& c : cases)
    {
        Player player;
        // Without a sample the slots stay empty and the engine plays its fallback table, whose
        // fundamental must land on the same pitch.
        if (c.sineSample)
            player.engine.samples[0] = makeToneSample(440.0, 48000.0, 1.0);
        player.params.octave = c.octave;
        if (c.texture > 0.0f) // grains alone, at the note's own rate
        {
            player.params.texture = c.texture;
            player.params.spray = 0.0f;
        }
        player.noteOn(0, 69);
        const auto out = player.record(player.seconds(0.5));
        // Skipping the first 0.1 s leaves 19200 settled samples, enough to tell tones a few hertz
        // apart.
        const int from = player.seconds(0.1), to = player.seconds(0.5);

        EXPECT_NEAR(strongestFrequency(out.left, from, to, 48000.0, 50.0, 2000.0), c.hz, 2.0) << c.what;
        EXPECT_NEAR(strongestFrequency(out.right, from, to, 48000.0, 50.0, 2000.0), c.hz, 2.0) << c.what;
        if (c.sineSample && c.texture == 0.0f) // grain windows spread a little energy around the tone
        {
            // Nearly all the energy is in the one partial (a sine's RMS is its amplitude over root 2).
            const double amplitude = 2.0 * std::sqrt(tonePower(out.left, from, to, c.hz, 48000.0));
            // tonePower gives about A^2 / 4, so twice its root recovers A. For a pure sine the
            // ratio is 1; at 0.97 about 6 percent of the energy (1 - 0.97^2) may lie outside the
            // tone.
            EXPECT_GT(amplitude / std::sqrt(2.0) / rms(out.left, from, to), 0.97) << c.what;
        }
    }
}

// The oscillators step through the table in fixed point: over ten seconds a held tone must not drift
// from its note by more than a hundredth of a radian (under 0.001 cents at A4).
TEST(FusionEngineVoice, HeldNoteStaysOnItsPitchForTenSeconds)
{
    struct Case
    {
        int note;
        double rate;
    };
    // The cases run from 27.5 Hz (note 21) to about 2093 Hz (note 96) and over three sample rates,
    // so the step through the table takes very different sizes.
    for (const Case c : {Case{69, 48000.0}, Case{33, 44100.0}, Case{96, 96000.0}, Case{21, 48000.0}})
    {
        Player player(c.rate);
        player.params = plainPatch();
        player.engine.samples[0] = makeToneSample(440.0, c.rate, 1.0);
        player.noteOn(0, c.note);
        const auto out = player.record(player.seconds(10.0));
        const double hz = noteHz(c.note);
        // Both stretches last one second and start eight seconds apart, so 0.01 rad between them
        // means an error of about 0.0002 Hz.
        const double early = tonePhase(out.left, player.seconds(0.5), player.seconds(1.5), hz, c.rate);
        const double late = tonePhase(out.left, player.seconds(8.5), player.seconds(9.5), hz, c.rate);
        // atan2 jumps at plus and minus pi, so the difference is wrapped: early -3.139 and late
        // 3.139 differ by 6.278, which becomes about -0.005 instead of failing.
        const double drift = std::remainder(late - early, 2.0 * juce::MathConstants<double>::pi);
        EXPECT_LT(std::abs(drift), 0.01) << "note " << c.note << " at " << c.rate << " Hz";
        // Silence would give phase 0 in both stretches and pass the drift check, so the level is
        // checked as well.
        EXPECT_GT(rms(out.left, player.seconds(8.5), player.seconds(9.5)), 0.01) << "note " << c.note;
    }
}

TEST(FusionEngineVoice, PitchWheelBendsTwoSemitonesEachWay)
{
    // The 14-bit wheel rests at 8192. The top value 16383 is only 8191 steps above it, a hair
    // under two semitones, while 0 is the full 8192 steps below and lands exactly on note 67.
    for (const int bend : {16383, 0})
    {
        Player player;
        player.engine.samples[0] = makeToneSample(440.0, 48000.0, 1.0);
        // The bend is queued ahead of the note at the same sample, and MidiBuffer keeps that
        // order, so the note starts already bent.
        player.at(0, juce::MidiMessage::pitchWheel(1, bend));
        player.noteOn(0, 69);
        const auto out = player.record(player.seconds(0.4));
        const double expected =
            bend > 8192 ? noteHz(69) * std::pow(2.0, 2.0 * 8191.0 / 8192.0 / 12.0) : noteHz(67);
        EXPECT_NEAR(
            strongestFrequency(out.left, player.seconds(0.1), player.seconds(0.4), 48000.0, 300.0, 600.0),
            expected, 1.5);
    }
}

TEST(FusionEngineVoice, ReleasedNotesDecayToSilence)
{
    for (const int type : {1, 2, 8, 10})
    {
        Player player;
        player.params.type = type;
        player.params.release = 0.2f;
        player.params.decay = 0.2f;
        player.params.space = 0.3f; // the reverb tail must die away too
        player.noteOn(0, 60);
        player.noteOff(player.seconds(0.3), 60);
        const auto out = player.record(player.seconds(4.0));
        EXPECT_GT(peak(out.left, 0, player.seconds(0.3)), 0.01f) << type;
        EXPECT_LT(peak(out.left, player.seconds(3.8), player.seconds(4.0)), 1e-4f) << type;
        EXPECT_LT(peak(out.right, player.seconds(3.8), player.seconds(4.0)), 1e-4f) << type;
        // Quiet output alone is not enough: a voice that never ends would keep its place in the
        // pool.
        EXPECT_EQ(player.engine.activeVoiceCount(), 0) << type;
    }
}

// With sustain at 0 and a 2 s decay, the key goes up while the envelope is still high. The release
// has to start from that level; starting from the sustain level would cut the note dead.
TEST(FusionEngineVoice, ReleaseWithoutSustainFadesInsteadOfCutting)
{
    Player player;
    player.params.sustain = 0.0f;
    player.params.decay = 2.0f;
    player.params.release = 0.3f;
    const int off = player.seconds(0.2);
    player.noteOn(0, 57);
    player.noteOff(off, 57);
    const auto out = player.record(player.seconds(0.6));
    // 2400 samples are the last 50 ms before the key goes up.
    const double before = rms(out.left, off - 2400, off);
    ASSERT_GT(before, 0.01);
    // Half-way through the release about half the level is left.
    EXPECT_GT(rms(out.left, off + 6000, off + 8400), 0.35 * before);
    EXPECT_LT(peak(out.left, off + player.seconds(0.32), out.size()), 1e-4f);
}

TEST(FusionEngineVoice, RePressedKeyRetriggersItsVoiceInsteadOfTakingAnother)
{
    // Plays the given number of short presses, 4000 samples apart, then one held press, and
    // measures only the held one. The 5 s release keeps earlier tails alive, so presses that took
    // voices of their own would show in both the count and the level.
    const auto levelAfterPresses = [](int presses, int* voicesUsed)
    {
        Player player;
        player.engine.samples[0] = makeToneSample(440.0, 48000.0, 1.0);
        player.params.release = 5.0f;
        int t = 0;
        for (int i = 0; i < presses; ++i)
        {
            player.noteOn(t, 69);
            player.noteOff(t + 2000, 69);
            t += 4000;
        }
        player.noteOn(t, 69);
        const auto out = player.record(t + player.seconds(0.3));
        *voicesUsed = player.engine.activeVoiceCount();
        return rms(out.left, t + player.seconds(0.1), t + player.seconds(0.3));
    };
    int single = 0, repeated = 0;
    const double one = levelAfterPresses(0, &single);
    const double many = levelAfterPresses(11, &repeated);
    EXPECT_EQ(single, 1);
    EXPECT_EQ(repeated, 1);
    EXPECT_NEAR(many / one, 1.0, 0.25);
}

TEST(FusionEngineVoice, NewNoteTakesTheOldestReleasingVoiceThenTheOldest)
{
    Player player;
    player.params.release = 8.0f;
    // Starts 64 samples apart give every voice a distinct age, which makes the oldest one
    // unambiguous.
    for (int i = 0; i < 12; ++i)
        player.noteOn(i * 64, 40 + i);
    player.run(12 * 64 + 64);
    // All keys go up at the same sample and the 8 s release keeps all twelve voices sounding, so
    // the new note finds no free voice and has to steal.
    for (int i = 0; i < 12; ++i)
        player.noteOff(player.now, 40 + i);
    player.noteOn(player.now + 64, 90);
    player.run(256);
    // Voice 0 held the first note: the oldest of twelve releasing voices.
    EXPECT_EQ(player.engine.voice(0).note, 90);
    EXPECT_FALSE(player.engine.voice(0).released);
    // The other eleven voices must keep their notes, 41 to 51; only one voice is given up.
    for (int i = 1; i < 12; ++i)
        EXPECT_EQ(player.engine.voice(i).note, 40 + i);

    // With twelve held notes the oldest one is taken.
    Player held;
    for (int i = 0; i < 12; ++i)
        held.noteOn(i * 64, 40 + i);
    // No key has been lifted here, so there is no releasing voice to prefer and the choice falls
    // back on age alone.
    held.noteOn(13 * 64, 91);
    held.run(14 * 64 + 64);
    EXPECT_EQ(held.engine.voice(0).note, 91);
    EXPECT_EQ(held.engine.activeVoiceCount(), 12);
}

TEST(FusionEngineVoice, PedalReleasesExactlyTheNotesAlreadyUp)
{
    Player player;
    player.engine.samples[0] = makeToneSample(440.0, 48000.0, 1.0);
    player.params.release = 0.1f;
    player.controller(0, 64, 127);
    // Note 60 is lifted under the pedal and note 67 never is, so raising the pedal may end only
    // the first.
    player.noteOn(0, 60);
    player.noteOn(0, 67);
    player.noteOff(player.seconds(0.1), 60); // up while the pedal holds it
    player.controller(player.seconds(0.3), 64, 0);
    const auto out = player.record(player.seconds(1.0));

    const int heldFrom = player.seconds(0.15), heldTo = player.seconds(0.3);
    const int afterFrom = player.seconds(0.6), afterTo = player.seconds(1.0);
    // Both notes sound together, so each is measured at its own frequency. The result does not
    // depend on the length, which lets a 0.15 s stretch be compared with a 0.4 s one.
    const auto power = [&](int note, int from, int to)
    { return tonePower(out.left, from, to, noteHz(note), 48000.0); };
    EXPECT_GT(power(60, heldFrom, heldTo), 1e-4); // the pedal keeps the lifted key sounding
    EXPECT_LT(power(60, afterFrom, afterTo), 1e-3 * power(60, heldFrom, heldTo));
    EXPECT_NEAR(power(67, afterFrom, afterTo) / power(67, heldFrom, heldTo), 1.0, 0.2);
}

TEST(FusionEngineVoice, AllSoundOffStopsAtOnceAllNotesOffReleases)
{
    for (const int controller : {120, 123})
    {
        Player player;
        player.params.release = 1.0f;
        player.noteOn(0, 60);
        player.noteOn(0, 64);
        player.controller(player.seconds(0.2), controller, 0);
        const auto out = player.record(player.seconds(0.4));
        const int at = player.seconds(0.2);
        if (controller == 120)
        {
            // Controller 120 must free the voices without a release; the 64 samples skipped below
            // leave room for a very short fade.
            EXPECT_EQ(player.engine.activeVoiceCount(), 0);
            EXPECT_LT(peak(out.left, at + 64, out.size()), 1e-6f);
        }
        else
        {
            // Controller 123 acts like lifting the keys: 0.2 s into a 1 s release both voices are
            // still active, but marked as released.
            EXPECT_EQ(player.engine.activeVoiceCount(), 2);
            EXPECT_TRUE(player.engine.voice(0).released && player.engine.voice(1).released);
            EXPECT_GT(peak(out.left, at + 64, out.size()), 0.01f);
        }
    }
}

TEST(FusionEngineVoice, ModWheelAddsMotionDepth)
{
    Player player;
    player.params.movement = 0.0f;
    player.noteOn(0, 60);
    player.run(4800);
    // With movement at 0 and the wheel down, the blend point must rest exactly on the patch's
    // position, so the later excursion comes from the wheel alone.
    EXPECT_FLOAT_EQ(player.engine.blendX.load(), player.params.morphX);
    player.controller(player.now, 1, 127);
    float furthest = 0.0f;
    // Forty steps of 1200 samples cover one second and read the blend point every 25 ms, often
    // enough to catch its furthest swing.
    for (int i = 0; i < 40; ++i)
    {
        player.run(1200);
        furthest = std::max(furthest, std::abs(player.engine.blendX.load() - player.params.morphX));
    }
    EXPECT_NEAR(furthest, 0.3f, 0.02f);
}

TEST(FusionEngineVoice, SecondClosedHatOnTheSameNoteChokesTheFirst)
{
    Player player;
    player.params.type = 11;
    player.params.decay = 5.0f; // long enough that only the choke can end the first hit quickly
    player.noteOn(0, 60);
    player.noteOn(4800, 60);
    player.noteOn(4800, 62);
    player.run(4800 + 64);
    // The choke is a fade, so just after the second hit the first voice still counts. Unlike a
    // re-pressed key on type 1, the repeated note takes a new voice.
    EXPECT_EQ(player.engine.activeVoiceCount(), 3);
    player.run(player.seconds(0.04)); // about 13 time constants of 3 ms
    // Both notes struck at sample 4800 survive, which shows that note 62 neither chokes note 60
    // nor is choked by it.
    EXPECT_EQ(player.engine.activeVoiceCount(), 2);
    EXPECT_FALSE(player.engine.voice(0).active);
}

TEST(FusionEngineVoice, DrumsSoundAndLayerTheirSampleFromTheFirstHit)
{
    for (int type = 8; type <= 12; ++type)
    {
        for (const bool withSample : {false, true})
        {
            Player player;
            player.params.type = type;
            player.params.texture = 0.8f;
            // Shorter than the hit: the layer simply stops when the sound runs out.
            if (withSample)
                player.engine.samples[2] = makeToneSample(200.0, 44100.0, 0.05);
            player.noteOn(0, 60, 127);
            player.run(64);
            // A fresh engine already knows its slot weights for the very first hit.
            EXPECT_EQ(player.engine.voice(0).sampleSlot, withSample ? 2 : -1) << type;
            const auto rest = player.record(player.seconds(0.3));
            EXPECT_GT(peak(rest.left, 0, rest.size()), 0.01f) << type;
            // The 0.05 s sample has run out within the 0.3 s recorded, so the voice must have let
            // go of its slot, while the hit itself was still heard.
            EXPECT_EQ(player.engine.voice(0).sampleSlot, -1) << type;
        }
    }
}
