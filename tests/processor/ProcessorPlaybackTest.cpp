// The processor playing the engine: a played note and the preview pattern reach the output as sound.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST(ProcessorPlayback, ProcessorPlaysANoteThroughTheEngine)
{
    HalvexAudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    // Forty blocks of 256 samples last about 0.21 s at 48 kHz, which gives the note's onset time
    // to show in the peak.
    for (int block = 0; block < 40; ++block)
    {
        // The processor also writes its own MIDI into this buffer, so it is emptied before each
        // block. The note-on goes in once and no note-off follows, so the note stays held for the
        // whole run.
        midi.clear();
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(110)), 0);
        buffer.clear();
        processor.processBlock(buffer, midi);
        loudest = std::max(loudest, buffer.getMagnitude(0, 256));
    }
    EXPECT_GT(loudest, 0.01f);
    processor.releaseResources();
}

TEST(ProcessorPlayback, ProcessorPlaysItsPreviewPatternAndStopsItsNotes)
{
    HalvexAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    double playing = 0.0;
    processor.setPreviewPlaying(true);
    for (int block = 0; block < 375; ++block) // four seconds: two bars at 120 bpm
    {
        midi.clear();
        buffer.clear();
        processor.processBlock(buffer, midi);
        playing = std::max(playing, static_cast<double>(buffer.getMagnitude(0, 512)));
    }
    EXPECT_GT(playing, 0.01);

    // Stopping releases every voice; the tails then die away.
    processor.setPreviewPlaying(false);
    float tail = 0.0f;
    for (int block = 0; block < 750; ++block)
    {
        midi.clear();
        buffer.clear();
        processor.processBlock(buffer, midi);
        // The 750 blocks last 8 s, and the last 100 of them, from about 6.9 s on, are measured.
        // Releases and effects have that long to fade before the peak must be under 1e-4.
        if (block >= 650)
            tail = std::max(tail, buffer.getMagnitude(0, 512));
    }
    EXPECT_LT(tail, 1e-4f);
}
