/*
 * Feeds well-formed, damaged and random audio files to the sample loader and pins down how each
 * one ends. Most tests build the bytes of a file in memory, patch, cut or scramble them, and pass
 * them as a Fixture to check, which writes them to a temporary folder, loads them and compares the
 * outcome. Whatever a fixture expects, check also holds the result to general rules, so even
 * loosely specified cases test something. Noise comes from fixed seeds, which makes a failing case
 * repeatable.
 */
#include "AudioFileLoading.h"

#include "core/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace nztest;

namespace
{
// A whole number, so the casts to int for the WAV header lose nothing.
constexpr double kRate = 22050.0;

// 5512 samples at 22050 Hz are about a quarter of a second, some 55 periods of 220 Hz.
juce::AudioBuffer<float> testTone(int channels = 1)
{
    return tone(channels, 5512, kRate, {{220.0, 0.5f}});
}

// The expected ending of a load. Use clean only where the damage leaves the ending open, as it
// adds nothing to the rules check applies to each fixture.
enum class Expect
{
    readError, // "Couldn't read " + name
    silent,    // name + " is silent or too short"
    pitched,   // a pitched sample at the given frequency
    sound,     // any analysed sample
    clean      // a sample or one of the two errors: never a crash, a hang or garbage
};

struct Fixture
{
    // Not owned, so the characters must live until check returns. It also becomes the file name,
    // and through that part of the expected error text.
    const char* name;
    Bytes bytes;
    Expect expect;
    // Read only for Expect::pitched.
    double hz = 0.0;
};

// First tests what must hold for any input, then the ending the fixture asks for. A failed ASSERT
// leaves only this function, so a table of cases carries on with its next entry.
void check(const TempFolder& dir, const Fixture& f)
{
    SCOPED_TRACE(f.name);
    const auto file = dir.write(f.name, f.bytes);
    const auto result = hx::loadSampleFile(file);
    // Errors name the file with its extension, while the sample's own name drops it.
    const auto readError = "Couldn't read " + file.getFileName();
    const auto silent = file.getFileName() + " is silent or too short";

    if (result.sample != nullptr)
    {
        const auto& s = *result.sample;
        EXPECT_TRUE(result.error.isEmpty());
        EXPECT_EQ(s.name, file.getFileNameWithoutExtension());
        EXPECT_GE(s.sampleRate, 1000.0);
        // The loader keeps at most 20 seconds, which is 441000 samples at 22050 Hz.
        EXPECT_LE((double)s.audio.size(), 20.0 * s.sampleRate);
        // ASSERT rather than EXPECT, so that one bad buffer reports a single failure instead of
        // thousands.
        for (const float v : s.audio)
            ASSERT_TRUE(std::isfinite(v));
        for (const float v : s.harmonicRe)
            ASSERT_TRUE(std::isfinite(v));
        for (const float v : s.harmonicLogMag)
            ASSERT_TRUE(std::isfinite(v));
    }
    else
    {
        EXPECT_TRUE(result.error == readError || result.error == silent) << result.error;
    }

    switch (f.expect)
    {
    case Expect::readError:
        EXPECT_EQ(result.error, readError);
        break;
    case Expect::silent:
        EXPECT_EQ(result.error, silent);
        break;
    case Expect::pitched:
        // Must stop here on null, because the lines below read the sample.
        ASSERT_NE(result.sample, nullptr) << result.error;
        EXPECT_TRUE(result.sample->pitched);
        // One percent of 220 Hz is 2.2 Hz, tight enough that an octave error fails.
        EXPECT_NEAR(result.sample->rootHz, f.hz, f.hz * 0.01);
        break;
    case Expect::sound:
        EXPECT_NE(result.sample, nullptr) << result.error;
        break;
    case Expect::clean:
        break;
    }
}

// Interleaves the channels frame by frame as little-endian 16-bit samples. A sample of 0.5 becomes
// 16383.5, rounds to 16384 and is stored as 00 40. Samples must stay within -1 to 1, or the cast
// to 16 bits no longer holds them.
Bytes pcm16(const juce::AudioBuffer<float>& audio)
{
    Bytes data;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto v = (std::int16_t)std::lround(audio.getSample(c, i) * 32767.0f);
            data.push_back((std::uint8_t)(v & 0xff));
            data.push_back((std::uint8_t)((v >> 8) & 0xff));
        }
    return data;
}

