#include "FusionEngine.h"

#include "CleanSnapshot.h"
#include "Styles.h"
#include "WideVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hx
{
namespace
{
// A stage upstream that went wrong must not poison the echo and reverb tails for good. The exponent
// bits tell what is not finite (all ones), so the pass is integer masks and runs as vector code.
[[gnu::always_inline]] inline void zeroNonFiniteBody(float* data, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy(&bits, data + i, sizeof(bits));
        bits &= (bits & 0x7f800000u) == 0x7f800000u ? 0u : ~0u;
        std::memcpy(data + i, &bits, sizeof(bits));
    }
}

#if HX_WIDE
HX_WIDE_TARGET void zeroNonFiniteWide(float* data, int numSamples)
{
    zeroNonFiniteBody(data, numSamples);
}
#endif

void zeroNonFinite(float* data, int numSamples)
{
#if HX_WIDE
    if (wideVectors())
        return zeroNonFiniteWide(data, numSamples);
#endif
    zeroNonFiniteBody(data, numSamples);
}

float peakOf(const float* data, int numSamples)
{
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        peak = std::max(peak, std::abs(data[i]));
    return peak;
}
} // namespace

FusionEngine::FusionEngine()
{
    fillGrainWindow(grainWindow.data());
    fillTiltCurve(0.0f, tiltCurve.data());
    // Build the style catalogue and the name lists here, so render never allocates for them.
    styles();
    cleanedSnapshot = cleanSnapshot(lastSnapshot);
}

void FusionEngine::prepare(double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    echo.prepare(sampleRate);
    space.prepare(sampleRate);
    gate.prepare(sampleRate);
    output.prepare(sampleRate);
    dcBlocker.prepare(sampleRate);
    for (auto& v : voices)
    {
        v.ampEnv.setSampleRate(sampleRate);
        v.modEnv.setSampleRate(sampleRate);
        hardStopVoice(v);
    }
    for (auto& f : fading)
        f.voice.active = false;
    mipSet.reset();
    tailsAsleep = false;
    quietSamples = 0;
}

int FusionEngine::activeVoiceCount() const
{
    return static_cast<int>(
        std::count_if(voices.begin(), voices.end(), [](const Voice& v) { return v.active; }));
}

bool FusionEngine::anyVoiceActive() const
{
    bool active = false;
    for (const auto& v : voices)
        active |= v.active;
    for (const auto& f : fading)
        active |= f.voice.active;
    return active;
}

bool FusionEngine::voicesSound()
{
    if (voicesAwake)
        voicesAwake = anyVoiceActive();
    return voicesAwake;
}

void FusionEngine::allNotesOff(bool hard)
{
    for (auto& v : voices)
    {
        if (!v.active)
            continue;
        if (hard)
            hardStopVoice(v);
        else
            releaseVoice(v);
    }
    // All sound off means silence now, so the blocker's memory of the mix goes too.
    if (hard)
    {
        for (auto& f : fading)
            f.voice.active = false;
        dcBlocker.reset();
    }
    sustainPedal = false;
}

VoiceContext FusionEngine::voiceContext() const
{
    VoiceContext context;
    context.sampleRate = sampleRate;
    context.samples = &samples;
    context.weights = weights.data();
    context.anySample = anySample;
    context.scanValue = scanValue;
    context.motionLfo = motionLfo;
    context.pitchBend = pitchBend;
    context.tables = &mipSet;
    context.grainWindow = grainWindow.data();
    return context;
}

