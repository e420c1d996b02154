/*
 * Turns the bytes of a sound file into mono float samples, and those samples into an analysed one.
 * The raw headers are checked first, through a small random-access wrapper; the outcome is one
 * file kind plus, for uncompressed formats, how many frames the bytes can back. A single decoder
 * is then chosen from that kind, its own figures are checked again, and its output is averaged to
 * mono block by block. The checks and the decoder share one stream, so it has to be rewound
 * between them. Failures come back as an error text in the result.
 */
#include "AudioFileLoading.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hx
{
namespace
{
// What a header may ask for before it counts as damaged. The decoders trust these fields: a huge
// channel count makes the WAV and AIFF readers spin forever (a frame no longer fits their buffer), a
// zero-sized frame divides by zero, and the metadata readers allocate whatever a chunk claims.
constexpr int kMaxChannels = 64;
constexpr double kMinSampleRate = 1000.0;
constexpr double kMaxSampleRate = 768000.0;
// A chunk of exactly 16777216 bytes still passes. Sound data is not held to this limit, as it is
// read in blocks and not as one claimed size.
constexpr juce::int64 kMaxMetadataChunk = 16 * 1024 * 1024;
// Decoding in blocks bounds the work buffer: 64 channels of 4096 floats take 1 MiB, however long
// the file is.
constexpr int kReadChunkFrames = 4096;

bool plausibleRate(double sr)
{
    // Both limits count as plausible. A WAV rate with its top bit set arrives here as a negative
    // number and fails.
    return std::isfinite(sr) && sr >= kMinSampleRate && sr <= kMaxSampleRate;
}
bool plausibleChannels(juce::int64 c)
{
    return c >= 1 && c <= kMaxChannels;
}

// Random access to the raw bytes of the file, for the header checks.
class Bytes
{
public:
    // The size is taken from the parameter s because size is declared before stream and so is
    // initialised first.
    explicit Bytes(juce::InputStream& s) : size(s.getTotalLength()), stream(s) {}

    // A stream that reports a negative length makes every read fail, so such input ends as an
    // unknown kind.
    const juce::int64 size;

    // Reads exactly n bytes at pos; false when the file ends first.
    bool read(juce::int64 pos, void* dest, int n)
    {
        // The range is tested before the stream is moved. A read of zero bytes succeeds up to and
        // including the end, which checkOgg needs for a page without segments.
        if (pos < 0 || n < 0 || pos + n > size || !stream.setPosition(pos))
            return false;
        return stream.read(dest, n) == n;
    }
    // False both when the four bytes differ and when they lie past the end; the callers treat the
    // two alike.
    bool tag(juce::int64 pos, const char* fourCC)
    {
        char b[4];
        return read(pos, b, 4) && std::memcmp(b, fourCC, 4) == 0;
    }
    // Leaves v untouched on failure, so callers give it a starting value first.
    bool u32le(juce::int64 pos, juce::uint32& v)
    {
        juce::uint8 b[4];
        if (!read(pos, b, 4))
            return false;
        v = juce::ByteOrder::littleEndianInt(b);
        return true;
    }
    bool u32be(juce::int64 pos, juce::uint32& v)
    {
        juce::uint8 b[4];
        if (!read(pos, b, 4))
            return false;
        v = juce::ByteOrder::bigEndianInt(b);
        return true;
    }

private:
    juce::InputStream& stream;
};

enum class Kind
{
    // Stands for a file that was not recognised and for one that failed its check; formatFor gives
    // no decoder for either.
    unknown,
    wav,
    aiff,
    flac,
    ogg,
    mp3
};

// What the checks learnt: the kind of file and, where the layout tells, how many frames it really holds.
struct Checked
{
    Kind kind = Kind::unknown;
    juce::int64 framesInFile = -1; // -1: unknown (compressed formats)
};

// Size of an ID3v2 tag at pos (header included, as the readers skip it), 0 if there is none, -1 if damaged.
juce::int64 id3Size(Bytes& in, juce::int64 pos)
{
    juce::uint8 h[10];
    // Fewer than ten bytes left counts as no tag, so the caller goes on to look for audio at pos
    // itself.
    if (!in.read(pos, h, 10) || std::memcmp(h, "ID3", 3) != 0)
        return 0;
    if (h[3] == 0xff || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
        return -1;
    // Four bytes of seven bits each, which is why a set top bit was refused above. Bytes 00 00 02
    // 01 give 2 * 128 + 1 = 257, and the function returns 267 with the header.
    const juce::int64 size = (static_cast<juce::int64>(h[6]) << 21) | (static_cast<juce::int64>(h[7]) << 14) |
                             (static_cast<juce::int64>(h[8]) << 7) | h[9];
    return pos + 10 + size <= in.size ? 10 + size : -1;
}

//==============================================================================
bool checkWav(Bytes& in, Checked& out)
{
    const bool rf64 = in.tag(0, "RF64");
    if (!rf64 && !in.tag(0, "RIFF"))
        return false;
    if (!in.tag(8, "WAVE"))
        return false;

    juce::uint64 end = 0;
    juce::int64 pos = 12;
    juce::int64 rf64DataLength = 0;
    if (rf64)
    {
        juce::uint32 length = 0;
        juce::uint8 ds64[16];
        // The ds64 chunk has to come directly after the WAVE tag. Its body starts at 20, and the
        // first 16 bytes hold the 64-bit file length and the 64-bit data length.
        if (!in.tag(12, "ds64") || !in.u32le(16, length) || length < 28 || !in.read(20, ds64, 16))
            return false;
        end = juce::ByteOrder::littleEndianInt64(ds64) + 8;
        rf64DataLength = static_cast<juce::int64>(juce::ByteOrder::littleEndianInt64(ds64 + 8));
        // Chunk bodies are padded to an even size: a length of 28 continues at 48, a length of 29
        // at 50.
        pos = 20 + static_cast<juce::int64>(length) + (length & 1);
        if (pos > in.size)
            return false;
    }
    else
    {
        juce::uint32 riffLength = 0;
        // The result can be ignored, since the WAVE tag behind this field has already been read.
        in.u32le(4, riffLength);
        // The stored length counts from byte 8, so 36 means the chunks end at 44. The sum is made
        // in 64 bits because 0xffffffff plus 8 would wrap in 32.
        end = static_cast<juce::uint64>(riffLength) + 8;
    }

    // Stays 0 until a format chunk is accepted, which the data chunk tests before it divides.
    int bytesPerFrame = 0;
    bool haveFormat = false, haveData = false;
    juce::int64 dataStart = 0, dataLength = 0;

    // Walks the chunks as the reader will, so every chunk it acts on is checked first.
    while (static_cast<juce::uint64>(pos) < end && pos < in.size)
    {
        char type[4];
        juce::uint32 length = 0;
        // A stub too short for a chunk header ends the walk without refusing the file; what was
        // found before it decides.
        if (!in.read(pos, type, 4) || !in.u32le(pos + 4, length))
            break;
        const juce::int64 body = pos + 8;
        juce::int64 chunkEnd = body + static_cast<juce::int64>(length) + (length & 1);
        // Leaves the padding byte out, so a last chunk of odd length passes even when the file
        // ends without its padding.
        const bool fits = body + static_cast<juce::int64>(length) <= in.size;
        const auto is = [&type](const char* name) { return std::memcmp(type, name, 4) == 0; };

        if (is("fmt "))
        {
            // Zeroed because a plain format chunk may fill just 16 of the 40 bytes. The length is
            // cut to 40 before the cast, so a huge claim cannot turn into a negative count.
            juce::uint8 f[40] = {};
            if (!fits || length < 16 ||
                !in.read(body, f, static_cast<int>(std::min<juce::uint32>(length, 40))))
                return false;
            const int format = juce::ByteOrder::littleEndianShort(f);
            const int channels = juce::ByteOrder::littleEndianShort(f + 2);
            const auto rate = static_cast<juce::int32>(juce::ByteOrder::littleEndianInt(f + 4));
            const int bits = juce::ByteOrder::littleEndianShort(f + 14);
            bool isFloat = format == 3;
            if (format == 0xfffe)
            {
                // The sub-format GUID: PCM or IEEE float with the standard tail, or PCM ambisonics.
                static const juce::uint8 kStandardTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                              0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
                static const juce::uint8 kAmbisonicTail[12] = {0x21, 0x07, 0xd3, 0x11, 0x86, 0x44,
                                                               0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00};
                // The sub-format takes bytes 24 to 39, so a shorter chunk would have zeros
                // compared in its place.
                if (length < 40)
                    return false;
                const auto sub = juce::ByteOrder::littleEndianInt(f + 24);
                const bool standard = std::memcmp(f + 28, kStandardTail, 12) == 0;
                const bool ambisonic = std::memcmp(f + 28, kAmbisonicTail, 12) == 0;
                if (!((standard && (sub == 1 || sub == 3)) || (ambisonic && sub == 1)))
                    return false;
                isFloat = standard && sub == 3;
            }
            else if (format != 1 && format != 3)
            {
                return false;
            }
            if (!plausibleChannels(channels) || !plausibleRate(rate))
                return false;
            if (!(bits == 8 || bits == 16 || bits == 24 || bits == 32) || (isFloat && bits != 32))
                return false;
            // Stereo at 16 bits gives 4. The tests above keep this between 1 and 256, so dividing
            // by it is defined.
            bytesPerFrame = channels * bits / 8;
            haveFormat = true;
        }
        else if (is("data"))
        {
            // A data chunk may run past the end of a truncated file; only what is there gets read.
            dataStart = body;
            // In an RF64 file the length comes from ds64, as the chunk's own 32-bit field cannot
            // express large data.
            dataLength = rf64 ? rf64DataLength : static_cast<juce::int64>(length);
            if (rf64 && rf64DataLength > 0)
                chunkEnd = body + rf64DataLength + (rf64DataLength & 1);
            // The 64-bit length was read unsigned and cast to signed, so a value with its top bit
            // set shows up here as negative.
            if (dataLength < 0)
                return false;
            // The reader sizes the data by the format chunk it has seen so far.
            out.framesInFile =
                bytesPerFrame > 0
                    ? std::min(dataLength, std::max<juce::int64>(in.size - dataStart, 0)) / bytesPerFrame
                    : 0;
            // With 4000 bytes claimed, 1000 left in the file and 4 bytes a frame, the count is
            // 250. A data chunk ahead of the format chunk counts as present but gives 0 frames,
            // unless a later data chunk sets the count again.
            haveData = true;
        }
        else if (is("bext") || is("smpl") || is("inst") || is("INST") || is("cue ") || is("axml") ||
                 is("iXML") || is("LIST") || is("acid") || is("Trkn"))
        {
            // Read into memory of the claimed size; a LIST that runs past the end makes its parser spin.
            if (!fits || static_cast<juce::int64>(length) > kMaxMetadataChunk)
                return false;
        }
        else if (length == 0)
        {
            // An unrecognised chunk of length zero ends the walk; the file can still pass if
            // format and data were seen before it.
            break;
        }
        pos = chunkEnd;
    }

    if (!haveFormat || !haveData)
        return false;
    out.kind = Kind::wav;
    return true;
}

//==============================================================================
bool checkAiff(Bytes& in, Checked& out)
{
    juce::uint32 formLength = 0;
    if (!in.tag(0, "FORM") || !in.u32be(4, formLength) || !(in.tag(8, "AIFF") || in.tag(8, "AIFC")))
        return false;
    // The length is taken as signed: from 0x80000000 up it turns negative, end falls below 12, no
    // chunk is visited and the file is refused for lack of a common chunk.
    const juce::int64 end = 8 + static_cast<juce::int64>(static_cast<juce::int32>(formLength));

    bool haveVersion = false, haveCommon = false, haveData = false;
    int bytesPerFrame = 0;
    juce::int64 frames = 0;
    out.framesInFile = 0; // no sound data chunk: nothing to read
    juce::int64 pos = 12;

    while (pos < end)
    {
        char type[4];
        juce::uint32 length = 0;
        if (!in.read(pos, type, 4) || !in.u32be(pos + 4, length))
            break;
        const juce::int64 body = pos + 8;
        const juce::int64 chunkEnd = body + static_cast<juce::int64>(length);
        const bool fits = chunkEnd <= in.size;
        const auto is = [&type](const char* name) { return std::memcmp(type, name, 4) == 0; };

        if (is("FVER"))
        {
            haveVersion = true;
            juce::uint32 version = 0;
            // An unreadable or unexpected version ends the walk instead of refusing outright, so
            // the file passes only if its common chunk came earlier.
            if (!in.u32be(body, version) || (version != 0 && version != 0xa2805140u))
                break;
        }
        else if (is("COMM"))
        {
            // The basic fields take 18 bytes and the compression code 4 more. A length of 19 to 21
            // leaves the code partly zero, which matches none of the accepted ones.
            juce::uint8 c[22] = {};
            if (!fits || length < 18 ||
                !in.read(body, c, static_cast<int>(std::min<juce::uint32>(length, 22))))
                return false;
            const int channels = juce::ByteOrder::bigEndianShort(c);
            const auto numFrames = static_cast<juce::int32>(juce::ByteOrder::bigEndianInt(c + 2));
            const int bits = juce::ByteOrder::bigEndianShort(c + 6);
            const juce::uint8* rate = c + 8;
            // The reader's own decoding of the 80-bit rate, and the range it accepts.
            if ((rate[0] & 0x80) != 0 || rate[0] != 0x40 || rate[1] > 0x1c)
                return false;
            // The top 32 bits of the mantissa are shifted down by the exponent. For 44100 the
            // exponent is 0x400e (16398) and the mantissa 0xac440000, so a shift of 16 leaves
            // 0xac44. The range test above keeps the shift between 2 and 30; a fractional part is
            // dropped.
            const auto sampleRate =
                juce::ByteOrder::bigEndianInt(rate + 2) >> (16414 - juce::ByteOrder::bigEndianShort(rate));
            bool isFloat = false;
            if (length > 18)
            {
                const auto compression = c + 18;
                const auto is4 = [compression](const char* n) { return std::memcmp(compression, n, 4) == 0; };
                if (is4("fl32") || is4("FL32"))
                    isFloat = true;
                else if (!(is4("NONE") || is4("twos") || is4("sowt")))
                    return false;
            }
            if (!plausibleChannels(channels) || !plausibleRate(sampleRate) || numFrames < 0)
                return false;
            if (!(bits == 8 || bits == 16 || bits == 24 || bits == 32) || (isFloat && bits != 32))
                return false;
            bytesPerFrame = channels * bits / 8;
            frames = numFrames;
            haveCommon = true;
        }
        else if (is("SSND"))
        {
            // Before the common chunk the reader would size the data with an unset frame size.
            juce::uint32 offset = 0;
            if (!haveCommon || !in.u32be(body, offset) || static_cast<juce::int32>(offset) < 0)
                return false;
            // Two 32-bit fields, the offset and a block size, precede the samples, and the offset
            // may skip further bytes.
            const juce::int64 dataStart = body + 8 + static_cast<juce::int64>(offset);
            if (dataStart > in.size)
                return false;
            const juce::int64 available =
                std::min<juce::int64>(static_cast<juce::int64>(length), in.size - dataStart);
            // The smaller count wins: 1000 frames announced, with 2000 bytes available at 4 bytes
            // a frame, gives 500. The divisor is at least 1 because a common chunk was required
            // above.
            out.framesInFile = std::min(frames, std::max<juce::int64>(available, 0) / bytesPerFrame);
            haveData = true;
        }
        else if (is("MARK") || is("COMT") || is("INST") || is("cate"))
        {
            if (!fits || static_cast<juce::int64>(length) > kMaxMetadataChunk)
                return false;
        }
        else if (!is("basc") && ((haveVersion && haveData && haveCommon) || body >= in.size))
        {
            // Once version, common and sound chunks are all seen, the next unlisted chunk other
            // than "basc" ends the walk. Without a version chunk the walk carries on through the
            // form.
            break;
        }
        // Skips the padding byte. As pos starts at 12 and stays even, an odd chunkEnd means an odd
        // length: a body at 20 with 5 bytes ends at 25 and the next chunk starts at 26. Each round
        // advances by at least the 8 header bytes, so the loop ends.
        pos = chunkEnd + (chunkEnd & 1);
    }

    // The sound chunk may be missing; framesInFile is then still 0 and the file yields no samples.
    if (!haveCommon)
        return false;
    out.kind = Kind::aiff;
    return true;
}

//==============================================================================
bool checkFlac(Bytes& in, Checked& out, juce::int64 pos)
{
    if (!in.tag(pos, "fLaC"))
        return false;
    pos += 4;
    for (int block = 0;; ++block)
    {
        juce::uint8 h[4];
        if (!in.read(pos, h, 4))
            return false;
        // The low seven bits are the block type; the top bit marks the last metadata block and
        // ends the loop below. The length is the 24-bit number in the other three bytes.
        const int type = h[0] & 0x7f;
        const juce::int64 length =
            (static_cast<juce::int64>(h[1]) << 16) | (static_cast<juce::int64>(h[2]) << 8) | h[3];
        const juce::int64 body = pos + 4;
        if (type == 127 || body + length > in.size)
            return false;
        if (block == 0)
        {
            // The first block has to be the stream information, as the fields below are at fixed
            // places in it.
            juce::uint8 s[34];
            if (type != 0 || length < 34 || !in.read(body, s, 34))
                return false;
            // The rate has 20 bits, spread over s[10], s[11] and the upper half of s[12]: 0x0a,
            // 0xc4 and 0x4 join to 0xac44, which is 44100.
            const int maxBlock = (s[2] << 8) | s[3];
            const auto rate = static_cast<double>((static_cast<juce::uint32>(s[10]) << 12) |
                                                  (static_cast<juce::uint32>(s[11]) << 4) | (s[12] >> 4));
            // Five bits split over two bytes, stored minus one: 0 and 15 mean 16 bits.
            const int bits = (((s[12] & 1) << 4) | (s[13] >> 4)) + 1;
            if (maxBlock < 16 || !plausibleRate(rate) || bits < 4)
                return false;
        }
        pos = body + length;
        if ((h[0] & 0x80) != 0)
            break;
    }
    out.kind = Kind::flac;
    return true;
}

//==============================================================================
// Walks the pages; every Vorbis stream must announce the same plausible channel count, because the
// reader keeps the first one's and would read channels a later stream does not have.
bool checkOgg(Bytes& in, Checked& out)
{
    if (!in.tag(0, "OggS"))
        return false;
    // 0 means no Vorbis stream was found yet; it also decides the result at the end.
    int channels = 0;
    juce::int64 pos = 0;
    // Kept outside the loop so repeated losses of sync reuse one buffer; it stays empty for an
    // intact file.
    std::vector<char> scan;
    while (pos + 27 <= in.size)
    {
        // Room for the 27 fixed bytes and the largest segment table, whose entry count is the
        // single byte h[26].
        juce::uint8 h[27 + 255];
        if (!in.read(pos, h, 27) || std::memcmp(h, "OggS", 4) != 0 || h[4] != 0 ||
            !in.read(pos + 27, h + 27, h[26]))
        {
            // Lost sync: look for the next capture pattern, as the decoder does.
            scan.resize(65536);
            juce::int64 next = -1;
            // Starting at pos + 1 guarantees progress. Windows of 65536 bytes advance by 65533, so
            // a four-byte pattern across a border lies whole in the next window.
            for (juce::int64 p = pos + 1; p < in.size && next < 0;
                 p += static_cast<juce::int64>(scan.size()) - 3)
            {
                const int n = static_cast<int>(
                    std::min<juce::int64>(static_cast<juce::int64>(scan.size()), in.size - p));
                if (!in.read(p, scan.data(), n))
                    break;
                for (int i = 0; i + 4 <= n; ++i)
                    if (std::memcmp(scan.data() + i, "OggS", 4) == 0)
                    {
                        next = p + i;
                        break;
                    }
                // A window that was not filled reached the end of the file, so there is nothing
                // further to scan.
                if (n < static_cast<int>(scan.size()))
                    break;
            }
            if (next < 0)
                break;
            pos = next;
            continue;
        }
        const int segments = h[26];
        // The body length is the sum of the segment table, at most 255 * 255 = 65025 bytes.
        juce::int64 bodySize = 0;
        for (int i = 0; i < segments; ++i)
            bodySize += h[27 + i];
        const juce::int64 body = pos + 27 + segments;

        if ((h[5] & 0x02) != 0) // first page of a logical stream
        {
            // A Vorbis identification header has the channel count in byte 11 and the rate in
            // bytes 12 to 15. A first page holding something else is passed over, not refused.
            juce::uint8 id[16];
            if (bodySize >= 16 && in.read(body, id, 16) && id[0] == 1 &&
                std::memcmp(id + 1, "vorbis", 6) == 0)
            {
                const int c = id[11];
                const auto rate = static_cast<double>(juce::ByteOrder::littleEndianInt(id + 12));
                if (!plausibleChannels(c) || !plausibleRate(rate) || (channels != 0 && c != channels))
                    return false;
                channels = c;
            }
        }
        // May land past the end when the last page is cut short; the loop then stops and the
        // streams found so far count.
        pos = body + bodySize;
    }
    if (channels == 0)
        return false;
    out.kind = Kind::ogg;
    return true;
}

//==============================================================================
// Bytes in an MPEG audio frame whose header is h, as the decoder counts them; 0 when h is no header it
// accepts (free-format frames included, which it cannot decode).
int mpegFrameBytes(juce::uint32 h)
{
    // The two layer bits run backwards: 3 is layer I, 1 is layer III, and 0 gives 4, which is
    // reserved and refused below.
    const int layer = 4 - static_cast<int>((h >> 17) & 3);
    const int bitrateIndex = static_cast<int>((h >> 12) & 15);
    if ((h & 0xffe00000u) != 0xffe00000u || layer == 4 || bitrateIndex == 15 || bitrateIndex == 0 ||
        ((h >> 10) & 3) == 3 || (h & 3) == 2)
        return 0;
    const bool mpeg25 = (h & (1u << 20)) == 0;
    const int lsf = mpeg25 ? 1 : ((h & (1u << 19)) ? 0 : 1);
    // The rate table holds three groups of three: MPEG-1 at 0, MPEG-2 at 3 and MPEG-2.5 at 6. The
    // value 3 was refused above, so the index stays within 0 to 8.
    const int rateIndex = static_cast<int>((h >> 10) & 3) + (mpeg25 ? 6 : lsf * 3);
    const int padding = static_cast<int>((h >> 9) & 1);
    static const int kRates[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
    static const int kKbps[2][3][16] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    const int rate = kRates[rateIndex];
    const int kbps = kKbps[lsf][layer - 1][bitrateIndex];
    if (layer == 1)
        return (kbps * 12000 / rate + padding) * 4;
    if (layer == 2)
        return kbps * 144000 / rate + padding;
    // Integer division drops the fraction: 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with
    // padding. The shift halves the frame for the lower-rate versions: 64 kbit/s at 22050 Hz gives
    // 208.
    return kbps * 144000 / (rate << lsf) + padding;
}

// An MPEG audio stream: after an optional ID3v2 tag, two consecutive frame headers that agree, found
// where the decoder looks for them (within 32 KB).
bool checkMp3(Bytes& in, Checked& out, juce::int64 start)
{
    constexpr int kWindow = 32768;
    // The extra four bytes let a header that starts exactly 32768 bytes in be read whole.
    const int n = static_cast<int>(std::min<juce::int64>(kWindow + 4, in.size - start));
    if (n < 4)
        return false;
    std::vector<juce::uint8> b(static_cast<size_t>(n));
    if (!in.read(start, b.data(), n))
        return false;
    for (int i = 0; i + 4 <= n; ++i)
    {
        const auto h = juce::ByteOrder::bigEndianInt(b.data() + i);
        const int bytes = mpegFrameBytes(h);
        if (bytes < 4)
            continue;
        const juce::int64 next = start + i + bytes;
        // A frame that ends exactly at the end of the file has no successor to compare with and is
        // accepted by itself.
        if (next == in.size)
        {
            out.kind = Kind::mp3;
            return true;
        }
        juce::uint8 nb[4];
        // No full header fits where the next frame should start, so this candidate is dropped and
        // the search goes on at the next byte.
        if (!in.read(next, nb, 4))
            continue;
        const auto h2 = juce::ByteOrder::bigEndianInt(nb);
        // Same version, layer, rate and channel mode: a real stream, not a chance pattern.
        constexpr juce::uint32 kSameMask = 0xfffe0cc0u;
        // Bit rate and padding are left out of the mask, as they may change from frame to frame; a
        // variable bit rate stream passes.
        if (mpegFrameBytes(h2) >= 4 && (h2 & kSameMask) == (h & kSameMask))
        {
            out.kind = Kind::mp3;
            return true;
        }
    }
    return false;
}

// Picks one check by the first four bytes. It leaves the stream wherever the last read ended, so
// the caller has to rewind it.
Checked checkFile(juce::InputStream& stream)
{
    Bytes in(stream);
    Checked c;
    char magic[4] = {};
    if (!in.read(0, magic, 4))
        return c;
    const auto is = [&magic](const char* m) { return std::memcmp(magic, m, 4) == 0; };
    bool ok = false;
    if (is("RIFF") || is("RF64"))
        ok = checkWav(in, c);
    else if (is("FORM"))
        ok = checkAiff(in, c);
    else if (is("fLaC"))
        ok = checkFlac(in, c, 0);
    else if (is("OggS"))
        ok = checkOgg(in, c);
    else
    {
        // A tag may precede FLAC as well as MPEG audio. Without one the offset is 0 and the search
        // starts at the first byte; a damaged tag gives -1 and refuses the file.
        const auto tag = id3Size(in, 0);
        if (tag >= 0)
            ok = in.tag(tag, "fLaC") ? checkFlac(in, c, tag) : checkMp3(in, c, tag);
    }
    if (!ok)
        c.kind = Kind::unknown;
    return c;
}

std::unique_ptr<juce::AudioFormat> formatFor(Kind kind)
{
    switch (kind)
    {
    case Kind::wav:
        return std::make_unique<juce::WavAudioFormat>();
    case Kind::aiff:
        return std::make_unique<juce::AiffAudioFormat>();
    case Kind::flac:
        return std::make_unique<juce::FlacAudioFormat>();
    case Kind::ogg:
        return std::make_unique<juce::OggVorbisAudioFormat>();
    case Kind::mp3:
        return std::make_unique<juce::MP3AudioFormat>();
    case Kind::unknown:
        break;
    }
    return {};
}
} // namespace

// Takes ownership of the stream and reads at most maxSeconds of it. The result holds either audio
// with its rate or an error text with no samples and a rate of 0, which the audio fuzzer insists
// on.
MonoAudio readMonoAudio(std::unique_ptr<juce::InputStream> stream, const juce::String& fileName,
                        double maxSeconds)
{
    MonoAudio result;
    const auto fail = [&result, &fileName]
    {
        result.samples = {};
        result.sampleRate = 0.0;
        result.error = "Couldn't read " + fileName;
        return result;
    };

    if (stream == nullptr)
        return fail();

    const auto checked = checkFile(*stream);
    auto format = formatFor(checked.kind);
    // The checks have moved the read position, and the decoder has to begin at the first byte.
    if (format == nullptr || !stream->setPosition(0))
        return fail();

    // Only the checked format sees the file: trying every decoder on it would hand a damaged file to
    // readers that scan for a frame sync and decode whatever they happen to find.
    std::unique_ptr<juce::AudioFormatReader> reader(format->createReaderFor(stream.release(), true));
    // The reader now owns the stream; the true argument has the format delete it when opening
    // fails. Its figures are tested again because they size the buffers below, and the FLAC and
    // MPEG checks did not look at the channel count.
    if (reader == nullptr || !plausibleChannels(reader->numChannels) || !plausibleRate(reader->sampleRate) ||
        reader->lengthInSamples < 0)
        return fail();

    const double sr = reader->sampleRate;
    // The announced length is cut before memory is reserved: 20 seconds at 44100 Hz allow 882000
    // frames. A negative maxSeconds gives none.
    juce::int64 frames =
        std::min(reader->lengthInSamples, static_cast<juce::int64>(sr * std::max(0.0, maxSeconds)));
    // Keeps a short file with a large claimed length from reserving memory for frames it does not
    // hold.
    if (checked.framesInFile >= 0)
        frames = std::min(frames, checked.framesInFile);

    const int channels = static_cast<int>(reader->numChannels);
    const auto divisor = static_cast<float>(channels);
    juce::AudioBuffer<float> chunk(channels, kReadChunkFrames);
    // Has to start at zero, as the channels are added into it and blocks that fail to decode are
    // skipped.
    result.samples.assign(static_cast<size_t>(frames), 0.0f);
    for (juce::int64 start = 0; start < frames; start += kReadChunkFrames)
    {
        const int n = static_cast<int>(std::min<juce::int64>(kReadChunkFrames, frames - start));
        // Without this, a block the decoder fills only in part could repeat samples of the block
        // before.
        chunk.clear();
        if (!reader->read(chunk.getArrayOfWritePointers(), channels, start, n))
            continue; // a decoder that runs dry leaves silence
        float* mono = result.samples.data() + start;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* src = chunk.getReadPointer(ch);
            // Dividing before adding gives the average: 0.5 and 0.25 in stereo make 0.375. A
            // non-finite sample counts as zero, because the divisor stays the full channel count.
            for (int i = 0; i < n; ++i)
                if (std::isfinite(src[i]))
                    mono[i] += src[i] / divisor;
        }
    }
    result.sampleRate = sr;
    return result;
}

MonoAudio readMonoAudioFile(const juce::File& file, double maxSeconds)
{
    auto stream = std::make_unique<juce::FileInputStream>(file);
    // A missing or unopenable file becomes a null stream, so readMonoAudio reports it with the
    // same text as a damaged one.
    if (!file.existsAsFile() || !stream->openedOk())
        stream.reset();
    return readMonoAudio(std::move(stream), file.getFileName(), maxSeconds);
}

// Passes a read error on unchanged; otherwise the result has a sample, or the error set below.
SampleFileResult analyzeSampleAudio(const MonoAudio& audio, const juce::String& fileName)
{
    SampleFileResult result;
    if (!audio.ok())
    {
        result.error = audio.error;
        return result;
    }
    // Without its extension, as juce::File names it ("a.b.wav" gives "a.b", ".wav" stays as it is).
    const int dot = fileName.lastIndexOfChar('.');
    const auto name = dot > 0 ? fileName.substring(0, dot) : fileName;
    result.sample =
        analyzeAudio(audio.samples.data(), static_cast<int>(audio.samples.size()), audio.sampleRate, name);
    // A null sample is how the analysis turns audio away. The text uses the full file name, while
    // the sample was given the name without extension.
    if (result.sample == nullptr)
        result.error = fileName + " is silent or too short";
    return result;
}

// Gives no length, so the default limit of readMonoAudioFile applies. A read failure needs no test
// here, as analyzeSampleAudio forwards its text.
SampleFileResult loadSampleFile(const juce::File& file)
{
    return analyzeSampleAudio(readMonoAudioFile(file), file.getFileName());
}
} // namespace hx