// Appends a chunk whose header claims claimedSize while only realSize zero bytes follow.
Bytes withChunk(Bytes b, const char* type, std::uint32_t claimedSize, size_t realSize)
{
    appendTag(b, type);
    appendLE32(b, claimedSize);
    b.resize(b.size() + realSize, 0);
    // The outer RIFF size is made true again, so that the chunk's own claim is the only lie in the
    // file.
    putLE32(b, 4, (std::uint32_t)(b.size() - 8));
    return b;
}

// The bytes with a range overwritten by noise.
Bytes scrambled(Bytes b, size_t from, size_t to, std::int64_t seed)
{
    // The range is half open and must lie within b. The size stays the same, so the headers before
    // it still describe the right length.
    const auto noise = randomBytes(to - from, seed);
    std::copy(noise.begin(), noise.end(), b.begin() + (std::ptrdiff_t)from);
    return b;
}
} // namespace

TEST(AudioFileLoading, ReadsEveryFormatAndAnalysesIt)
{
    const TempFolder dir;
    const auto audio = testTone(2);
    // The root must come out the same whatever the container, the bit depth or the loss in
    // compression.
    check(dir, {"tone.wav", encode("wav", audio, kRate, 16), Expect::pitched, 220.0});
    check(dir, {"tone24.wav", encode("wav", audio, kRate, 24), Expect::pitched, 220.0});
    check(dir, {"tone.aiff", encode("aiff", audio, kRate, 16), Expect::pitched, 220.0});
    check(dir, {"tone.flac", encode("flac", audio, kRate, 16), Expect::pitched, 220.0});
    check(dir, {"tone.ogg", encode("ogg", audio, kRate, 16), Expect::pitched, 220.0});
    check(dir, {"tone.mp3", mpegLayer1(40), Expect::pitched, 220.0});
    // Content decides, not the extension.
    check(dir, {"really-flac.wav", encode("flac", audio, kRate, 16), Expect::pitched, 220.0});
}

TEST(AudioFileLoading, AveragesChannelsAndStopsAfterTwentySeconds)
{
    const TempFolder dir;
    constexpr int rate = 4000;
    Bytes data;
    // Five seconds more than the loader keeps, so the cut at 20 seconds shows in the sample count.
    const int frames = 25 * rate;
    for (int i = 0; i < frames; ++i)
    {
        // 8-bit WAV samples are unsigned with silence at 128, so the ramp runs from 103 to 152.
        data.push_back((std::uint8_t)(128 + (i % 50) - 25));            // left: a ramp
        data.push_back((std::uint8_t)(128 + ((i / 7) % 2 ? 40 : -40))); // right: a square
    }
    const auto file = dir.write("long.wav", pcmWav(2, rate, 8, data));
    const auto mono = hx::readMonoAudioFile(file);
    ASSERT_TRUE(mono.ok()) << mono.error;
    EXPECT_EQ(mono.sampleRate, rate);
    // 20 * 4000 = 80000 of the 100000 frames.
    ASSERT_EQ(mono.samples.size(), (size_t)(20 * rate));
    // 13 shares no factor with the periods 50 and 14 of the two waves, so the steps still visit
    // every combination of their phases.
    for (int i = 0; i < 20 * rate; i += 13)
    {
        // At i = 13 the ramp is -12/128 and the square 40/128, so the mean must be 14/128.
        const float left = (float)((i % 50) - 25) / 128.0f, right = ((i / 7) % 2 ? 40.0f : -40.0f) / 128.0f;
        ASSERT_FLOAT_EQ(mono.samples[(size_t)i], left / 2.0f + right / 2.0f) << i;
    }

    // Opposite channels cancel to silence.
    auto opposite = testTone(2);
    // Rounding in pcm16 is symmetric about zero, so the negated channel cancels to the last bit.
    opposite.applyGain(1, 0, opposite.getNumSamples(), -1.0f);
    check(dir, {"cancel.wav", pcmWav(2, (int)kRate, 16, pcm16(opposite)), Expect::silent});
    check(dir, {"silent.wav", pcmWav(1, 44100, 16, Bytes(8000, 0)), Expect::silent});
    // A valid header with no samples counts as silent, not as unreadable.
    check(dir, {"empty-data.wav", pcmWav(1, 44100, 16, {}), Expect::silent});

    const auto missing = dir.folder.getChildFile("missing.wav");
    EXPECT_EQ(hx::loadSampleFile(missing).error, "Couldn't read missing.wav");
    // A folder in place of a file gives the ordinary read error, with the folder's name in it.
    EXPECT_EQ(hx::readMonoAudioFile(dir.folder).error, "Couldn't read " + dir.folder.getFileName());
}

