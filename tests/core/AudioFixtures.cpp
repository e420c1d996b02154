/*
 * Builds audio file images as byte vectors in three ways: JUCE writers fed from a float buffer, an
 * MPEG stream written bit by bit, and a WAV header filled in field by field. encode sends Ogg
 * output through setOggSerial, which rewrites each whole page in place. The append helpers grow
 * the vector first and then call the put helpers, which write at a given offset without checking
 * bounds, so those bytes must already exist. TempFolder puts such images on disk and removes its
 * folder when it is destroyed.
 */
#include "AudioFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace nztest
{
juce::AudioBuffer<float> tone(int channels, int numSamples, double sampleRate,
                              std::initializer_list<std::pair<double, float>> partials)
{
    juce::AudioBuffer<float> b(channels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        double v = 0.0;
        // The phase comes from the sample index rather than a running sum, so rounding does not
        // build up. The sum is not clipped: partials of 0.8 and 0.7 can reach 1.5.
        for (const auto& [hz, amp] : partials)
            v += amp * std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate);
        for (int c = 0; c < channels; ++c)
            b.setSample(c, i, (float)v);
    }
    return b;
}

Bytes encode(const juce::String& format, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    std::unique_ptr<juce::AudioFormat> f;
    int quality = 0;
    if (format == "wav")
        f = std::make_unique<juce::WavAudioFormat>();
    else if (format == "aiff")
        f = std::make_unique<juce::AiffAudioFormat>();
    else if (format == "flac")
        f = std::make_unique<juce::FlacAudioFormat>();
    else if (format == "ogg")
    {
        f = std::make_unique<juce::OggVorbisAudioFormat>();
        quality = 5;
    }
    // An unknown format name gives empty Bytes, as does a writer that refuses the rate, channels
    // or bits below.
    if (f == nullptr)
        return {};

    juce::MemoryBlock block;
    {
        // The inner scope matters: destroying the writer finishes the file and deletes its stream,
        // which trims the block to the bytes written. Reading the block earlier could give an
        // incomplete image.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            f->createWriterFor(new juce::MemoryOutputStream(block, false), sampleRate,
                               (unsigned int)audio.getNumChannels(), bits, {}, quality));
        if (writer == nullptr)
            return {};
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    const auto* p = static_cast<const std::uint8_t*>(block.getData());
    Bytes bytes(p, p + block.getSize());
    if (format == "ogg")
        setOggSerial(bytes, 0x4e5a0001);
    return bytes;
}

// Walks from page to page and stops at the first spot without "OggS" or at a page cut short,
// leaving the bytes from there on unchanged.
void setOggSerial(Bytes& ogg, std::uint32_t serial)
{
    // CRC-32 table for Ogg, highest bit first and not reflected, built once on the first call.
    static const auto table = []
    {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    size_t pos = 0;
    while (pos + 27 <= ogg.size() && std::memcmp(ogg.data() + pos, "OggS", 4) == 0)
    {
        // Byte 26 counts the segments, and the table after the 27-byte header holds their lengths.
        // Two segments of 255 and 10 bytes make a page of 27 + 2 + 265 = 294 bytes.
        const size_t segments = ogg[pos + 26];
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments && pos + 27 + i < ogg.size(); ++i)
            size += ogg[pos + 27 + i];
        if (pos + size > ogg.size())
            break;
        // The serial goes in low byte first, so 0x4e5a0001 is stored as 01 00 5a 4e. The checksum
        // field must be zero before the sum below, because the sum covers the header too.
        for (int i = 0; i < 4; ++i)
        {
            ogg[pos + 14 + (size_t)i] = (std::uint8_t)(serial >> (8 * i));
            ogg[pos + 22 + (size_t)i] = 0;
        }
        std::uint32_t crc = 0;
        for (size_t i = 0; i < size; ++i)
            crc = (crc << 8) ^ table[((crc >> 24) ^ ogg[pos + i]) & 0xff];
        for (int i = 0; i < 4; ++i)
            ogg[pos + 22 + (size_t)i] = (std::uint8_t)(crc >> (8 * i));
        pos += size;
    }
}

namespace
{
// Writes the highest bit first and only ever sets bits, so the target bytes must exist and start
// as zero. put(0x4, 4) at bit 16 turns byte 2 into 0x40.
struct BitWriter
{
    Bytes& out;
    size_t bitPos;

    void put(std::uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
        {
            if ((value >> i) & 1u)
                out[bitPos / 8] |= (std::uint8_t)(0x80u >> (bitPos % 8));
            ++bitPos;
        }
    }
};
} // namespace

