#pragma once
// The object the host creates: parameters, engine, hand-over to the audio thread and generation state.

#include "CallbackGuard.h"
#include "ClockInfo.h"
#include "Constants.h"
#include "FusionEngine.h"
#include "HostClock.h"
#include "NoteEvent.h"
#include "ParameterLayout.h"
#include "PlintHistory.h"
#include "PlintLink.h"
#include "PreviewSchedule.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace hx
{
struct AnalyzedSample;

// Output note for a note-on snapped to the key and scale (earlier candidates win ties).
int snapNoteToScale(int note, int key, int scale);

// A slot sample's audio as 16-bit mono FLAC at its own rate, as the session state stores it; empty when
// no FLAC writer can be made for that rate.
juce::MemoryBlock encodeSampleAudio(const AnalyzedSample& sample);
} // namespace hx

class HalvexAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener,
                             public juce::AsyncUpdater,
                             public juce::Timer
{
public:
    static constexpr int kMaxEvents = 512;
    static constexpr int kMaxSeeds = 200;
    static constexpr juce::int64 kFirstSeed = 20240611;

    HalvexAudioProcessor();
    ~HalvexAudioProcessor() override;

    const juce::String getName() const override { return "Nimbel Zentrel"; }
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 3.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // Hosts list the one program as a preset; it keeps the sound as it is.
    const juce::String getProgramName(int) override { return "Designed Sound"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void parameterChanged(const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    // The sample pool's sweep (below), every kPoolSweepMs while no editor ticks.
    void timerCallback() override;

    // Message thread: passes on the sound-choice changes that arrived off the message thread. The open
    // editor's tick calls it (through ownerTick); the calls push the quick timer below back to
    // kQuickWatchMs, so while they keep coming it never fires.
    void passOnOffThreadChanges();
    // Message thread: the open editor's tick (about every 33 ms) carries all of the processor's periodic
    // message-thread work: it passes on off-thread changes, lets the parameter tree flush its values
    // (JUCE's own flush, at the pace JUCE picks), and releases let-go samples every kPoolSweepMs. Each
    // call pushes back the timers that would do these jobs, so while the ticks come none of them wakes
    // the message thread; once they stop, each takes its job back within its own period.
    void ownerTick();
    static constexpr int kPoolSweepMs = 2000;
    static constexpr int kQuickTimerMs = 30;
    static constexpr int kQuickWatchMs = 500;
    // The quick timer's period now: kQuickTimerMs, or kQuickWatchMs while an editor carries its job.
    int getQuickTimerInterval() const { return quickTimer.getTimerInterval(); }

    // Message thread: hand news to the audio thread without making it wait.
    void publishPattern();
    void publishSlots();
    void setPreviewPlaying(bool on);

    // Slot samples (message thread). Installing keeps the old sample alive in the keep-alive pool until
    // the audio thread has let go of it, bumps the slots version and hands the slots to the audio thread.
    void installSlot(int slot, std::shared_ptr<const hx::AnalyzedSample> sample);
    void installSlots(std::array<std::shared_ptr<const hx::AnalyzedSample>, hx::kNumSlots> samples);
    // The getters below return copies: a session may load on another thread at any time.
    std::shared_ptr<const hx::AnalyzedSample> getSlot(int slot) const;
    std::array<std::shared_ptr<const hx::AnalyzedSample>, hx::kNumSlots> getSlots() const;
    int getSlotsVersion() const;
    // Samples the keep-alive pool still holds for the audio thread.
    size_t getKeptSampleCount() const;

    // Generation control (message thread).
    void applyStyleDefaults(int styleIndex);
    void applyGeneration(juce::int64 seed);
    void generateNew();
    void previousSeed();
    void nextSeed();
    // Starts a fresh seed history holding only `seed` and designs the sound from it.
    void restartFromSeed(juce::int64 seed);
    // Replaces the seed history without designing (a restored session brings its own parameters); an
    // empty list becomes the single seed 1, a long one keeps its newest kMaxSeeds, the index is clamped.
    void restoreSeedHistory(std::vector<juce::int64> list, int index);
    std::vector<juce::int64> getSeeds() const;
    int getSeedCount() const;
    int getSeedIndex() const;
    juce::int64 currentSeed() const;

    std::vector<hx::NoteEvent> playingEvents(double& loopBeats) const;
    void storeMemory(int slot);
    void clearMemory(int slot);
    // Puts a given pattern into a memory (clamped to A..D) and republishes the preview.
    void setMemory(int slot, std::vector<hx::NoteEvent> events);
    std::vector<hx::NoteEvent> getMemory(int slot) const;
    std::array<std::vector<hx::NoteEvent>, hx::kNumSlots> getMemories() const;
    void setChainEnabled(bool on);
    bool isChainEnabled() const;

    // The sound choices the current design was made for; a change away from them redesigns.
    struct GenerationMarkers
    {
        int type = -1, style = -1;
        float energy = -1.0f, character = -1.0f;
    };
    GenerationMarkers getGenerationMarkers() const;

    juce::File getExportFolder() const;
    juce::String exportBaseName() const;

    // What the audio thread last produced, safe to read from any thread.
    float getLiveBlendX() const { return engine.blendX.load(std::memory_order_relaxed); }
    float getLiveBlendY() const { return engine.blendY.load(std::memory_order_relaxed); }
    float getLiveScanPosition() const { return engine.scanPosition.load(std::memory_order_relaxed); }
    float getEffectiveBpm() const { return currentBpm.load(std::memory_order_relaxed); }
    bool isHostSynced() const { return hostSynced.load(std::memory_order_relaxed); }
    bool isPreviewPlaying() const { return previewPlaying.load(); }
    // True from a chain switch or a preview start until the audio thread restarts the loop.
    bool isPreviewRestartPending() const { return previewRestart.load(); }
    uint16_t getGatePattern() const { return gatePattern.load(); }
    // The gate pattern a design or a restored session brings.
    void setGatePattern(uint16_t pattern) { gatePattern = pattern; }
    // The engine, read-only, for tests and benchmarks that inspect what the audio thread holds.
    const hx::FusionEngine& getEngine() const { return engine; }
    // The parameter snapshot the last block played with (audio thread's; for tests).
    const hx::SynthParams& getBlockParameters() const { return blockParams; }

    // Every parameter's value now, read through the pointers looked up once (no lookups by name); any
    // thread. The editor's tick reads it thirty times a second.
    hx::SynthParams readParameters() const { return hx::readParams(rawValues); }

    // Writes a plain value to a parameter, notifying the host and listeners.
    void setParameterPlain(const juce::String& id, float plainValue);

    juce::AudioProcessorValueTreeState parameters;
    bv::PlintHistory history;
    bv::PlintLink instanceLink;
    // Editor scale, stored in the session; written by the editor and by loads on any thread.
    std::atomic<float> uiScale{1.0f};

private:
    void recordGenerationMarkers();

    // The audio callback's steps, in order.
    void takeHandOver();
    const hx::SynthParams& snapshotParameters();
    hx::ClockInfo deriveClock(const hx::SynthParams& params, int numSamples);
    void handleIncomingMidi(const juce::MidiBuffer& incoming, const hx::SynthParams& params);
    void handleStopRequest();
    void schedulePreview(int numSamples, hx::ClockInfo& clock);
    void endPreviewNotes();
    void renderAndSendMidi(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages,
                           const hx::SynthParams& params, const hx::ClockInfo& clock);

    hx::FusionEngine engine;

    // Guards the session below (slots, pool, memories, chain, seeds, markers) against state saves and
    // loads from host threads, so a save sees one session and a load lands whole. Never taken by the
    // audio thread, which only tries `pendingLock`.
    mutable juce::CriticalSection sessionLock;

    // Every parameter's value, looked up once so the audio callback reads without string lookups.
    hx::RawValues rawValues{};

    // Raised whenever a parameter's value moves (the tree calls it right after storing the new value,
    // on whichever thread set it); the audio callback reads the values again only then. At rest that
    // saves the walk over every parameter and its own cache line each block.
    struct ParameterWatch : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged(const juce::String&, float) override
        {
            moved.store(true, std::memory_order_release);
        }
        std::atomic<bool> moved{true};
    };
    ParameterWatch parameterWatch;
    // Audio thread: the snapshot the last block played with.
    hx::SynthParams blockParams;

    // What a block at rest reads and writes, side by side: after other work between two callbacks the
    // block finds it in a few cache lines, not in one line per field spread over the whole object.
    juce::SpinLock pendingLock; // guards the pending samples and events below
    bool samplesPending = false;
    bool eventsPending = false;
    // Audio thread: the pattern the sounding preview notes came from has just been replaced.
    bool patternReplaced = false;
    std::atomic<bool> previewPlaying{false};
    std::atomic<bool> stopNotesRequest{false};
    std::atomic<bool> previewRestart{false};
    // The engine was re-prepared (its voices stopped): the host must hear the preview's notes end.
    std::atomic<bool> endNotesRequest{false};
    std::atomic<float> currentBpm{120.0f};
    std::atomic<bool> hostSynced{false};
    std::atomic<uint16_t> gatePattern{0xFFFF};
    double sampleRate = 44100.0;
    hx::HostClockState hostClock; // audio thread only
    // Sized once in the constructor (the sizes below).
    juce::MidiBuffer engineMidi;
    juce::MidiBuffer hostMidi;

    std::array<std::shared_ptr<const hx::AnalyzedSample>, hx::kNumSlots> slots;
    // Every sample ever installed, until only the pool holds it: the audio thread may still be playing a
    // replaced sample, and it must never be the one to free it.
    std::vector<std::shared_ptr<const hx::AnalyzedSample>> samplePool;
    int slotsVersion = 0;

    std::array<std::vector<hx::NoteEvent>, hx::kNumSlots> memories;
    bool chainEnabled = false;

    std::vector<juce::int64> seeds{kFirstSeed};
    int seedIndex = 0;
    GenerationMarkers markers;

    // The async update and the pool timer run only while the instance lives (hosts destroy it anywhere).
    bv::CallbackGuard callbacks;
    // Releases the samples only the pool still holds (message thread).
    void sweepSamplePool();
    double lastSweepMs = -1.0e9;
    double poolArmedMs = -1.0e9;
    // The parameter tree flushes its values to its state on a message-thread timer of its own, which
    // JUCE keeps a private base: only a cast reaches it.
    juce::Timer& treeFlushTimer();
    // Two ticks and a little: the tick's flush always comes before the tree's own timer would fire.
    static constexpr double kTreeFlushLeadMs = 80.0;
    double lastTreeFlushMs = -1.0e9;

    // A short message-thread timer. It passes on sound-choice changes that arrived off the message
    // thread (host automation on the audio thread only raises `soundChoicePending`), and tells an LV2 host
    // every parameter's value once its wrapper listens: that wrapper reports only changes, so the designed
    // first sound would otherwise stay unknown to the host. While an editor's tick passes the changes on,
    // it runs at the watching period and takes the job back as soon as the ticks stop.
    struct QuickTimer : juce::Timer
    {
        explicit QuickTimer(HalvexAudioProcessor& p) : owner(p) {}
        void timerCallback() override;
        HalvexAudioProcessor& owner;
    };
    // An editor that passed the changes on less than this long ago still carries the job.
    static constexpr double kCarriedWithinMs = 100.0;
    void takeSoundChoicePending();
    void announceParameterValues();
    std::atomic<bool> soundChoicePending{false};
    bool announcePending = false;
    double lastPassedOnMs = -1.0e9;
    double quickArmedMs = -1.0e9;
    QuickTimer quickTimer{*this};

    // What the message thread hands over under `pendingLock`, and the audio thread's live pattern.
    std::array<std::shared_ptr<const hx::AnalyzedSample>, hx::kNumSlots> pendingSamples;
    std::array<hx::NoteEvent, kMaxEvents> pendingEvents{};
    std::array<hx::NoteEvent, kMaxEvents> liveEvents{};
    int pendingCount = 0, liveCount = 0;
    double pendingLoopBeats = hx::kPatternBeats, liveLoopBeats = hx::kPatternBeats;

    double previewBeat = 0.0;
    // Audio thread: the preview notes started and not yet ended.
    hx::SoundingNotes previewNotes;
    std::array<int, 128> noteMap{};

    // MIDI buffers are sized once and never grow on the audio thread. A buffer stores each event's
    // sample position and size beside its bytes.
    static constexpr int kMidiEventOverhead = 6;
    // The preview adds at most a note-on and a note-off per live event for three loop cycles a block.
    static constexpr int kPreviewMidiBytes = kMaxEvents * 3 * 2 * (3 + kMidiEventOverhead);
    // Ending the sounding preview notes: they all come from one pattern, where an event sounds in at most
    // two loop passes at once.
    static constexpr int kEndNotesMidiBytes = kMaxEvents * 2 * (3 + kMidiEventOverhead);
    // Incoming MIDI for the engine per block (over 4000 notes); the last part only for releases.
    static constexpr int kIncomingMidiBytes = 40 * 1024;
    static constexpr int kReleaseMidiBytes = 4 * 1024;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HalvexAudioProcessor)
};