TEST(AudioFileLoading, DamagedWavFilesEndCleanly)
{
    const TempFolder dir;
    const auto data = pcm16(testTone(1));
    // The patches below rely on the plain 44-byte header: the RIFF header takes bytes 0 to 11, the
    // format chunk 12 to 35 and the data chunk starts at 36, its samples at 44.
    const auto good = pcmWav(1, (int)kRate, 16, data);

    // Changes one little-endian header field of a fresh copy, so cases do not affect each other.
    // Any width other than 2 writes four bytes.
    auto patched = [&good](size_t at, std::uint32_t value, int bytes)
    {
        auto b = good;
        if (bytes == 2)
            putLE16(b, at, (std::uint16_t)value);
        else
            putLE32(b, at, value);
        return b;
    };

    // 32-bit float data with NaN and infinities in it.
    auto floats = testTone(1);
    // The odd step makes the index alternate between even and odd: infinity at 100, NaN at 201,
    // infinity at 302. The loader must still deliver finite samples and the right pitch.
    for (int i = 100; i < floats.getNumSamples(); i += 101)
        floats.setSample(
            0, i, i % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());
    const auto floatWav = encode("wav", floats, kRate, 32);
    // Without a float file the bad values could not have reached the loader, and the case would
    // prove nothing. The 8 skips the chunk's tag and size.
    ASSERT_EQ(floatWav[find(floatWav, "fmt ") + 8], 3); // float format tag

    // Marks the format as extensible while the chunk keeps its plain 16 bytes, too few for the
    // fields that tag calls for.
    auto extensible = good;
    putLE16(extensible, 20, 0xfffe);

    auto adtl = good; // a LIST that fits, holding a sub-chunk that claims more than the LIST
    appendTag(adtl, "LIST");
    // 16 covers the four fields that follow: "adtl", "labl", the false size and one identifier,
    // four bytes each.
    appendLE32(adtl, 16);
    appendTag(adtl, "adtl");
    appendTag(adtl, "labl");
    appendLE32(adtl, 0x7ffffff0);
    appendLE32(adtl, 1);
    putLE32(adtl, 4, (std::uint32_t)(adtl.size() - 8));

    auto dataFirst = good; // the data chunk before the format chunk
    {
        // Keeps the 12-byte RIFF header and swaps the two chunks behind it. The total length is
        // unchanged, so the RIFF size stays true.
        Bytes b(good.begin(), good.begin() + 12);
        b.insert(b.end(), good.begin() + 36, good.end());
        b.insert(b.end(), good.begin() + 12, good.begin() + 36);
        dataFirst = b;
    }

    // A false size does not always cost the sound: an overlong data, RIFF or unknown chunk still
    // plays, while the chunks listed here by a known type are refused. The header cut at 30 falls
    // inside the format chunk, and data-cut leaves an odd byte count, so the last sample is only
    // half there. For random-data only the samples are noise, so whether it counts as a sound is
    // left open.
    const Fixture cases[] = {
        {"float-nan.wav", floatWav, Expect::pitched, 220.0},
        {"header-cut.wav", truncated(good, 30), Expect::readError},
        {"data-cut.wav", truncated(good, good.size() / 2 + 1), Expect::pitched, 220.0},
        {"channels-65535.wav", patched(22, 65535, 2), Expect::readError},
        {"channels-0.wav", patched(22, 0, 2), Expect::readError},
        {"rate-0.wav", patched(24, 0, 4), Expect::readError},
        {"rate-huge.wav", patched(24, 0x7fffffff, 4), Expect::readError},
        {"rate-negative.wav", patched(24, 0xffff0000u, 4), Expect::readError},
        {"bits-0.wav", patched(34, 0, 2), Expect::readError},
        {"bits-12.wav", patched(34, 12, 2), Expect::readError},
        {"bits-4096.wav", patched(34, 4096, 2), Expect::readError},
        {"format-mp3.wav", patched(20, 0x55, 2), Expect::readError},
        {"format-ogg.wav", patched(20, 0x674f, 2), Expect::readError},
        {"extensible-short.wav", extensible, Expect::readError},
        {"data-size-huge.wav", patched(40, 0xfffffff0u, 4), Expect::pitched, 220.0},
        {"riff-size-huge.wav", patched(4, 0xfffffff0u, 4), Expect::pitched, 220.0},
        {"riff-size-small.wav", patched(4, 4, 4), Expect::readError},
        {"fmt-size-huge.wav", patched(16, 0x7ffffff0u, 4), Expect::readError},
        {"list-huge.wav", withChunk(good, "LIST", 0x7ffffff0u, 4), Expect::readError},
        {"bext-huge.wav", withChunk(good, "bext", 0xfffffff0u, 16), Expect::readError},
        {"smpl-huge.wav", withChunk(good, "smpl", 0x40000000u, 16), Expect::readError},
        {"cue-huge.wav", withChunk(good, "cue ", 0x10000000u, 16), Expect::readError},
        {"ixml-huge.wav", withChunk(good, "iXML", 0x7fffffffu, 16), Expect::readError},
        {"unknown-huge.wav", withChunk(good, "zzzz", 0x7ffffff0u, 16), Expect::pitched, 220.0},
        {"list-adtl-lies.wav", adtl, Expect::pitched, 220.0},
        {"data-first.wav", dataFirst, Expect::silent},
        {"random-body.wav", scrambled(good, 12, good.size(), 11), Expect::readError},
        {"random-data.wav", scrambled(good, 44, good.size(), 12), Expect::clean},
    };
    for (const auto& c : cases)
        check(dir, c);
}