void FusionEngine::noteOn(int note, int velocity, const SynthParams& params)
{
    voicesAwake = true;
    if (isPercussionType(params.type))
    {
        for (auto& v : voices)
            if (v.active && v.drumType >= 0 && v.note == note)
                v.choked = true;

        Voice* chosen = nullptr;
        for (auto& v : voices)
            if (!v.active)
            {
                chosen = &v;
                break;
            }
        if (chosen == nullptr)
        {
            // Fading (choked) hits go first, then the oldest.
            chosen = &voices[0];
            for (auto& v : voices)
                if ((v.choked && !chosen->choked) ||
                    (v.choked == chosen->choked && v.serial < chosen->serial))
                    chosen = &v;
        }
        if (chosen->active)
            startFade(*chosen, fading.data(), kFadingVoices, sampleRate);
        startDrumVoice(*chosen, note, velocity, ++voiceCounter, params, voiceContext());
        return;
    }

    Voice* chosen = nullptr;
    bool fresh = true;
    // A drum hit ringing on this number (the type was switched) is not a tonal note to re-trigger.
    for (auto& v : voices)
        if (v.active && v.drumType < 0 && v.note == note)
        {
            chosen = &v;
            fresh = false;
            break;
        }
    if (chosen == nullptr)
        for (auto& v : voices)
            if (!v.active)
            {
                chosen = &v;
                break;
            }
    if (chosen == nullptr)
    {
        for (auto& v : voices)
            if (v.released && (chosen == nullptr || v.serial < chosen->serial))
                chosen = &v;
        if (chosen == nullptr)
        {
            chosen = &voices[0];
            for (auto& v : voices)
                if (v.serial < chosen->serial)
                    chosen = &v;
        }
    }
    if (fresh && chosen->active)
        startFade(*chosen, fading.data(), kFadingVoices, sampleRate);
    startTonalVoice(*chosen, note, velocity, fresh, ++voiceCounter, params, sampleRate);
}

void FusionEngine::noteOff(int note)
{
    for (auto& v : voices)
    {
        if (!v.active || v.released || v.note != note)
            continue;
        if (sustainPedal)
            v.sustained = true;
        else
            releaseVoice(v);
    }
}

void FusionEngine::applyMidi(const juce::MidiMessageMetadata& event, const SynthParams& params)
{
    // Raw bytes, so a long system message never makes a heap copy here.
    if (event.numBytes < 2 || event.data == nullptr)
        return;
    const int status = event.data[0] & 0xF0;
    const int first = event.data[1] & 0x7F;
    const int second = event.numBytes >= 3 ? (event.data[2] & 0x7F) : 0;
    switch (status)
    {
    case 0x90:
        if (event.numBytes < 3)
            return;
        if (second > 0)
            noteOn(first, second, params);
        else
            noteOff(first);
        break;
    case 0x80:
        noteOff(first);
        break;
    case 0xB0:
        if (event.numBytes < 3)
            return;
        if (first == kSustainController)
        {
            if (second >= 64)
            {
                sustainPedal = true;
            }
            else
            {
                sustainPedal = false;
                for (auto& v : voices)
                    if (v.active && v.sustained)
                        releaseVoice(v);
            }
        }
        else if (first == 1)
        {
            modWheel = static_cast<float>(second) / 127.0f;
        }
        else if (first == kAllSoundOffController)
        {
            allNotesOff(true);
        }
        else if (first == kAllNotesOffController)
        {
            allNotesOff(false);
        }
        break;
    case 0xE0:
        if (event.numBytes < 3)
            return;
        pitchBend = static_cast<float>((second * 128 + first) - 8192) / 8192.0f * 2.0f;
        break;
    default:
        break;
    }
}

FusionEngine::MotionPoint FusionEngine::motionAt(double beat, const SynthParams& params) const
{
    const double cycle = rateToBeats(params.rate);
    const double depth = std::clamp(static_cast<double>(params.movement) + modWheel, 0.0, 1.0);
    const double turns = beat / cycle;
    const double phi = juce::MathConstants<double>::twoPi * (turns - std::floor(turns));
    MotionPoint point;
    point.x = static_cast<float>(std::clamp(params.morphX + 0.3 * depth * std::sin(phi), 0.0, 1.0));
    point.y = static_cast<float>(std::clamp(params.morphY + 0.3 * depth * std::cos(phi), 0.0, 1.0));
    // The scan rises and falls over four motion cycles.
    double scanCycle = 4.0 * cycle, scanDepth = 0.5 * depth;
    if (loopBeats > 0.0)
    {
        // In a rendered loop a cycle that does not divide it would jump at every repeat: the nearest whole
        // number of cycles takes its place, at the same speed, so a shorter cycle turns back lower.
        const double cycles = std::max(1.0, std::round(loopBeats / scanCycle));
        const double fitted = loopBeats / cycles;
        if (std::abs(fitted - scanCycle) > 1e-9 * scanCycle)
        {
            scanDepth *= std::min(1.0, fitted / scanCycle);
            scanCycle = fitted;
        }
    }
    const double slow = beat / scanCycle;
    const double tri = 1.0 - std::abs(2.0 * (slow - std::floor(slow)) - 1.0);
    point.scan = static_cast<float>(std::clamp(params.position + scanDepth * tri, 0.0, 1.0));
    point.lfo = static_cast<float>(depth * std::sin(phi + 1.0));
    return point;
}

