#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "PreviewSchedule.h"
#include "Styles.h"
#include "WatchTimer.h"

#include <cmath>
#include <type_traits>

namespace hx
{
int snapNoteToScale(int note, int key, int scale)
{
    const int pc = ((note - key) % 12 + 12) % 12;
    int best = 99, target = 0;
    for (const int d : stepsFor(scale))
    {
        if (std::abs(d - pc) < best)
        {
            target = d;
            best = std::abs(d - pc);
        }
        if (std::abs(d + 12 - pc) < best)
        {
            target = d + 12;
            best = std::abs(d + 12 - pc);
        }
    }
    return juce::jlimit(0, 127, note - pc + target);
}
} // namespace hx

namespace
{
const char* const kGenerationIds[] = {"type", "energy", "character", "key", "scale", "style"};

// A request flag the audio thread takes: a plain load first, so a block without a request needs no
// locked exchange.
bool takeRequest(std::atomic<bool>& flag)
{
    return flag.load(std::memory_order_acquire) && flag.exchange(false, std::memory_order_acq_rel);
}

bool sameEvents(const hx::NoteEvent* a, const hx::NoteEvent* b, int count)
{
    return std::equal(a, a + count, b,
                      [](const hx::NoteEvent& x, const hx::NoteEvent& y) {
                          return x.start == y.start && x.length == y.length && x.note == y.note &&
                                 x.velocity == y.velocity;
                      });
}
} // namespace

HalvexAudioProcessor::HalvexAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "PARAMS", hx::createParameterLayout()), history(*this),
      rawValues(hx::rawValuesOf(parameters))
{
    for (int n = 0; n < 128; ++n)
        noteMap[static_cast<size_t>(n)] = n;

    for (const auto* id : kGenerationIds)
        parameters.addParameterListener(id, this);
    for (const auto& spec : hx::parameterTable())
        parameters.addParameterListener(spec.id, &parameterWatch);

    seeds = {kFirstSeed};
    seedIndex = 0;
    applyGeneration(kFirstSeed);
    publishPattern();

    engineMidi.ensureSize(static_cast<size_t>(kIncomingMidiBytes + kPreviewMidiBytes + kEndNotesMidiBytes));
    hostMidi.ensureSize(static_cast<size_t>(kPreviewMidiBytes + kEndNotesMidiBytes + kMidiEventOverhead + 3));
    startTimer(kPoolSweepMs);
    announcePending = wrapperType == wrapperType_LV2;
    quickTimer.startTimer(kQuickTimerMs);

    instanceLink.setParameters(parameters.getParameter("key"), parameters.getParameter("scale"),
                               parameters.getParameter("link"));
    // Undo starts from the designed first sound, not from the bare parameter defaults.
    history.reset();
    // A restored state is taken as it is: it must not be redesigned from the current seed.
    history.onStateApplied = [this] { recordGenerationMarkers(); };
}

HalvexAudioProcessor::~HalvexAudioProcessor()
{
    // Hosts destroy instances on threads of their own (the LV2 host even when re-preparing) while the
    // message thread may be in one of this instance's callbacks: that one finishes, no later one starts.
    callbacks.close();
    history.shutDown();
    instanceLink.shutDown();
    stopTimer();
    quickTimer.stopTimer();
    // Stopped only by the tree's own destructor, a flush already picked by JUCE's timer runs on into the
    // destroyed tree; stopped here, the drain below waits it out.
    auto& flushTimer = treeFlushTimer();
    flushTimer.stopTimer();
    for (const auto* id : kGenerationIds)
        parameters.removeParameterListener(id, this);
    for (const auto& spec : hx::parameterTable())
        parameters.removeParameterListener(spec.id, &parameterWatch);
    cancelPendingUpdate();
    bv::CallbackGuard::drainMessageThread();
    // A flush that was running when its timer stopped starts the timer again as it ends.
    for (int tries = 0; tries < 3 && flushTimer.isTimerRunning(); ++tries)
    {
        flushTimer.stopTimer();
        bv::CallbackGuard::drainMessageThread();
    }
}

bool HalvexAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* HalvexAudioProcessor::createEditor()
{
    return new HalvexEditor(*this);
}

void HalvexAudioProcessor::prepareToPlay(double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    engine.prepare(newSampleRate, samplesPerBlock);
    endNotesRequest = true;
    const juce::SpinLock::ScopedLockType lock(pendingLock);
    samplesPending = true;
    eventsPending = true;
}

