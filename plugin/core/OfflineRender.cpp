#include "OfflineRender.h"

#include "ClockInfo.h"
#include "EngineEffects.h"
#include "FusionEngine.h"
#include "PreviewSchedule.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

namespace hx
{
namespace
{
constexpr float kTailSilence = 0.0003f;
constexpr int kTailStep = 256;
constexpr double kFadeSeconds = 0.01;
constexpr float kOneShotDecayed = 1e-3f; // 60 dB under the one-shot's peak
constexpr double kOneShotQuietSeconds = 0.05;
constexpr float kLoopTailQuiet = 1e-4f; // a loop's tail ends 80 dB below the pass's peak
constexpr double kLoopTailMaxSeconds = 60.0;

// A private engine fed with the render's snapshot; the live engine is never touched.
struct OfflineEngine
{
    explicit OfflineEngine(const RenderInputs& in) : sampleRate(renderSampleRate(in)), bpm(renderBpm(in))
    {
        engine.prepare(sampleRate, kRenderChunk);
        engine.samples = in.samples;
        midi.ensureSize(4096);
    }

    double beatsPerSample() const { return bpm / 60.0 / sampleRate; }

    // Renders `length` samples, starting at sample `first` of the render, into the head of `chunk`.
    void renderChunk(const SynthParams& params, int first, int length)
    {
        ClockInfo clock;
        clock.bpm = bpm;
        clock.playing = true;
        clock.ppqPosition = first * beatsPerSample();
        juce::AudioBuffer<float> view(chunk.getArrayOfWritePointers(), 2, length);
        engine.render(view, midi, params, clock);
    }

    double sampleRate;
    double bpm;
    FusionEngine engine;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> chunk{2, kRenderChunk};
};

float tailPeak(const juce::AudioBuffer<float>& buffer, int start, int num)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax(peak, buffer.getMagnitude(ch, start, num));
    return peak;
}
} // namespace

double renderSampleRate(const RenderInputs& in)
{
    return in.sampleRate > 0.0 && std::isfinite(in.sampleRate) ? in.sampleRate : 44100.0;
}

double renderBpm(const RenderInputs& in)
{
    return in.bpm > 1.0 && std::isfinite(in.bpm) ? in.bpm : 120.0;
}

int loopLengthSamples(double loopBeats, double bpm, double sampleRate)
{
    const double bps = bpm / 60.0 / sampleRate;
    const double samples = std::round(loopBeats / bps);
    // Two passes must fit in one buffer index.
    if (!(samples >= 0.0) || samples > std::numeric_limits<int>::max() / 2)
        return 0;
    return static_cast<int>(samples);
}

namespace
{
// One pass of the pattern, scheduled by the plug-in's own preview scheduler.
PreviewBlock loopSchedule(const std::vector<NoteEvent>& events, double loopBeats, double bps)
{
    PreviewBlock block;
    block.events = events.data();
    block.count = static_cast<int>(events.size());
    block.loopBeats = loopBeats;
    block.beatsPerSample = bps;
    block.firstPass = 0;
    block.lastPass = 0;
    return block;
}

// The preview's MIDI for the next chunk, every note-off before the note-ons. The position is stepped
// chunk by chunk from beat 0 exactly as the plug-in steps its preview, so each note lands on the sample
// the plug-in plays it at (with blocks of kRenderChunk).
void scheduleLoopChunk(juce::MidiBuffer& midi, PreviewBlock& block, int length)
{
    midi.clear();
    block.numSamples = length;
    block.startBeat =
        schedulePreview(block, [&midi](const PreviewMessage& m) { midi.addEvent(toMidi(m), m.sample); });
}

// Adds `length` samples of the chunk onto the loop at sample `at`, folding what lies past its end back to
// its start (a tail longer than the loop wraps more than once).
void addFolded(juce::AudioBuffer<float>& loop, const juce::AudioBuffer<float>& chunk, int at, int length)
{
    const int g = loop.getNumSamples();
    int done = 0;
    while (done < length)
    {
        const int to = (at + done) % g;
        const int n = juce::jmin(length - done, g - to);
        for (int ch = 0; ch < 2; ++ch)
            loop.addFrom(ch, to, chunk, ch, done, n);
        done += n;
    }
}
} // namespace