void FusionEngine::updateMotion(double beat, const SynthParams& params)
{
    const auto point = motionAt(beat, params);
    scanValue = point.scan;
    motionLfo = point.lfo;
    blendX.store(point.x, std::memory_order_relaxed);
    blendY.store(point.y, std::memory_order_relaxed);
    scanPosition.store(scanValue, std::memory_order_relaxed);
}

bool FusionEngine::weightsFor(float x, float y, std::array<float, 4>& out) const
{
    const float raw[4] = {(1.0f - x) * (1.0f - y), x * (1.0f - y), (1.0f - x) * y, x * y};
    int loaded = 0;
    float sum = 0.0f;
    for (size_t i = 0; i < 4; ++i)
    {
        out[i] = samples[i] != nullptr ? raw[i] : 0.0f;
        loaded += samples[i] != nullptr ? 1 : 0;
        sum += out[i];
    }
    if (loaded == 0)
        return false;
    for (size_t i = 0; i < 4; ++i)
    {
        if (samples[i] == nullptr)
            continue;
        out[i] = sum < 0.000001f ? 1.0f / static_cast<float>(loaded) : out[i] / sum;
    }
    return true;
}

void FusionEngine::updateWeights()
{
    for (size_t i = 0; i < 4; ++i)
    {
        // A replaced sample may later be freed and its address reused, so a blend made for an old
        // pointer is never trusted again.
        if (weightedSamples[i] != samples[i].get())
            current.valid = target.valid = false;
        weightedSamples[i] = samples[i].get();
    }
    anySample =
        weightsFor(blendX.load(std::memory_order_relaxed), blendY.load(std::memory_order_relaxed), weights);
}

void FusionEngine::refreshTables(const SynthParams& params, double beat, double beatsPerSample)
{
    if (!voicesAwake)
    {
        ++mipSet.blockCounter; // as below, with no level in use
        return;
    }
    std::array<bool, kMipLevels> used{};
    bool anyActive = false;
    double detuneRoom = 0.0;
    for (auto& v : voices)
    {
        if (!v.active)
            continue;
        if (!anyActive)
            detuneRoom = std::exp2(52.0 * params.detune / 1200.0);
        anyActive = true;
        double f = v.topHz;
        if (v.drumType < 0)
            f = 440.0 * std::exp2((pitchBend + v.note + 12.0 * params.octave - 69.0) / 12.0) * detuneRoom;
        v.mipLevel = chooseMipLevel(f, sampleRate);
        used[static_cast<size_t>(v.mipLevel)] = true;
    }
    for (const auto& f : fading)
        if (f.voice.active)
        {
            anyActive = true;
            used[static_cast<size_t>(f.voice.mipLevel)] = true;
        }
    ++mipSet.blockCounter;
    if (!anyActive)
        return;

    // Sub-blocks are grouped into spans of kRefreshSpan; a span's levels morph linearly towards the
    // tables of its last sub-block, which are built once, at its start, from the motion to come.
    const int step = static_cast<int>(mipSet.blockCounter % kRefreshSpan);
    // Each blend holds the harmonics of the levels built from it: this sub-block's blend those of the
    // levels coming into use, the span's end those of every level in use (levels coming into use build
    // their span's end from it, the others at the span's start).
    bool anyFresh = false, anyRunning = false;
    int freshHarmonics = 0, usedHarmonics = 0;
    for (int level = 0; level < kMipLevels; ++level)
        if (used[static_cast<size_t>(level)])
        {
            const bool fresh = mipSet.lastBuilt[static_cast<size_t>(level)] + 1 != mipSet.blockCounter;
            anyFresh |= fresh;
            anyRunning |= !fresh;
            if (fresh)
                freshHarmonics = std::max(freshHarmonics, mipHarmonics(level));
            usedHarmonics = std::max(usedHarmonics, mipHarmonics(level));
        }
    if (anyFresh)
        blendInto(current, weights, scanValue, params.fusion, freshHarmonics);
    if (anyRunning || (anyFresh && step != kRefreshSpan - 1))
    {
        const auto point = motionAt(beat + (kRefreshSpan - 1 - step) * kSubBlock * beatsPerSample, params);
        std::array<float, 4> spanWeights{};
        weightsFor(point.x, point.y, spanWeights);
        blendInto(target, spanWeights, point.scan, params.fusion, usedHarmonics);
    }
    for (int level = 0; level < kMipLevels; ++level)
        if (used[static_cast<size_t>(level)])
            refreshLevel(level, step);
}