void HalvexAudioProcessor::publishPattern()
{
    double loopBeats = hx::kPatternBeats;
    const auto events = playingEvents(loopBeats);
    const int count = juce::jmin(static_cast<int>(events.size()), kMaxEvents);
    const juce::SpinLock::ScopedLockType lock(pendingLock);
    std::copy(events.begin(), events.begin() + count, pendingEvents.begin());
    pendingCount = count;
    pendingLoopBeats = loopBeats;
    eventsPending = true;
}

void HalvexAudioProcessor::publishSlots()
{
    const juce::SpinLock::ScopedLockType lock(pendingLock);
    pendingSamples = slots;
    samplesPending = true;
}

void HalvexAudioProcessor::setPreviewPlaying(bool on)
{
    if (on && !previewPlaying.load())
        previewRestart = true;
    if (!on && previewPlaying.load())
        stopNotesRequest = true;
    previewPlaying = on;
}

void HalvexAudioProcessor::installSlot(int slot, std::shared_ptr<const hx::AnalyzedSample> sample)
{
    if (slot < 0 || slot >= hx::kNumSlots)
        return;
    const juce::ScopedLock session(sessionLock);
    if (sample != nullptr)
        samplePool.push_back(sample);
    slots[static_cast<size_t>(slot)] = std::move(sample);
    ++slotsVersion;
    publishSlots();
}

void HalvexAudioProcessor::installSlots(
    std::array<std::shared_ptr<const hx::AnalyzedSample>, hx::kNumSlots> samples)
{
    const juce::ScopedLock session(sessionLock);
    for (const auto& sample : samples)
        if (sample != nullptr)
            samplePool.push_back(sample);
    slots = std::move(samples);
    ++slotsVersion;
    publishSlots();
}

std::shared_ptr<const hx::AnalyzedSample> HalvexAudioProcessor::getSlot(int slot) const
{
    const juce::ScopedLock session(sessionLock);
    return slots[static_cast<size_t>(juce::jlimit(0, hx::kNumSlots - 1, slot))];
}

std::array<std::shared_ptr<const hx::AnalyzedSample>, hx::kNumSlots> HalvexAudioProcessor::getSlots() const
{
    const juce::ScopedLock session(sessionLock);
    return slots;
}

int HalvexAudioProcessor::getSlotsVersion() const
{
    const juce::ScopedLock session(sessionLock);
    return slotsVersion;
}

size_t HalvexAudioProcessor::getKeptSampleCount() const
{
    const juce::ScopedLock session(sessionLock);
    return samplePool.size();
}

void HalvexAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    takeHandOver();
    const auto& params = snapshotParameters();
    auto clock = deriveClock(params, buffer.getNumSamples());
    handleIncomingMidi(midiMessages, params);
    handleStopRequest();
    schedulePreview(buffer.getNumSamples(), clock);
    renderAndSendMidi(buffer, midiMessages, params, clock);
}

void HalvexAudioProcessor::takeHandOver()
{
    // Never wait; a busy lock only delays the news by one block.
    const juce::SpinLock::ScopedTryLockType lock(pendingLock);
    if (!lock.isLocked())
        return;
    if (samplesPending)
    {
        engine.samples = pendingSamples;
        samplesPending = false;
    }
    if (eventsPending)
    {
        // The same pattern published again (a design writes its parameters, which republish) is no
        // replacement: its sounding notes play on.
        if (pendingCount != liveCount || pendingLoopBeats != liveLoopBeats ||
            !sameEvents(pendingEvents.data(), liveEvents.data(), liveCount))
            patternReplaced = true;
        liveEvents = pendingEvents;
        liveCount = pendingCount;
        liveLoopBeats = pendingLoopBeats;
        eventsPending = false;
    }
}

const hx::SynthParams& HalvexAudioProcessor::snapshotParameters()
{
    if (takeRequest(parameterWatch.moved))
        blockParams = hx::readParams(rawValues);
    blockParams.gatePattern = gatePattern.load();
    return blockParams;
}

