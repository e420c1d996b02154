#pragma once
// Small, deterministic audio files built in memory for the loader and command-line tests: sound files
// written by JUCE's own writers, a hand-assembled MPEG-1 Layer I stream, and helpers to damage them.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace nztest
{
using Bytes = std::vector<std::uint8_t>;

// Sum of sines (frequency, amplitude) over numSamples at sampleRate, the same on every channel.
juce::AudioBuffer<float> tone(int channels, int numSamples, double sampleRate,
                              std::initializer_list<std::pair<double, float>> partials);

// A file image in the given format: "wav", "aiff", "flac" or "ogg". bits: 16 or 24 (32 = float WAV).
// Ogg streams get the serial number 0x4e5a0001.
Bytes encode(const juce::String& format, const juce::AudioBuffer<float>& audio, double sampleRate,
             int bits = 16);

// Gives every page of an Ogg stream this serial number and a fresh checksum (the writer picks a random
// serial, which would make the file differ from run to run).
void setOggSerial(Bytes& ogg, std::uint32_t serial);

// MPEG-1 Layer I, 44.1 kHz mono, 128 kbit/s: `frames` frames (384 samples each) of a 220 Hz tone.
Bytes mpegLayer1(int frames);

// The canonical 44-byte-header PCM WAV, written by hand so that every header field can be set.
Bytes pcmWav(int channels, int sampleRate, int bits, const Bytes& data, int formatTag = 1);

void putLE16(Bytes& b, size_t at, std::uint16_t v);
void putLE32(Bytes& b, size_t at, std::uint32_t v);
void putBE16(Bytes& b, size_t at, std::uint16_t v);
void putBE32(Bytes& b, size_t at, std::uint32_t v);
void appendTag(Bytes& b, const char* fourCC);
void appendLE32(Bytes& b, std::uint32_t v);
void appendBE32(Bytes& b, std::uint32_t v);

// Position of the first occurrence of a 4-byte tag, or npos.
size_t find(const Bytes& b, const char* fourCC, size_t from = 0);

Bytes randomBytes(size_t n, std::int64_t seed);
Bytes truncated(const Bytes& b, size_t n);

// Writes bytes to a file in a fresh temporary folder that lives as long as the object.
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    juce::File write(const juce::String& name, const Bytes& bytes) const;
    juce::File folder;
};
} // namespace nztest
