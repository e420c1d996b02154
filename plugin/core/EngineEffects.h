#pragma once
// The engine's block effects, in signal order: the sixteen-step gate (per sub-block), the DC blocker, the
// bit crusher, the tempo-synced ping-pong echo, the reverb and the output stage with its level offsets and
// soft clipper. Buffers are sized in prepare; process never allocates.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace hx
{
// Sixteenth-note gate: each step plays fully for 70 % of its length and dips for the rest; steps whose
// pattern bit is clear sit lower. The gain glides with a 3 ms time constant.
struct StepGate
{
    float gain = 1.0f;
    float coeff = 0.01f;

    void prepare(double sampleRate);
    // Off and settled at full gain: process leaves the audio alone (and sets the gain to exactly 1).
    bool resting(float amount) const { return amount < 0.001f && std::abs(gain - 1.0f) < 0.0001f; }
    // beat: quarter-note position of sample 0; beatsPerSample: clock speed.
    void process(float* left, float* right, int numSamples, double beat, double beatsPerSample, float amount,
                 std::uint16_t pattern);
    // The same on a buffer that holds +0 only: the gain glides the same, and while it cannot turn
    // negative the scaled silence stays +0, so the buffer is left alone. False when it was scaled (to -0).
    bool processSilence(float* left, float* right, int numSamples, double beat, double beatsPerSample,
                        float amount, std::uint16_t pattern);
};

// A one-pole high-pass far below hearing on the voice mix: the drive's soft clipper turns lopsided waves
// into an offset, which must not reach the output (nor hold the crusher's steps off centre).
struct DcBlocker
{
    static constexpr double kCutoffHz = 5.0;
    float pole = 0.9993f;
    float inL = 0.0f, inR = 0.0f, outL = 0.0f, outR = 0.0f;

    void prepare(double sampleRate);
    void reset();
    void process(float* left, float* right, int numSamples);
    // Its state has decayed to zero: silence in gives silence out and keeps it there. A denormal counts
    // as zero, as the engine's flush to zero makes it (a profiler that ignores the flush would otherwise
    // keep the blocker running on a denormal remainder for good).
    bool atRest() const
    {
        constexpr float tiny = std::numeric_limits<float>::min();
        return std::abs(inL) < tiny && std::abs(inR) < tiny && std::abs(outL) < tiny && std::abs(outR) < tiny;
    }
};

// Sample-and-hold plus requantisation, both deepening with the amount.
struct Crusher
{
    float phase = 0.0f;
    float holdL = 0.0f, holdR = 0.0f;

    void process(float* left, float* right, int numSamples, float amount);
    // The same on a buffer that holds +0 only: with nothing held, silence is held and mixed back as +0,
    // so only the hold phase moves.
    void processSilence(float* left, float* right, int numSamples, float amount);
};

// A dotted-eighth echo: the input enters the left line, crosses to the right and returns through a
// low-pass into the left again.
struct PingPongEcho
{
    std::vector<float> lineL, lineR;
    int writeIndex = 0;
    float tone = 0.0f;

    void prepare(double sampleRate); // 2.5 seconds per line
    static int delaySamples(double bpm, double sampleRate, int lineLength);
    static float wetLevel(float echo, float space, bool percussion); // the percussion types skip space
    void process(float* left, float* right, int numSamples, double bpm, double sampleRate, float echo,
                 float space, bool percussion);
};

// JUCE's reverb algorithm and arithmetic (8 damped combs into 4 all-passes per side, the same smoothed
// gains), run over chunks no longer than the shortest line: four combs side by side in one four-float
// vector (all eight of a side in the AVX2 build), each all-pass over the chunk at once, read positions
// wrapped by a compare instead of a division. The output is bit-identical to juce::Reverb for the same
// calls.
struct BlockReverb
{
    static constexpr int kCombs = 8, kAllPasses = 4, kMaxChunk = 256;

    struct Line
    {
        std::vector<float> buffer;
        int index = 0;
        float last = 0.0f; // the combs' damping state
    };
    Line comb[2][kCombs], allPass[2][kAllPasses];
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    float gain = 0.015f;
    int chunkLimit = kMaxChunk; // at most the shortest line

    BlockReverb();
    void setParameters(const juce::Reverb::Parameters& p);
    void setSampleRate(double sampleRate); // allocates when the line lengths change
    void reset();                          // clears the lines
    void processStereo(float* left, float* right, int numSamples);

private:
    void processChunk(float* left, float* right, int numSamples);
};

// The reverb, re-tuned only when the space amount moves noticeably.
struct SpaceReverb
{
    BlockReverb reverb;
    float lastSpace = -1.0f; // below 0: not set since prepare
    double sampleRate = 44100.0;

    void prepare(double sampleRate);
    void process(float* left, float* right, int numSamples, float space);
};

// Output level (volume plus the type's and style's offsets), starting at its first target after prepare
// and then ramping over 30 ms, then a soft knee from
// 0.8 to a ceiling of 1.0; anything not finite leaves as silence.
struct OutputStage
{
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0;
    int rampLength = 0;
    bool settled = false; // a level has been set since prepare

    static constexpr float kKnee = 0.8f;
    static constexpr float kCeiling = 1.0f;

    void prepare(double sampleRate);
    // Level offset in dB for a sound type and a style catalogue index (clamped to the catalogue).
    static float levelOffsetDb(int type, int style);
    static float gainFor(float volumeDb, int type, int style);
    void setTarget(float newTarget);
    void process(float* left, float* right, int numSamples);
};
} // namespace hx