hx::ClockInfo HalvexAudioProcessor::deriveClock(const hx::SynthParams& params, int numSamples)
{
    // Hosts that give no beat position, or a position only when it changes, still get a running clock.
    hx::HostClockReading host;
    if (auto* head = getPlayHead())
    {
        const auto step = hx::followHostClock(hostClock, head->getPosition(), numSamples, sampleRate);
        host = step.reading;
        hostClock = step.next;
    }
    else
    {
        hostClock = {};
    }
    const bool synced = host.bpm > 1.0 && params.sync;
    const double bpm = synced ? host.bpm : static_cast<double>(params.bpm);
    // Plain stores: the readers only show these, and a full-barrier store each block buys them nothing.
    currentBpm.store(static_cast<float>(bpm), std::memory_order_relaxed);
    hostSynced.store(synced, std::memory_order_relaxed);

    hx::ClockInfo clock;
    clock.bpm = bpm;
    clock.playing = synced && host.playing;
    clock.ppqPosition = host.ppqPosition;
    return clock;
}

void HalvexAudioProcessor::handleIncomingMidi(const juce::MidiBuffer& incoming, const hx::SynthParams& params)
{
    // Snapped to the key; releases follow the note actually started. Raw bytes throughout: a MidiMessage
    // copy of a long system-exclusive message would allocate. The buffer never grows: what does not fit
    // is dropped, and releases have room of their own so that no note is left hanging.
    engineMidi.clear();
    hostMidi.clear();
    const bool snapping = params.scale != hx::kChromatic && params.keyLock;
    for (const auto event : incoming)
    {
        if (event.data == nullptr || event.numBytes <= 0)
            continue;
        const int status = event.data[0] & 0xF0;
        const bool noteMessage = (status == 0x80 || status == 0x90) && event.numBytes >= 3;
        const bool noteOn = noteMessage && status == 0x90 && event.data[2] != 0;
        const bool release =
            (noteMessage && !noteOn) ||
            (status == 0xB0 && event.numBytes >= 3 &&
             (event.data[1] == hx::kSustainController || event.data[1] >= hx::kAllSoundOffController));
        const int limit = release ? kIncomingMidiBytes : kIncomingMidiBytes - kReleaseMidiBytes;
        if (engineMidi.data.size() + event.numBytes + kMidiEventOverhead > limit)
            continue;

        if (!noteMessage)
        {
            engineMidi.addEvent(event.data, event.numBytes, event.samplePosition);
            continue;
        }
        const int note = event.data[1] & 0x7F;
        int out = noteMap[static_cast<size_t>(note)];
        if (noteOn)
        {
            out = snapping ? hx::snapNoteToScale(note, params.key, params.scale) : note;
            noteMap[static_cast<size_t>(note)] = out;
        }
        const juce::uint8 bytes[3] = {event.data[0], static_cast<juce::uint8>(out & 0x7F), event.data[2]};
        engineMidi.addEvent(bytes, 3, event.samplePosition);
    }
}

void HalvexAudioProcessor::handleStopRequest()
{
    if (takeRequest(stopNotesRequest))
    {
        endPreviewNotes();
        engine.allNotesOff();
        hostMidi.addEvent(juce::MidiMessage::controllerEvent(1, hx::kAllNotesOffController, 0), 0);
    }
}

void HalvexAudioProcessor::schedulePreview(int numSamples, hx::ClockInfo& clock)
{
    // Notes of a pattern that is gone, or of a loop that starts over, would never get their note-off.
    const bool endNotes = takeRequest(endNotesRequest);
    if (patternReplaced || endNotes)
    {
        patternReplaced = false;
        endPreviewNotes();
    }
    if (!previewPlaying.load())
        return;
    if (previewRestart.exchange(false))
    {
        previewBeat = 0.0;
        endPreviewNotes();
    }

    hx::PreviewBlock block;
    block.events = liveEvents.data();
    block.count = liveCount;
    block.loopBeats = liveLoopBeats;
    block.startBeat = previewBeat;
    block.beatsPerSample = clock.bpm / 60.0 / sampleRate;
    block.numSamples = numSamples;
    const double end = hx::schedulePreview(block,
                                           [this](const hx::PreviewMessage& m)
                                           {
                                               previewNotes.track(m);
                                               const auto message = hx::toMidi(m);
                                               engineMidi.addEvent(message, m.sample);
                                               hostMidi.addEvent(message, m.sample);
                                           });

    // Without a playing host the preview's own beat drives motion and gate.
    if (!clock.playing)
    {
        clock.playing = true;
        clock.ppqPosition = block.startBeat;
    }
    previewBeat = end;
}