TEST(AudioFileLoading, DamagedAiffFilesEndCleanly)
{
    const TempFolder dir;
    const auto good = encode("aiff", testTone(1), kRate, 16);
    // The chunks are searched for because the encoder decides where they go. The offsets used
    // below are relative to these positions.
    const auto comm = find(good, "COMM"), ssnd = find(good, "SSND");
    // Must stop the test here, as offsets built on npos would write outside the bytes.
    ASSERT_NE(comm, std::string::npos);
    ASSERT_NE(ssnd, std::string::npos);

    // AIFF stores its numbers big-endian, unlike the WAV patches.
    auto patched = [&good](size_t at, std::uint32_t value, int bytes)
    {
        auto b = good;
        if (bytes == 2)
            putBE16(b, at, (std::uint16_t)value);
        else
            putBE32(b, at, value);
        return b;
    };
    // Hides the function of the same name, which writes little-endian sizes. Each of these chunks
    // has 16 real bytes, and the outer size is corrected to match.
    auto withChunk = [&good](const char* type, std::uint32_t claimed)
    {
        auto b = good;
        appendTag(b, type);
        appendBE32(b, claimed);
        b.resize(b.size() + 16, 0);
        putBE32(b, 4, (std::uint32_t)(b.size() - 8));
        return b;
    };
    auto ssndFirst = good;
    if (ssnd > comm)
    {
        // Move the sound data ahead of the common chunk.
        Bytes b(good.begin(), good.begin() + 12);
        // Everything from the sound chunk on goes right behind the 12-byte header, and the chunks
        // that stood before it follow. Unlike the WAV file with its chunks swapped, this one must
        // be a read error.
        b.insert(b.end(), good.begin() + (std::ptrdiff_t)ssnd, good.end());
        b.insert(b.end(), good.begin() + 12, good.begin() + (std::ptrdiff_t)ssnd);
        ssndFirst = b;
    }

    // The rate is an 80-bit float, and its cases replace only sign and exponent. 22050 has
    // exponent 0x400d, so 0x401c multiplies it by 2^15 to 722534400 Hz and 0x4000 divides it by
    // 2^13 to about 2.7 Hz. A frame count or sound size beyond the file still plays what is there,
    // but a sound offset beyond it is refused.
    const Fixture cases[] = {
        {"cut.aiff", truncated(good, good.size() / 2), Expect::pitched, 220.0},
        {"header-cut.aiff", truncated(good, comm + 12), Expect::readError},
        {"channels-65535.aiff", patched(comm + 8, 65535, 2), Expect::readError},
        {"channels-0.aiff", patched(comm + 8, 0, 2), Expect::readError},
        {"bits-0.aiff", patched(comm + 14, 0, 2), Expect::readError},
        {"bits-4.aiff", patched(comm + 14, 4, 2), Expect::readError},
        {"rate-huge.aiff", patched(comm + 16, 0x401c, 2), Expect::readError},
        {"rate-tiny.aiff", patched(comm + 16, 0x4000, 2), Expect::readError},
        {"frames-negative.aiff", patched(comm + 10, 0x80000000u, 4), Expect::readError},
        {"frames-huge.aiff", patched(comm + 10, 0x7fffffffu, 4), Expect::pitched, 220.0},
        {"comm-size-huge.aiff", patched(comm + 4, 0x7ffffff0u, 4), Expect::readError},
        {"ssnd-offset-huge.aiff", patched(ssnd + 8, 0x7ffffff0u, 4), Expect::readError},
        {"ssnd-size-huge.aiff", patched(ssnd + 4, 0x7ffffff0u, 4), Expect::pitched, 220.0},
        {"ssnd-first.aiff", ssndFirst, Expect::readError},
        {"mark-huge.aiff", withChunk("MARK", 0x7ffffff0u), Expect::readError},
        {"inst-huge.aiff", withChunk("INST", 0xfffffff0u), Expect::readError},
        {"cate-huge.aiff", withChunk("cate", 0x7ffffff0u), Expect::readError},
        {"random-body.aiff", scrambled(good, 12, good.size(), 21), Expect::readError},
        {"random-data.aiff", scrambled(good, ssnd + 16, good.size(), 22), Expect::clean},
    };
    for (const auto& c : cases)
        check(dir, c);
}

