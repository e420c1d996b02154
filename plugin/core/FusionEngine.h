#pragma once
// The instrument's sound engine: twelve voices over wavetables fused from the four slot samples,
// rendered in 64-sample sub-blocks (MIDI, motion, blend and table refresh, voices, step gate), then the
// crusher, echo, reverb and output stage. Everything is sized in the constructor and prepare; render
// allocates nothing, locks nothing and never emits NaN or infinity.

#include "ClockInfo.h"
#include "EngineEffects.h"
#include "FusionVoice.h"
#include "HarmonicTables.h"
#include "LevelBuilder.h"
#include "Params.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace hx
{
class FusionEngine
{
public:
    using Voice = FusionVoice;
    static constexpr int kNumVoices = 12;
    static constexpr int kFadingVoices = 4; // stolen voices fading out at once
    static constexpr int kSubBlock = 64;
    // Sub-blocks per table span (see refreshTables); spans start where the sub-block count divides.
    static constexpr int kRefreshSpan = 8;

    FusionEngine();

    // Blend point and scan position after motion, for the editor.
    std::atomic<float> blendX{0.5f}, blendY{0.5f};
    std::atomic<float> scanPosition{0.0f};
    // Slot samples; the processor assigns the whole array between blocks and keeps old ones alive.
    SampleSlots samples;

    void prepare(double newSampleRate, int samplesPerBlock);
    // Overwrites the whole buffer (channels 0 and 1; any others are cleared, fewer than two stay silent).
    void render(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const SynthParams& params,
                const ClockInfo& clock);
    // The length in beats of a loop being rendered, 0 (the default) for live play. A slow scan cycle that
    // does not divide the loop is fitted to it, so the loop's end meets its start.
    void setLoopBeats(double beats) { loopBeats = beats > 0.0 ? beats : 0.0; }
    // Hard: every voice stops at once. Otherwise every voice enters its release. Lifts the pedal.
    void allNotesOff(bool hard = false);

    // Read-only looks for tests and meters.
    const Voice& voice(int index) const { return voices[static_cast<size_t>(index)]; }
    int activeVoiceCount() const;
    const WavetableMipSet& wavetables() const { return mipSet; }
    double getSampleRate() const { return sampleRate; }
    // True while the echo and reverb rest: no voice sounds and their tails are below the noise floor.
    bool effectsIdle() const { return tailsAsleep; }
    // True when the last block skipped the sub-block loop: nothing could sound in it.
    bool restedLastBlock() const { return restedBlock; }
    // Keeps everything running through silence (the echo and reverb, motion and the DC blocker); for
    // comparing against the idle path.
    void allowIdle(bool allowed) { idleAllowed = allowed; }
    // Off: a block in which nothing can sound still runs the whole sub-block loop, and the gate and
    // crusher their full forms on silence; for comparing the two, which must give the same bits.
    void allowRestBlocks(bool allowed) { restBlocksAllowed = allowed; }
    // Builds the wavetables as on a system without FFTW; for comparing the two. Call before playing.
    void useFallbackTableBuilder() { tableBuilder.useFallback(); }
    bool tablesUseFftw() const { return tableBuilder.usesFftw(); }

    static constexpr float kIdleFloor = 1.0e-6f;    // -120 dBFS
    static constexpr double kIdleHoldSeconds = 0.3; // below the floor this long before the effects rest

private:
    void applyMidi(const juce::MidiMessageMetadata& event, const SynthParams& params);
    void noteOn(int note, int velocity, const SynthParams& params);
    void noteOff(int note);
    struct MotionPoint
    {
        float x = 0.5f, y = 0.5f, scan = 0.0f, lfo = 0.0f;
    };
    struct BlendInputs
    {
        std::array<const AnalyzedSample*, 4> samples{};
        std::array<float, 4> weights{};
        float scan = 0.0f, tilt = 0.0f;
        int fusion = 0;
        bool operator==(const BlendInputs& o) const
        {
            return samples == o.samples && weights == o.weights && scan == o.scan && tilt == o.tilt &&
                   fusion == o.fusion;
        }
    };
    // A blend with the inputs it was made for: the blend is pure, so equal inputs need no new one.
    struct BlendState
    {
        Spectrum spectrum;
        BlendInputs inputs;
        bool valid = false;
        int harmonics = 0;         // harmonics 1..harmonics hold the blend, the rest are 0
        std::uint64_t version = 0; // unique per blend made
    };

    MotionPoint motionAt(double beat, const SynthParams& params) const;
    void updateMotion(double beat, const SynthParams& params);
    bool weightsFor(float x, float y, std::array<float, 4>& out) const;
    void updateWeights();
    void refreshTables(const SynthParams& params, double beat, double beatsPerSample);
    void blendInto(BlendState& state, const std::array<float, 4>& w, float scan, int fusion, int harmonics);
    void buildSpanTable(int level, int slot, const BlendState& state);
    void refreshLevel(int level, int step);
    void updateTilt(const SynthParams& params);
    bool restsThrough(const juce::MidiBuffer& midi) const;
    bool restSubBlocks(float* left, float* right, int numSamples, const SynthParams& params, double beat0,
                       double bps);
    // The sub-blocks one by one; true when a voice rendered.
    bool renderSubBlocks(float* left, float* right, int numSamples, const juce::MidiBuffer& midi,
                         const SynthParams& params, double beat0, double bps);
    VoiceContext voiceContext() const;
    bool anyVoiceActive() const; // a voice or a fading voice sounds
    bool voicesSound();          // the same, without looking at the voices while they rest
    void runTailEffects(float* left, float* right, int numSamples, const SynthParams& params, double bpm,
                        bool voicesSounded, float outputGain);

    double sampleRate = 44100.0;
    std::array<Voice, kNumVoices> voices{};
    std::array<FadingVoice, kFadingVoices> fading{};
    std::uint32_t voiceCounter = 0;

    LevelBuilder tableBuilder;
    WavetableMipSet mipSet;
    std::array<float, kSpectrumSize> tiltCurve{};
    float lastTilt = 0.0f;
    std::array<float, 4> weights{};
    bool anySample = false;
    std::array<const AnalyzedSample*, 4> weightedSamples{}; // the samples `weights` were made for
    float scanValue = 0.0f;
    float motionLfo = 0.0f;
    double freeBeat = 0.0;
    double loopBeats = 0.0;
    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    bool sustainPedal = false;

    // Table refresh: while the blend moves, each level's table is built once per span of sub-blocks,
    // for the span's last sub-block, and the voices read the sub-blocks between as the straight mix of
    // the span's first and last tables (the mip set's two tables of the level), weighted per sample.
    BlendState current; // this sub-block's blend, for levels coming into use
    BlendState target;  // the blend at the end of the span
    std::uint64_t spectrumVersion = 0;
    std::array<int, kMipLevels> spanFrom{};   // which of the level's two tables is the span's first
    std::array<int, kMipLevels> spanOrigin{}; // step the first table belongs to (-1: the span before)
    std::array<std::array<std::uint64_t, 2>, kMipLevels> spanVersion{}; // blend each was built from

    StepGate gate;
    DcBlocker dcBlocker;
    Crusher crusher;
    PingPongEcho echo;
    SpaceReverb space;
    OutputStage output;
    // Idle: the echo and reverb stop once their tails have faded below the floor (see runTailEffects).
    bool tailsAsleep = false;
    bool idleAllowed = true;
    bool restBlocksAllowed = true;
    bool restedBlock = false;
    // False once a sub-block found no voice or fading voice sounding, until the next note starts one:
    // at rest the voices' memory is then not touched at all.
    bool voicesAwake = true;
    // The last snapshot handed in, cleaned; hosts hand in the same one block after block.
    SynthParams lastSnapshot, cleanedSnapshot;
    // The output level for the last volume, type and style.
    float lastVolume = 0.0f, lastGain = 0.0f;
    int lastGainType = -1, lastGainStyle = -1;
    std::int64_t quietSamples = 0;
    std::array<float, kGrainWindowSize + 1> grainWindow{};
};
} // namespace hx
