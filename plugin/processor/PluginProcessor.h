#pragma once
// The object the host creates: parameters, engine, hand-over to the audio thread and generation state.

#include "ClockInfo.h"
#include "FusionEngine.h"
#include "NoteEvent.h"
#include "Params.h"
#include "PlintHistory.h"
#include "PlintLink.h"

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
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void parameterChanged(const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    // Message thread: hand news to the audio thread without making it wait.
    void publishPattern();
    void publishSlots();
    void setPreviewPlaying(bool on);

    // Generation control (message thread).
    void applyStyleDefaults(int styleIndex);
    void applyGeneration(juce::int64 seed);
    void generateNew();
    void previousSeed();
    void nextSeed();
    std::vector<hx::NoteEvent> playingEvents(double& loopBeats) const;
    void storeMemory(int slot);
    void clearMemory(int slot);
    void setChainEnabled(bool on);
    juce::int64 currentSeed() const;
    juce::File getExportFolder() const;
    juce::String exportBaseName() const;

    // Writes a plain value to a parameter, notifying the host and listeners.
    void setParameterPlain(const juce::String& id, float plainValue);

    juce::AudioProcessorValueTreeState parameters;
    bv::PlintHistory history;
    bv::PlintLink instanceLink;
    float uiScale = 1.0f;
    hx::FusionEngine engine;

    std::array<std::shared_ptr<const hx::AnalyzedSample>, 4> slots;
    std::vector<std::shared_ptr<const hx::AnalyzedSample>> samplePool;
    int slotsVersion = 0;

    std::array<std::vector<hx::NoteEvent>, 4> memories;
    bool chainEnabled = false;

    std::atomic<bool> previewPlaying{false};
    std::atomic<bool> stopNotesRequest{false};
    std::atomic<bool> previewRestart{false};
    std::atomic<float> currentBpm{120.0f};
    std::atomic<bool> hostSynced{false};
    std::atomic<uint16_t> gatePattern{0xFFFF};

    std::vector<juce::int64> seeds{kFirstSeed};
    int seedIndex = 0;
    int lastType = -1, lastStyle = -1;
    float lastEnergy = -1.0f, lastCharacter = -1.0f;

private:
    void recordGenerationMarkers();

    juce::SpinLock pendingLock;
    std::array<std::shared_ptr<const hx::AnalyzedSample>, 4> pendingSamples;
    bool samplesPending = false;
    std::array<hx::NoteEvent, kMaxEvents> pendingEvents{};
    std::array<hx::NoteEvent, kMaxEvents> liveEvents{};
    int pendingCount = 0, liveCount = 0;
    double pendingLoopBeats = 16.0, liveLoopBeats = 16.0;
    bool eventsPending = false;

    double previewBeat = 0.0;
    std::array<int, 128> noteMap{};
    juce::MidiBuffer engineMidi;
    juce::MidiBuffer hostMidi;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HalvexAudioProcessor)
};