juce::AudioBuffer<float> renderLoop(const RenderInputs& in, const std::vector<NoteEvent>& events,
                                    double loopBeats)
{
    auto owner = std::make_unique<OfflineEngine>(in); // large: kept off the stack
    auto& offline = *owner;
    const double bps = offline.beatsPerSample();
    const int g = loopBeats > 0.0 ? loopLengthSamples(loopBeats, offline.bpm, offline.sampleRate) : 0;
    juce::AudioBuffer<float> result(2, g);
    result.clear();
    if (g == 0)
        return result;
    offline.engine.setLoopBeats(loopBeats);

    // One pass from silence: its first sample is the first sub-block's, so a note on the first beat
    // starts exactly where the file does.
    auto schedule = loopSchedule(events, loopBeats, bps);
    float passPeak = 0.0f;
    for (int first = 0; first < g; first += kRenderChunk)
    {
        const int length = juce::jmin(kRenderChunk, g - first);
        scheduleLoopChunk(offline.midi, schedule, length);
        offline.renderChunk(in.params, first, length);
        for (int ch = 0; ch < 2; ++ch)
        {
            result.copyFrom(ch, first, offline.chunk, ch, 0, length);
            passPeak = juce::jmax(passPeak, offline.chunk.getMagnitude(ch, 0, length));
        }
    }

    // Its tail: the same voices, echo and reverb rendered on past the end and added onto the start, which
    // is what a player looping the file would hear from the pass before. It ends once every note is
    // released and it has stayed quiet longer than an echo repeat takes.
    double lastOff = 0.0;
    for (const auto& e : events)
        lastOff = juce::jmax(lastOff, e.start + e.length);
    const int lastOffSample = static_cast<int>(std::ceil(lastOff / bps));
    const float quiet = juce::jmax(passPeak * kLoopTailQuiet, 1e-7f);
    const int quietNeeded = PingPongEcho::delaySamples(offline.bpm, offline.sampleRate,
                                                       static_cast<int>(2.5 * offline.sampleRate)) +
                            static_cast<int>(0.1 * offline.sampleRate);
    const int cap = g + static_cast<int>(kLoopTailMaxSeconds * offline.sampleRate);
    const int fadeFrom = cap - static_cast<int>(kFadeSeconds * offline.sampleRate);
    int quietRun = 0;
    for (int first = g; first < cap && (first < lastOffSample || quietRun < quietNeeded);
         first += kRenderChunk)
    {
        const int length = juce::jmin(kRenderChunk, cap - first);
        scheduleLoopChunk(offline.midi, schedule, length);
        offline.renderChunk(in.params, first, length);
        const float peak =
            juce::jmax(offline.chunk.getMagnitude(0, 0, length), offline.chunk.getMagnitude(1, 0, length));
        quietRun = peak < quiet ? quietRun + length : 0;
        // A tail still sounding at the cap fades out rather than stopping.
        for (int j = juce::jmax(0, fadeFrom - first); j < length; ++j)
        {
            const float fade = static_cast<float>(cap - first - j) / static_cast<float>(cap - fadeFrom);
            for (int ch = 0; ch < 2; ++ch)
                offline.chunk.setSample(ch, j, offline.chunk.getSample(ch, j) * fade);
        }
        addFolded(result, offline.chunk, first - g, length);
    }

    normaliseTo(result, kExportPeak);
    return result;
}

int oneShotNote(int type, int key)
{
    const int k = key < 8 ? key : key - 12; // keeps the root near C
    switch (type)
    {
    case 0: // Bass
        return k + 36;
    case 1:  // Lead
    case 3:  // Bell
    case 4:  // Bleep
    case 10: // Hi-Hat
    case 11: // Closed Hat
    case 12: // Tops
        return k + 60;
    case 8: // Kick
        return ((key + 10) % 12 + 12) % 12 + 26;
    default:
        return k + 48;
    }
}

double oneShotHoldSeconds(int type)
{
    if (isPercussionType(type))
        return 0.05;
    switch (type)
    {
    case 2: // Pad
    case 6: // Texture
        return 2.5;
    case 3: // Bell
        return 0.4;
    case 4: // Bleep
        return 0.2;
    case 5: // Keys
    case 7: // Synth
        return 0.6;
    default: // Bass, Lead
        return 1.0;
    }
}

OneShotTiming oneShotTiming(const SynthParams& params, double sampleRate, double bpm)
{
    OneShotTiming t;
    t.noteOffSample = static_cast<int>(oneShotHoldSeconds(params.type) * sampleRate);
    t.maxSamples = juce::jmax(1, static_cast<int>(kOneShotMaxSeconds * sampleRate));
    // Quiet for 50 ms counts as decayed, unless an echo may still return: then a whole repeat longer.
    t.quietSamples = static_cast<int>(kOneShotQuietSeconds * sampleRate);
    if (PingPongEcho::wetLevel(params.echo, params.space, isPercussionType(params.type)) > 0.0f)
        t.quietSamples += PingPongEcho::delaySamples(bpm, sampleRate, static_cast<int>(2.5 * sampleRate));
    return t;
}

int oneShotSoundingNote(const SynthParams& params)
{
    const int note = oneShotNote(params.type, params.key);
    // Tonal voices play the octave parameter (which a style may set); drums ignore it.
    return juce::jlimit(0, 127, isPercussionType(params.type) ? note : note + 12 * params.octave);
}

