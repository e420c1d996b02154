/*
 * Collects a processor's settings, samples and notes into render inputs, runs the core renderers
 * and writes the result as a WAV, and in the other direction cuts a loop file into parts for the
 * sample slots. Loop and one-shot export share one writing path, which reports failure as an empty
 * File. Slicing first works on the file alone; the processor is changed just when that succeeded.
 */
#include "ExportRender.h"

#include "AudioFileLoading.h"
#include "PluginProcessor.h"
#include "SampleAnalysis.h"

namespace hx
{
RenderInputs renderInputsFrom(const HalvexAudioProcessor& processor)
{
    RenderInputs in;
    in.params = SynthParams::fromState(processor.parameters);
    // The gate pattern is held outside the parameter tree, so it is filled in after fromState,
    // whose assignment replaces the whole struct.
    in.params.gatePattern = processor.getGatePattern();
    in.samples = processor.getSlots();
    in.sampleRate = processor.getSampleRate();
    in.bpm = processor.getEffectiveBpm();
    return in;
}

juce::AudioBuffer<float> renderLoopAudio(const HalvexAudioProcessor& processor)
{
    // Passed by reference: playingEvents sets it to the real loop length, so it must run before
    // renderLoop reads the value.
    double loopBeats = kPatternBeats;
    const auto events = processor.playingEvents(loopBeats);
    return renderLoop(renderInputsFrom(processor), events, loopBeats);
}

juce::AudioBuffer<float> renderOneShotAudio(const HalvexAudioProcessor& processor)
{
    return renderOneShot(renderInputsFrom(processor));
}

namespace
{
juce::File writeExport(const HalvexAudioProcessor& processor, const juce::AudioBuffer<float>& audio,
                       const juce::File& folder, const juce::String& suffix)
{
    if (audio.getNumSamples() == 0)
        return {};
    const auto target = freeExportFile(folder == juce::File() ? processor.getExportFolder() : folder,
                                       processor.exportBaseName() + suffix);
    if (target == juce::File())
        return {};
    // The buffer carries no sample rate, so it is derived again from the processor's inputs, as
    // for the render.
    return writeWav(audio, renderSampleRate(renderInputsFrom(processor)), target) ? target : juce::File();
}
} // namespace

juce::File renderLoopFile(HalvexAudioProcessor& processor, const juce::File& folder)
{
    return writeExport(processor, renderLoopAudio(processor), folder, " Loop.wav");
}

juce::File renderOneShotFile(HalvexAudioProcessor& processor, const juce::File& folder)
{
    return writeExport(processor, renderOneShotAudio(processor), folder, " OneShot.wav");
}

SliceFileResult sliceFile(const juce::File& loopFile)
{
    SliceFileResult result;
    const auto fileName = loopFile.getFileName();
    auto loaded = readMonoAudioFile(loopFile);
    if (!loaded.ok())
    {
        result.slice.outcome = SliceOutcome::Unreadable;
        result.message = sliceOutcomeMessage(result.slice.outcome, fileName);
        return result;
    }
    // Moved before slicing, so the slicer must read result.mono, not loaded.samples.
    result.mono = std::move(loaded.samples);
    result.sampleRate = loaded.sampleRate;
    result.slice = sliceLoop(result.mono.data(), static_cast<int>(result.mono.size()), result.sampleRate,
                             loopFile.getFileNameWithoutExtension());
    result.message = sliceOutcomeMessage(result.slice.outcome, fileName);
    return result;
}

SliceFileResult sliceLoopFile(HalvexAudioProcessor& processor, const juce::File& loopFile)
{
    auto result = sliceFile(loopFile);
    if (result.slice.outcome != SliceOutcome::Sliced)
        return result;

    // All four slots change together, so an empty part empties its slot.
    processor.installSlots(result.slice.parts);
    result.installed = true;
    return result;
}
} // namespace hx