void FusionEngine::blendInto(BlendState& state, const std::array<float, 4>& w, float scan, int fusion,
                             int harmonics)
{
    BlendInputs inputs;
    for (size_t i = 0; i < 4; ++i)
        inputs.samples[i] = samples[i].get();
    bool anyActive = false;
    for (size_t i = 0; i < 4; ++i)
        anyActive |= samples[i] != nullptr && w[i] > 0.0001f;
    // Without an active slot the blend is the fallback sawtooth, which only the tilt shapes.
    inputs.weights = anyActive ? w : std::array<float, 4>{};
    inputs.scan = anyActive ? scan : 0.0f;
    inputs.tilt = lastTilt;
    inputs.fusion = anyActive ? fusion : 0;
    // A blend made for fewer harmonics lacks some a level now needs; harmonics 1..n are the same for
    // every n, so the blend made again for more does not move the tables already built from it.
    if (state.valid && inputs == state.inputs && state.harmonics >= harmonics)
        return;
    blendSpectrumUpTo(samples, w.data(), scan, fusion, tiltCurve.data(), harmonics, state.spectrum);
    state.inputs = inputs;
    state.harmonics = harmonics;
    state.valid = true;
    state.version = ++spectrumVersion;
}

void FusionEngine::buildSpanTable(int level, int slot, const BlendState& state)
{
    auto& version = spanVersion[static_cast<size_t>(level)][static_cast<size_t>(slot)];
    if (version == state.version)
        return;
    tableBuilder.build(state.spectrum, mipHarmonics(level), mipSet.table(level, slot));
    version = state.version;
}

// The level refresh. A level that was not in use the sub-block before is read from the table of this
// sub-block's blend alone. A level in use is read along the straight way from the span's first table to
// its last, from where the sub-block before ended: at the end of every span the level reaches the exact
// table of that sub-block.
void FusionEngine::refreshLevel(int level, int step)
{
    const auto j = static_cast<size_t>(level);
    const bool consecutive = mipSet.lastBuilt[j] + 1 == mipSet.blockCounter;
    mipSet.lastBuilt[j] = mipSet.blockCounter;
    auto& from = spanFrom[j];
    auto& read = mipSet.reads[j];
    if (!consecutive)
    {
        // Built as the span's starting point. No voice read the level in the sub-block before, so
        // nothing read before needs keeping.
        float* table = mipSet.table(level, from);
        auto& version = spanVersion[j][static_cast<size_t>(from)];
        if (version != current.version)
        {
            tableBuilder.build(current.spectrum, mipHarmonics(level), table);
            version = current.version;
        }
        read = {table, table, 0.0f, 1.0f};
        mipSet.sameTables[j] = true;
        spanOrigin[j] = step;
        // In a span's last sub-block the table just built is its end as well.
        if (step != kRefreshSpan - 1)
            buildSpanTable(level, 1 - from, target);
        else
            std::copy_n(table, kTableLength, mipSet.table(level, 1 - from)),
                spanVersion[j][static_cast<size_t>(1 - from)] = current.version;
        return;
    }
    if (step == 0)
    {
        // The last span's end is this span's start; its start is no longer read.
        from = 1 - from;
        spanOrigin[j] = -1;
        buildSpanTable(level, 1 - from, target);
    }
    read.start = mipSet.table(level, from);
    read.end = mipSet.table(level, 1 - from);
    if (spanVersion[j][static_cast<size_t>(from)] == spanVersion[j][static_cast<size_t>(1 - from)])
    {
        read.x0 = 0.0f, read.x1 = 1.0f;
        mipSet.sameTables[j] = true; // both hold this very table: nothing moves
        return;
    }
    // The sub-block before ended at its own step's weight (the span's start itself at the origin).
    const auto steps = static_cast<float>(kRefreshSpan - 1 - spanOrigin[j]);
    read.x0 = static_cast<float>(step - 1 - spanOrigin[j]) / steps;
    read.x1 = static_cast<float>(step - spanOrigin[j]) / steps;
    mipSet.sameTables[j] = false;
}