juce::AudioBuffer<float> renderOneShot(const RenderInputs& in)
{
    auto owner = std::make_unique<OfflineEngine>(in);
    auto& offline = *owner;
    const auto timing = oneShotTiming(in.params, offline.sampleRate, offline.bpm);
    const int cap = timing.maxSamples;
    const int w = timing.noteOffSample;
    const int note = oneShotNote(in.params.type, in.params.key) & 0x7F;

    // Render until the sound has decayed (quiet, 60 dB under its peak, for quietSamples after the key is
    // released) or the cap: drums ignore the release and echoes outlast it, so no formula can tell.
    juce::AudioBuffer<float> result(2, cap);
    result.clear();
    int total = cap;
    float loudest = 0.0f;
    int quietRun = 0;
    for (int first = 0; first < cap; first += kRenderChunk)
    {
        const int length = juce::jmin(kRenderChunk, cap - first);
        auto& midi = offline.midi;
        midi.clear();
        if (first == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(kOneShotVelocity)), 0);
        if (w >= first && w < first + length)
            midi.addEvent(juce::MidiMessage::noteOff(1, note, static_cast<juce::uint8>(0)), w - first);

        offline.renderChunk(in.params, first, length);
        for (int ch = 0; ch < 2; ++ch)
            result.copyFrom(ch, first, offline.chunk, ch, 0, length);

        const float peak =
            juce::jmax(offline.chunk.getMagnitude(0, 0, length), offline.chunk.getMagnitude(1, 0, length));
        loudest = juce::jmax(loudest, peak);
        if (first + length <= w)
            continue;
        quietRun = peak < loudest * kOneShotDecayed ? quietRun + length : 0;
        if (quietRun >= timing.quietSamples)
        {
            total = first + length;
            break;
        }
    }

    // Trim the silent tail in steps, never into the held part of the note.
    int end = total;
    while (end - kTailStep > w && tailPeak(result, end - kTailStep, kTailStep) < kTailSilence)
        end -= kTailStep;
    const int kept = juce::jmax(1, juce::jmin(end, total));
    result.setSize(2, kept, true);

    // A short fade so a trimmed tail never ends in a click.
    const int fade = juce::jmin(kept, static_cast<int>(kFadeSeconds * offline.sampleRate));
    if (fade > 0)
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* data = result.getWritePointer(ch, kept - fade);
            for (int j = 0; j < fade; ++j)
                data[j] *= 1.0f - static_cast<float>(j) / static_cast<float>(fade);
        }

    normaliseTo(result, kExportPeak);
    return result;
}

void normaliseTo(juce::AudioBuffer<float>& buffer, float targetPeak)
{
    if (buffer.getNumChannels() == 0 || buffer.hasBeenCleared())
        return;
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer(ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            peak = juce::jmax(peak, std::abs(data[i]));
    }
    if (peak > 0.000001f && std::isfinite(peak))
        buffer.applyGain(targetPeak / peak);
}

bool writeWav(const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file)
{
    const int channels = buffer.getNumChannels();
    if (file == juce::File() || file.isDirectory() || channels <= 0 || !(sampleRate > 0.0))
        return false;
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory())
        return false;
    // An output stream appends to an existing file, so it goes first.
    if (file.exists() && !file.deleteFile())
        return false;

    auto stream = std::make_unique<juce::FileOutputStream>(file, 16384);
    if (stream->failedToOpen())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), sampleRate, juce::AudioChannelSet::canonicalChannelSet(channels), 24, {}, 0));
    if (writer == nullptr)
    {
        stream.reset();
        file.deleteFile();
        return false;
    }
    stream.release(); // the writer owns it now

    bool ok = writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    writer.reset(); // closes the file and finishes its header

    // A full disk shows only as a short file once the buffered writes are flushed.
    const auto dataBytes = static_cast<juce::int64>(buffer.getNumSamples()) * channels * 3;
    ok = ok && file.getSize() >= dataBytes;
    if (!ok)
        file.deleteFile();
    return ok;
}

juce::File freeExportFile(const juce::File& folder, const juce::String& fileName)
{
    const auto legal = juce::File::createLegalFileName(fileName).trim();
    if (folder == juce::File() || legal.isEmpty() || legal == "." || legal == "..")
        return {};
    const auto first = folder.getChildFile(legal);
    if (!first.exists())
        return first;

    const auto stem = first.getFileNameWithoutExtension();
    const auto extension = first.getFileExtension();
    for (int n = 2; n < 100000; ++n)
    {
        const auto candidate = folder.getChildFile(stem + " (" + juce::String(n) + ")" + extension);
        if (!candidate.exists())
            return candidate;
    }
    return {};
}
} // namespace hx