TEST(AudioFileLoading, DamagedFlacFilesEndCleanly)
{
    const TempFolder dir;
    // Long enough for several frames, so that a cut keeps some of them whole.
    const auto good = encode("flac", tone(1, 11025, kRate, {{220.0, 0.5f}}), kRate, 16);
    // The fixed offsets below count from this marker: the first block's header is at 4, its 34
    // bytes of stream info start at 8, and the next block or frame is at 42.
    ASSERT_EQ(find(good, "fLaC"), 0u);

    auto patched = [&good](size_t at, std::initializer_list<std::uint8_t> bytes)
    {
        auto b = good;
        for (const auto v : bytes)
            b[at++] = v;
        return b;
    };
    auto hugePicture = good; // a picture block claiming far more than the file holds
    {
        // The top bit of a block header marks the last metadata block. It moves from the stream
        // info to the new block, since a reader would otherwise stop before reaching the picture.
        const std::uint8_t last = hugePicture[4] & 0x80;
        hugePicture[4] &= 0x7f;
        // Type 6 is a picture, and the three length bytes claim 0xfffff0, nearly 16 MB.
        const std::uint8_t header[4] = {(std::uint8_t)(last | 6), 0xff, 0xff, 0xf0};
        hugePicture.insert(hugePicture.begin() + 42, header, header + 4);
    }
    // A 10-byte tag header announcing 20 more bytes, so the stream proper starts at 30.
    auto id3 = Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    id3.resize(30, 0);
    id3.insert(id3.end(), good.begin(), good.end());

    // The sample rate fills 20 bits, bytes 18 and 19 and the upper half of 20, so rate-0 keeps the
    // lower half, which belongs to other fields. Noise from 42 on leaves the stream info true and
    // the ending open, while noise from 4 on leaves nothing but the marker and must be refused.
    const Fixture cases[] = {
        {"cut.flac", truncated(good, good.size() * 3 / 4), Expect::pitched, 220.0},
        {"header-cut.flac", truncated(good, 20), Expect::readError},
        {"rate-0.flac", patched(18, {0, 0, (std::uint8_t)(good[20] & 0x0f)}), Expect::readError},
        {"max-block-0.flac", patched(10, {0, 0}), Expect::readError},
        {"streaminfo-huge.flac", patched(5, {0xff, 0xff, 0xff}), Expect::readError},
        {"picture-huge.flac", hugePicture, Expect::readError},
        {"block-type-127.flac", patched(4, {(std::uint8_t)(good[4] & 0x80 ? 0xff : 0x7f)}),
         Expect::readError},
        {"id3-tagged.flac", id3, Expect::pitched, 220.0},
        {"random-frames.flac", scrambled(good, 42, good.size(), 31), Expect::clean},
        {"random-middle.flac", scrambled(good, good.size() / 3, good.size() / 2, 32), Expect::clean},
        {"random-body.flac", scrambled(good, 4, good.size(), 33), Expect::readError},
    };
    for (const auto& c : cases)
        check(dir, c);
}