void FusionEngine::updateTilt(const SynthParams& params)
{
    if (std::abs(params.tilt - lastTilt) > 0.0001f)
    {
        fillTiltCurve(params.tilt, tiltCurve.data());
        lastTilt = params.tilt;
    }
}

bool FusionEngine::restsThrough(const juce::MidiBuffer& midi) const
{
    // Nothing can start a voice or sound in this block. New slot samples need nothing more: the
    // weights of the last sub-block are made for them either way.
    return restBlocksAllowed && idleAllowed && !voicesAwake && midi.isEmpty();
}

// What the sub-block loop does to a block in which nothing sounds, at once: the tilt curve, motion
// and weights left as its last sub-block leaves them (published the same), the table clock advanced by
// the sub-block count, the gate's glide over each sub-block's beats (it keeps moving on silence), and
// the blocker's fading remainder. The gate only scales silence here, so it may run ahead of the blocker.
// Returns whether the block is still +0: the gate left it alone and the blocker had nothing left.
bool FusionEngine::restSubBlocks(float* left, float* right, int numSamples, const SynthParams& params,
                                 double beat0, double bps)
{
    const int subBlocks = (numSamples + kSubBlock - 1) / kSubBlock;
    updateMotion(beat0 + (subBlocks - 1) * kSubBlock * bps, params);
    updateTilt(params);
    updateWeights();
    mipSet.blockCounter += subBlocks;
    bool silent = true;
    if (gate.resting(params.gate))
        gate.gain = 1.0f;
    else
        for (int s = 0; s < numSamples; s += kSubBlock)
            silent &= gate.processSilence(left + s, right + s, std::min(kSubBlock, numSamples - s),
                                          beat0 + s * bps, bps, params.gate, params.gatePattern);
    silent &= dcBlocker.atRest();
    for (int s = 0; s < numSamples && !dcBlocker.atRest(); s += kSubBlock)
        dcBlocker.process(left + s, right + s, std::min(kSubBlock, numSamples - s));
    return silent;
}

bool FusionEngine::renderSubBlocks(float* left, float* right, int numSamples, const juce::MidiBuffer& midi,
                                   const SynthParams& params, double beat0, double bps)
{
    auto event = midi.cbegin();
    const auto lastEvent = midi.cend();
    bool voicesSounded = false;
    // While nothing sounds, motion is left for the block's last sub-block (it is a pure function of the
    // beat); a sub-block that has MIDI first catches up with the one before, as a drum hit reads it.
    double skippedBeat = 0.0;
    bool motionBehind = false;
    for (int s = 0; s < numSamples; s += kSubBlock)
    {
        const int m = std::min(kSubBlock, numSamples - s);
        const double b = beat0 + s * bps;

        // Weights made for other samples (new slots, or none computed yet) would give the first drum
        // hit no sample layer.
        for (size_t i = 0; i < 4; ++i)
            if (weightedSamples[i] != samples[i].get())
            {
                updateMotion(b, params);
                updateWeights();
                motionBehind = false;
                break;
            }

        if (motionBehind && event != lastEvent && (*event).samplePosition < s + m)
        {
            updateMotion(skippedBeat, params);
            updateWeights();
            motionBehind = false;
        }
        for (; event != lastEvent && (*event).samplePosition < s + m; ++event)
            applyMidi(*event, params);

        const bool sounding = voicesSound();
        const bool silent = idleAllowed && !sounding;
        if (silent && s + m < numSamples)
        {
            skippedBeat = b;
            motionBehind = true;
        }
        else
        {
            updateMotion(b, params);
            motionBehind = false;
        }
        updateTilt(params);
        if (!motionBehind)
            updateWeights();
        refreshTables(params, b, bps);

        const VoiceContext context = voiceContext();
        bool rendered = false;
        if (sounding)
        {
            rendered = renderVoices(voices.data(), kNumVoices, context, left, right, s, m, params);
            for (auto& f : fading)
                if (f.voice.active)
                {
                    renderFadingVoice(f, context, left, right, s, m, params);
                    rendered = true;
                }
        }
        voicesSounded |= rendered;

        if (rendered)
        {
            zeroNonFinite(left + s, m);
            zeroNonFinite(right + s, m);
        }
        if (rendered || !restBlocksAllowed)
            gate.process(left + s, right + s, m, b, bps, params.gate, params.gatePattern);
        else
            gate.processSilence(left + s, right + s, m, b, bps, params.gate, params.gatePattern);
        // Per sub-block, so all sound off clears it in time. Silence into a blocker whose state has
        // decayed to zero gives silence and leaves it at zero.
        if (!silent || !dcBlocker.atRest())
            dcBlocker.process(left + s, right + s, m);
    }
    return voicesSounded;
}