void HalvexAudioProcessor::endPreviewNotes()
{
    // At the block's first sample, before any note this block starts.
    previewNotes.endAll(
        [this](int note)
        {
            const auto message = juce::MidiMessage::noteOff(1, note, static_cast<juce::uint8>(0));
            engineMidi.addEvent(message, 0);
            hostMidi.addEvent(message, 0);
        });
}

void HalvexAudioProcessor::renderAndSendMidi(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages,
                                             const hx::SynthParams& params, const hx::ClockInfo& clock)
{
    engine.render(buffer, engineMidi, params, clock);

    // The host hears only the preview notes and the stop message, never the incoming MIDI.
    midiMessages.clear();
    if (!hostMidi.isEmpty())
        midiMessages.addEvents(hostMidi, 0, -1, 0);

    // Extra output channels stay silent.
    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, buffer.getNumSamples());
}

juce::Timer& HalvexAudioProcessor::treeFlushTimer()
{
    static_assert(std::is_base_of_v<juce::Timer, juce::AudioProcessorValueTreeState>);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-cstyle-cast,google-readability-casting)
    return (juce::Timer&)parameters;
}

void HalvexAudioProcessor::timerCallback()
{
    const auto pass = callbacks.enter();
    if (pass)
        sweepSamplePool();
}

void HalvexAudioProcessor::sweepSamplePool()
{
    lastSweepMs = juce::Time::getMillisecondCounterHiRes();
    // Samples are released here, on the message thread, never by the audio thread.
    const juce::ScopedLock session(sessionLock);
    samplePool.erase(std::remove_if(samplePool.begin(), samplePool.end(),
                                    [](const auto& s) { return s == nullptr || s.use_count() == 1; }),
                     samplePool.end());
}

void HalvexAudioProcessor::ownerTick()
{
    passOnOffThreadChanges();
    const auto pass = callbacks.enter();
    if (!pass)
        return;
    // JUCE's flush, at the period it picks for itself (quick while values move, 500 ms at rest) but a
    // little early, so its own timer, which each flush re-arms, never comes to fire while ticks come.
    auto& tree = treeFlushTimer();
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now - lastTreeFlushMs >= tree.getTimerInterval() - kTreeFlushLeadMs)
    {
        lastTreeFlushMs = now;
        tree.timerCallback();
    }
    if (now - lastSweepMs >= kPoolSweepMs)
        sweepSamplePool();
    bv::pushWatchBack(*this, kPoolSweepMs, poolArmedMs);
}

void HalvexAudioProcessor::parameterChanged(const juce::String&, float)
{
    // Posting the update takes a lock, allocates and wakes the message loop: fine here on the message
    // thread, never on the audio thread, where host automation arrives.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
    else
        soundChoicePending.store(true, std::memory_order_release);
}

void HalvexAudioProcessor::takeSoundChoicePending()
{
    if (soundChoicePending.exchange(false, std::memory_order_acq_rel))
        triggerAsyncUpdate();
}

void HalvexAudioProcessor::passOnOffThreadChanges()
{
    const auto pass = callbacks.enter();
    if (!pass)
        return;
    lastPassedOnMs = juce::Time::getMillisecondCounterHiRes();
    takeSoundChoicePending();
    if (announcePending)
        announceParameterValues();
    // Pushed back by the passes, the quick timer fires only once they have stopped.
    bv::pushWatchBack(quickTimer, kQuickWatchMs, quickArmedMs);
}

void HalvexAudioProcessor::QuickTimer::timerCallback()
{
    const auto pass = owner.callbacks.enter();
    if (!pass)
        return;
    owner.takeSoundChoicePending();
    if (owner.announcePending)
        owner.announceParameterValues();
    const bool carried = juce::Time::getMillisecondCounterHiRes() - owner.lastPassedOnMs < kCarriedWithinMs;
    const int period = carried ? kQuickWatchMs : kQuickTimerMs;
    if (getTimerInterval() != period)
        startTimer(period);
}

void HalvexAudioProcessor::announceParameterValues()
{
    announcePending = false;
    // The values stay as they are; listeners (the host's wrapper among them) hear them once more.
    for (auto* param : getParameters())
        param->sendValueChangedMessageToListeners(param->getValue());
}

void HalvexAudioProcessor::setParameterPlain(const juce::String& id, float plainValue)
{
    if (auto* param = parameters.getParameter(id))
        param->setValueNotifyingHost(param->convertTo0to1(plainValue));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalvexAudioProcessor();
}