TEST(AudioFileLoading, DamagedOggFilesEndCleanly)
{
    const TempFolder dir;
    const auto good = encode("ogg", testTone(2), kRate, 16);
    ASSERT_EQ(find(good, "OggS"), 0u);
    // A page header of 27 bytes and a one-entry segment table put the first packet at 28. Its
    // channel count is then at 39 and its rate at 40 to 43, which the patches below rely on.
    ASSERT_EQ(good[28], 1); // the identification packet opens the first page
    ASSERT_EQ(good[39], 2);

    auto withIdHeader = [&good](size_t at, std::initializer_list<std::uint8_t> bytes)
    {
        auto b = good;
        for (const auto v : bytes)
            b[at++] = v;
        setOggSerial(b, 0x4e5a0001); // a valid checksum, so only the header check can refuse it
        return b;
    };
    // A second stream chained on with one channel fewer.
    auto chained = good;
    {
        // Streams chained in one Ogg file need serial numbers of their own, so the appended one
        // gets a new one.
        auto mono = encode("ogg", testTone(1), kRate, 16);
        setOggSerial(mono, 0x4e5a0002);
        chained.insert(chained.end(), mono.begin(), mono.end());
    }
    auto sameChain = good;
    {
        auto more = encode("ogg", testTone(2), kRate, 16);
        setOggSerial(more, 0x4e5a0003);
        sameChain.insert(sameChain.end(), more.begin(), more.end());
    }

    // A change of channel count refuses the whole file although its first stream is sound, while a
    // chain of equal streams plays. The header cut at 40 ends right behind the channel count,
    // before the rate.
    const Fixture cases[] = {
        {"cut.ogg", truncated(good, good.size() * 2 / 3), Expect::clean},
        {"header-cut.ogg", truncated(good, 40), Expect::readError},
        {"channels-0.ogg", withIdHeader(39, {0}), Expect::readError},
        {"channels-200.ogg", withIdHeader(39, {200}), Expect::readError},
        {"rate-0.ogg", withIdHeader(40, {0, 0, 0, 0}), Expect::readError},
        {"rate-huge.ogg", withIdHeader(40, {0xff, 0xff, 0xff, 0x7f}), Expect::readError},
        {"chained-channel-change.ogg", chained, Expect::readError},
        {"chained.ogg", sameChain, Expect::pitched, 220.0},
        {"random-middle.ogg", scrambled(good, good.size() / 3, good.size() / 2, 41), Expect::clean},
        {"random-body.ogg", scrambled(good, 4, good.size(), 42), Expect::readError},
    };
    for (const auto& c : cases)
        check(dir, c);
}