void FusionEngine::render(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                          const SynthParams& snapshot, const ClockInfo& clock)
{
    // Equal bytes are equal fields; the field by field look is for copies that differ in padding only.
    if (std::memcmp(&snapshot, &lastSnapshot, sizeof(SynthParams)) != 0 &&
        !sameSnapshot(snapshot, lastSnapshot))
    {
        lastSnapshot = snapshot;
        cleanedSnapshot = cleanSnapshot(snapshot);
    }
    const SynthParams& params = cleanedSnapshot;
    const juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);

    const double bpm = clock.bpm > 1.0 ? clock.bpm : 120.0;
    const double bps = bpm / 60.0 / sampleRate;
    const double beat0 = clock.playing ? clock.ppqPosition : freeBeat;

    bool voicesSounded = false;
    bool silent = false;
    restedBlock = restsThrough(midi);
    if (restedBlock)
        silent = restSubBlocks(left, right, numSamples, params, beat0, bps);
    else
        voicesSounded = renderSubBlocks(left, right, numSamples, midi, params, beat0, bps);
    freeBeat = beat0 + numSamples * bps;

    // The crusher keeps its hold phase running through silence, so a note after idle meets it as usual.
    if (silent)
        crusher.processSilence(left, right, numSamples, params.crush);
    else
        crusher.process(left, right, numSamples, params.crush);
    if (params.volume != lastVolume || params.type != lastGainType || params.style != lastGainStyle)
    {
        lastVolume = params.volume;
        lastGainType = params.type;
        lastGainStyle = params.style;
        lastGain = OutputStage::gainFor(params.volume, params.type, params.style);
    }
    const float gain = lastGain;
    runTailEffects(left, right, numSamples, params, bpm, voicesSounded, gain);
    output.setTarget(gain);
    // At rest the block is silent, and silence leaves the output stage silent unless its ramp moves.
    if (!tailsAsleep || output.remaining > 0)
        output.process(left, right, numSamples);
}

// The echo and reverb, until the engine is idle: no voice has sounded and the output before the level
// stage has stayed below the noise floor for the hold time, with nothing louder left in the echo lines
// (a repeat may still be travelling through a quiet gap). Then they rest until a voice sounds again;
// the reverb is cleared first, since with no wet level its inner tail could not be heard fading.
void FusionEngine::runTailEffects(float* left, float* right, int numSamples, const SynthParams& params,
                                  double bpm, bool voicesSounded, float outputGain)
{
    if (tailsAsleep)
    {
        if (!voicesSounded && idleAllowed)
            return;
        tailsAsleep = false;
        quietSamples = 0;
    }
    echo.process(left, right, numSamples, bpm, sampleRate, params.echo, params.space,
                 isPercussionType(params.type));
    space.process(left, right, numSamples, params.space);

    const float floor = kIdleFloor / std::max(1.0f, outputGain);
    if (voicesSounded || !idleAllowed || peakOf(left, numSamples) >= floor ||
        peakOf(right, numSamples) >= floor)
    {
        quietSamples = 0;
        return;
    }
    quietSamples += numSamples;
    if (quietSamples < static_cast<std::int64_t>(kIdleHoldSeconds * sampleRate))
        return;
    const auto lineLength = static_cast<int>(echo.lineL.size());
    if (peakOf(echo.lineL.data(), lineLength) >= floor || peakOf(echo.lineR.data(), lineLength) >= floor)
    {
        quietSamples = 0; // look again after another hold time
        return;
    }
    space.reverb.reset();
    tailsAsleep = true;
}
} // namespace hx