// Each frame uses 32 header bits, 128 allocation bits, 6 for the scale factor and 96 for samples:
// 262 of its 1088 bits. The rest stays zero from the initial fill.
Bytes mpegLayer1(int frames)
{
    constexpr size_t kFrameBytes = 136; // (12 * 128000 / 44100) slots of 4 bytes, no padding
    Bytes out(kFrameBytes * (size_t)frames, 0);
    for (int f = 0; f < frames; ++f)
    {
        BitWriter w{out, kFrameBytes * (size_t)f * 8};
        w.put(0xffff, 16); // sync, MPEG-1, Layer I, no CRC
        w.put(0x4, 4);     // 128 kbit/s
        w.put(0, 2);       // 44.1 kHz
        w.put(0, 2);       // no padding, private bit
        w.put(3, 2);       // mono
        w.put(0, 6);       // mode extension, copyright, original, emphasis
        for (int sb = 0; sb < 32; ++sb)
            w.put(sb == 0 ? 7u : 0u, 4); // 8 bits per sample in subband 0 only
        // Only a subband with a nonzero allocation has a scale factor, so just one follows.
        w.put(6, 6);                     // scale factor 0.5
        // Subband 0 runs at 1/32 of the sample rate and carries everything below 689 Hz, so a sine in
        // its samples comes out as a low sine.
        for (int s = 0; s < 12; ++s)
        {
            // f * 12 + s keeps counting across frames, so the sine has no jump at a frame
            // boundary.
            const double t = (f * 12 + s) * 32.0 / 44100.0;
            const auto v =
                (int)std::lround(0.9 * 127.0 * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * t));
            w.put(((std::uint32_t)v & 0xffu) ^ 0x80u, 8);
        }
    }
    return out;
}

void putLE16(Bytes& b, size_t at, std::uint16_t v)
{
    b[at] = (std::uint8_t)v;
    b[at + 1] = (std::uint8_t)(v >> 8);
}
void putLE32(Bytes& b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t)i] = (std::uint8_t)(v >> (8 * i));
}
void putBE16(Bytes& b, size_t at, std::uint16_t v)
{
    b[at] = (std::uint8_t)(v >> 8);
    b[at + 1] = (std::uint8_t)v;
}
void putBE32(Bytes& b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t)i] = (std::uint8_t)(v >> (24 - 8 * i));
}
void appendTag(Bytes& b, const char* fourCC)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((std::uint8_t)fourCC[i]);
}
void appendLE32(Bytes& b, std::uint32_t v)
{
    b.resize(b.size() + 4);
    putLE32(b, b.size() - 4, v);
}
void appendBE32(Bytes& b, std::uint32_t v)
{
    b.resize(b.size() + 4);
    putBE32(b, b.size() - 4, v);
}

Bytes pcmWav(int channels, int sampleRate, int bits, const Bytes& data, int formatTag)
{
    Bytes b;
    appendTag(b, "RIFF");
    // 36 is 4 for "WAVE", 24 for the whole fmt chunk and 8 for the data chunk's header.
    appendLE32(b, (std::uint32_t)(36 + data.size()));
    appendTag(b, "WAVE");
    appendTag(b, "fmt ");
    appendLE32(b, 16);
    b.resize(b.size() + 16);
    putLE16(b, 20, (std::uint16_t)formatTag);
    putLE16(b, 22, (std::uint16_t)channels);
    putLE32(b, 24, (std::uint32_t)sampleRate);
    // Widened to 64 bits because 192000 Hz * 512 channels * 32 bits already exceeds an int.
    putLE32(b, 28, (std::uint32_t)((std::int64_t)sampleRate * channels * bits / 8));
    putLE16(b, 32, (std::uint16_t)(channels * bits / 8));
    putLE16(b, 34, (std::uint16_t)bits);
    appendTag(b, "data");
    appendLE32(b, (std::uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Tries every byte offset, not just chunk starts, so sample data that happens to spell the tag
// matches too.
size_t find(const Bytes& b, const char* fourCC, size_t from)
{
    for (size_t i = from; i + 4 <= b.size(); ++i)
        if (std::memcmp(b.data() + i, fourCC, 4) == 0)
            return i;
    return std::string::npos;
}

Bytes randomBytes(size_t n, std::int64_t seed)
{
    juce::Random r(seed);
    Bytes b(n);
    for (auto& v : b)
        v = (std::uint8_t)r.nextInt(256);
    return b;
}

// An n beyond the end gives a full copy.
Bytes truncated(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + (std::ptrdiff_t)std::min(n, b.size()));
}

// A unique name: tests run as parallel processes, and a "next free" name can be taken by two at once.
TempFolder::TempFolder()
    : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getChildFile("nimbel-audio-fixtures-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

// Replaces a file of the same name. JUCE deletes the file when given zero bytes, so with empty
// input the returned path does not exist.
juce::File TempFolder::write(const juce::String& name, const Bytes& bytes) const
{
    const auto f = folder.getChildFile(name);
    f.replaceWithData(bytes.data(), bytes.size());
    return f;
}
} // namespace nztest