TEST(AudioFileLoading, DamagedMp3FilesEndCleanly)
{
    const TempFolder dir;
    const auto good = mpegLayer1(40);

    // The tag announces 100 bytes after its 10-byte header, so the audio starts at 110.
    auto tagged = Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100};
    tagged.resize(110, 0);
    tagged.insert(tagged.end(), good.begin(), good.end());
    auto lyingTag = tagged;
    // Each size byte carries seven bits, so four times 0x7f claims 268435455 bytes, far beyond the
    // end of the file.
    lyingTag[6] = lyingTag[7] = lyingTag[8] = lyingTag[9] = 0x7f;

    auto freeFormat = good;
    // Frames are 136 bytes long. The upper half of a header's third byte is the bit rate index,
    // and zero there means free format.
    for (size_t at = 0; at < freeFormat.size(); at += 136)
        freeFormat[at + 2] &= 0x0f;

    auto noisyFrames = good; // headers intact, every frame body noise
    // Skips the 4 header bytes of each frame. The frame's offset serves as seed, so each body gets
    // its own noise.
    for (size_t at = 0; at < noisyFrames.size(); at += 136)
        noisyFrames = scrambled(noisyFrames, at + 4, at + 136, (std::int64_t)at);

    // The size is a whole number of frames, so half of it plus 50 always lands inside a frame: the
    // broken last one must not spoil those before it.
    const Fixture cases[] = {
        {"cut.mp3", truncated(good, good.size() / 2 + 50), Expect::pitched, 220.0},
        {"one-frame.mp3", truncated(good, 136), Expect::clean},
        {"tagged.mp3", tagged, Expect::pitched, 220.0},
        {"tag-lies.mp3", lyingTag, Expect::readError},
        {"free-format.mp3", freeFormat, Expect::readError},
        {"noisy-frames.mp3", noisyFrames, Expect::clean},
        {"random.mp3", randomBytes(4096, 51), Expect::readError},
    };
    for (const auto& c : cases)
        check(dir, c);
}

TEST(AudioFileLoading, BytesInMemoryReadAsTheSameBytesInAFile)
{
    const TempFolder dir;
    const auto audio = testTone(2);
    const auto wav = encode("wav", audio, kRate, 16);
    const Fixture cases[] = {
        {"tone.wav", wav, Expect::sound},
        {"tone.aiff", encode("aiff", audio, kRate, 24), Expect::sound},
        {"tone.flac", encode("flac", audio, kRate, 16), Expect::sound},
        {"tone.ogg", encode("ogg", audio, kRate, 16), Expect::sound},
        {"tone.mp3", mpegLayer1(12), Expect::sound},
        {"cut.wav", truncated(wav, wav.size() / 3), Expect::sound},
        {"noise.wav", randomBytes(4096, 63), Expect::readError},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto fromFile = hx::readMonoAudioFile(dir.write(c.name, c.bytes));
        // The stream refers to the bytes without copying them, which works because the fixture
        // outlives the call. The name is passed along so that the error texts can be equal too.
        const auto fromMemory = hx::readMonoAudio(
            std::make_unique<juce::MemoryInputStream>(c.bytes.data(), c.bytes.size(), false), c.name);
        EXPECT_EQ(fromMemory.ok(), c.expect != Expect::readError);
        EXPECT_EQ(fromMemory.error, fromFile.error);
        EXPECT_EQ(fromMemory.sampleRate, fromFile.sampleRate);
        // Exact equality, not a tolerance: both ways in must decode to the very same values.
        EXPECT_EQ(fromMemory.samples, fromFile.samples);
    }
    // A null stream is an ordinary read error, so callers may pass on a failed open unchecked.
    EXPECT_EQ(hx::readMonoAudio(nullptr, "gone.wav").error, "Couldn't read gone.wav");

    // The analysis names the sound as the file would.
    const auto mono = hx::readMonoAudio(
        std::make_unique<juce::MemoryInputStream>(wav.data(), wav.size(), false), "take.2.wav");
    // Only the last extension goes, so "take.2.wav" becomes "take.2", and "plain" has none to
    // lose.
    for (const juce::String name : {"take.2.wav", ".wav", "plain"})
    {
        const auto loaded = hx::analyzeSampleAudio(mono, name);
        ASSERT_NE(loaded.sample, nullptr) << name;
        // JUCE's own path rules supply the expected name. Nothing is opened, so the folder need
        // not exist.
        EXPECT_EQ(loaded.sample->name, juce::File("/x").getChildFile(name).getFileNameWithoutExtension());
    }
    // An error from reading passes through the analysis unchanged.
    EXPECT_EQ(hx::analyzeSampleAudio(hx::readMonoAudio(nullptr, "gone.wav"), "gone.wav").error,
              "Couldn't read gone.wav");
}

TEST(AudioFileLoading, UnknownContentIsRefused)
{
    const TempFolder dir;
    const juce::String text = "This is not audio at all, just a note left in a file.";
    // The extensions promise audio that the content does not hold. An entirely empty file is a
    // read error, unlike a WAV file with an empty data chunk, which counts as silent.
    const Fixture cases[] = {
        {"empty.wav", {}, Expect::readError},
        {"random.wav", randomBytes(4096, 61), Expect::readError},
        {"tiny.flac", Bytes{'f', 'L'}, Expect::readError},
        {"note.ogg", Bytes(text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8()), Expect::readError},
        {"song.m4a", randomBytes(2048, 62), Expect::readError},
    };
    for (const auto& c : cases)
        check(dir, c);
}

TEST(AudioFileLoading, RandomlyMutatedFilesEndCleanly)
{
    const TempFolder dir;
    const auto audio = testTone(2);
    struct Base
    {
        const char* extension;
        Bytes bytes;
    };
    const Base bases[] = {{"wav", encode("wav", audio, kRate, 16)},
                          {"aiff", encode("aiff", audio, kRate, 16)},
                          {"flac", encode("flac", audio, kRate, 16)},
                          {"ogg", encode("ogg", audio, kRate, 16)},
                          {"mp3", mpegLayer1(12)}};
    for (const auto& base : bases)
    {
        // Seeded anew for each format, so a change to one format's bytes does not shift the
        // mutations of the others.
        juce::Random r(1234);
        for (int round = 0; round < 24; ++round)
        {
            auto bytes = base.bytes;
            // Mostly the header region, where a single byte changes what the decoder is asked to do.
            const int edits = 1 + r.nextInt(6);
            for (int e = 0; e < edits; ++e)
            {
                // Odd rounds edit only the first 64 bytes, even rounds anywhere in the file. The
                // limit never exceeds the size, so the index stays in range.
                const auto limit = (int)std::min<size_t>(bytes.size(), round % 2 ? 64 : bytes.size());
                bytes[(size_t)r.nextInt(limit)] = (std::uint8_t)r.nextInt(256);
            }
            // Every third round also cuts the file, to between one byte and its full length, so it
            // is never empty.
            if (round % 3 == 0)
                bytes.resize((size_t)r.nextInt((int)bytes.size()) + 1);
            // Kept in a variable because the fixture holds only a pointer to its characters. Round
            // and extension make each name unique in the folder.
            const auto name = juce::String("mutant-") + juce::String(round) + "." + base.extension;
            check(dir, {name.toRawUTF8(), bytes, Expect::clean});
        }
    }
}
