#include "PluginProcessor.h"

#include "AudioFileLoading.h"
#include "SafeXml.h"
#include "SampleAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

// The state blob the host saves and restores: the parameter tree as XML, the processor's own data in a
// "HalvexData" child, and the slot samples as 16-bit mono FLAC in JUCE's text encoding. A blob comes from
// outside, so loading checks everything first and only then changes anything.

namespace
{
constexpr juce::uint32 kXmlMagic = 0x21324356; // "VC2!", JUCE's XML-in-binary wrapper
constexpr int kMaxXmlDepth = 16;               // our own state nests three deep
constexpr size_t kMaxFlacBytes = 32u << 20;    // far above 20 s of 16-bit mono at the highest rate
constexpr int kMaxNotesPerMemory = HalvexAudioProcessor::kMaxEvents; // no more can ever play
using hx::kPatternBeats;
constexpr double kMinSampleRate = 1000.0;
constexpr double kMaxSampleRate = 768000.0;

const char* const kDataTag = "HalvexData";
const char* const kPatternTag = "Pattern";
const char* const kSlotTag = "Slot";

//==============================================================================
// Calls back with each piece of the text between separators, empty pieces included ("a;;b" gives three),
// without building a list a hostile text could make huge.
template <typename Callback>
void forEachPiece(const juce::String& text, juce::juce_wchar separator, Callback&& callback)
{
    auto start = text.getCharPointer();
    for (auto p = start;; ++p)
    {
        const auto c = *p;
        if (c == separator || c == 0)
        {
            callback(juce::String(start, p));
            if (c == 0)
                break;
            start = p + 1;
        }
    }
}

bool tagIs(const juce::XmlElement& e, const char* tag)
{
    return e.getTagName().equalsIgnoreCase(tag);
}

//==============================================================================
// JUCE's XML-in-binary wrapper, read without trusting it: the stated length is never read past.
std::unique_ptr<juce::XmlElement> readWrappedXml(const void* data, int size)
{
    if (data == nullptr || size <= 8)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != kXmlMagic)
        return {};
    const auto stored = juce::ByteOrder::littleEndianInt(bytes + 4);
    if (stored == 0)
        return {};

    const auto length =
        static_cast<size_t>(std::min<juce::uint64>(stored, static_cast<juce::uint64>(size - 8)));
    return bv::parseUntrustedXml(bytes + 8, length, kMaxXmlDepth);
}

// The 64 characters of JUCE's block encoding: ".", letters, digits and "+".
bool isEncodingChar(juce::juce_wchar c)
{
    return c == '.' || c == '+' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// JUCE's text encoding of a block ("<byte count>.<6-bit groups>"), checked strictly before decoding: the
// decoder sizes its block from the count alone, and a count the characters cannot back means damage.
bool decodeText(const juce::String& text, juce::MemoryBlock& out, size_t maxBytes)
{
    const int dot = text.indexOfChar('.');
    if (dot <= 0 || dot > 10)
        return false;
    juce::uint64 count = 0;
    for (int i = 0; i < dot; ++i)
    {
        const auto c = text[i];
        if (c < '0' || c > '9')
            return false;
        count = count * 10 + static_cast<juce::uint64>(c - '0');
    }
    if (count > maxBytes)
        return false;

    size_t chars = 0;
    for (auto p = text.getCharPointer() + (dot + 1); !p.isEmpty(); ++p, ++chars)
        if (!isEncodingChar(*p))
            return false;
    if (chars != (count * 8 + 5) / 6)
        return false;
    return out.fromBase64Encoding(text) && out.getSize() == count;
}

//==============================================================================
// Checks what the FLAC reader trusts before it sees the bytes: the stream marker and a sound stream
// header, within the data. The header must give the length: without it the reader decodes the whole
// stream just to count, and a small stream can claim hours of silence.
bool plausibleFlac(const juce::MemoryBlock& block)
{
    const auto* b = static_cast<const juce::uint8*>(block.getData());
    const size_t size = block.getSize();
    if (size < 8 || std::memcmp(b, "fLaC", 4) != 0)
        return false;
    size_t pos = 4;
    for (int index = 0;; ++index)
    {
        if (pos + 4 > size)
            return false;
        const int type = b[pos] & 0x7f;
        const bool last = (b[pos] & 0x80) != 0;
        const size_t length =
            (static_cast<size_t>(b[pos + 1]) << 16) | (static_cast<size_t>(b[pos + 2]) << 8) | b[pos + 3];
        const size_t body = pos + 4;
        if (type == 127 || body + length > size)
            return false;
        if (index == 0)
        {
            if (type != 0 || length < 34)
                return false;
            const auto* s = b + body;
            const int maxBlock = (s[2] << 8) | s[3];
            const auto rate = static_cast<double>((static_cast<juce::uint32>(s[10]) << 12) |
                                                  (static_cast<juce::uint32>(s[11]) << 4) | (s[12] >> 4));
            const int bits = (((s[12] & 1) << 4) | (s[13] >> 4)) + 1;
            const auto totalSamples =
                (static_cast<juce::uint64>(s[13] & 0x0f) << 32) | (static_cast<juce::uint64>(s[14]) << 24) |
                (static_cast<juce::uint64>(s[15]) << 16) | (static_cast<juce::uint64>(s[16]) << 8) | s[17];
            if (maxBlock < 16 || rate < kMinSampleRate || rate > kMaxSampleRate || bits < 4 ||
                totalSamples == 0)
                return false;
        }
        pos = body + length;
        if (last)
            return true;
    }
}

// One slot's audio from its "audio" text: at most the first 20 seconds of the first channel, analysed
// afresh. Empty for anything that does not decode.
std::shared_ptr<const hx::AnalyzedSample> decodeSlotAudio(const juce::String& text, const juce::String& name)
{
    juce::MemoryBlock flacBytes;
    if (!decodeText(text, flacBytes, kMaxFlacBytes) || !plausibleFlac(flacBytes))
        return {};

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader(
        flac.createReaderFor(new juce::MemoryInputStream(flacBytes, false), true));
    if (reader == nullptr || reader->numChannels < 1 || !(reader->sampleRate >= kMinSampleRate) ||
        reader->sampleRate > kMaxSampleRate || reader->lengthInSamples <= 0)
        return {};

    const auto frames = static_cast<int>(std::min<juce::int64>(
        reader->lengthInSamples, static_cast<juce::int64>(reader->sampleRate * hx::kMaxSampleSeconds)));
    std::vector<float> mono(static_cast<size_t>(frames), 0.0f);
    float* channels[] = {mono.data()};
    if (!reader->read(channels, 1, 0, frames))
        return {};
    return hx::analyzeAudio(mono.data(), frames, reader->sampleRate, name);
}

//==============================================================================
// A parameter value from the tree, as the tree will hand it to the parameter, kept inside its range.
// Non-numbers fall back to the default; anything else outside the range is clamped.
void clampParameterValues(juce::XmlElement& root, juce::AudioProcessorValueTreeState& tree)
{
    for (auto* child : root.getChildIterator())
    {
        const auto* param = tree.getParameter(child->getStringAttribute("id"));
        if (param == nullptr || !child->hasAttribute("value"))
            continue;
        const auto& range = param->getNormalisableRange();
        const double value = child->getStringAttribute("value").getDoubleValue();
        if (std::isnan(value))
            child->setAttribute("value",
                                static_cast<double>(param->convertFrom0to1(param->getDefaultValue())));
        else if (value < range.start || value > range.end)
            child->setAttribute("value", juce::jlimit<double>(range.start, range.end, value));
    }
}

// Each parameter's value as the tree hands it over on a load (the default where the value is missing).
std::vector<std::pair<juce::RangedAudioParameter*, float>>
loadedValues(const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& state)
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    for (const auto& child : tree)
        if (auto* param = state.getParameter(child.getProperty("id").toString()))
            values.emplace_back(param, static_cast<float>(child.getProperty(
                                           "value", param->convertFrom0to1(param->getDefaultValue()))));
    return values;
}

// The tree leaves a parameter alone when its plain value already reads as the loaded one, so it keeps
// whatever finer value it held (a skewed range does not round-trip exactly). Written here, a session
// loads to the same values whatever the instance held before.
void settleLoadedValues(const std::vector<std::pair<juce::RangedAudioParameter*, float>>& values)
{
    for (const auto& [param, plain] : values)
    {
        const auto target = param->convertTo0to1(plain);
        if (param->getValue() != param->convertTo0to1(param->convertFrom0to1(target)))
            param->setValueNotifyingHost(target);
    }
}

// An element's children taken off and put back in linear time (removing from the middle of JUCE's
// child list walks it, and a hostile document can hold a great many children).
std::vector<std::unique_ptr<juce::XmlElement>> detachChildren(juce::XmlElement& parent)
{
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    while (auto* first = parent.getFirstChildElement())
    {
        parent.removeChildElement(first, false);
        children.emplace_back(first);
    }
    return children;
}

void reattachChildren(juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>> children)
{
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        parent.prependChildElement(it->release());
}

// The tree holds elements only; text between them is dropped (the tree would refuse it one by one).
void dropText(juce::XmlElement& element)
{
    auto children = detachChildren(element);
    children.erase(
        std::remove_if(children.begin(), children.end(), [](const auto& c) { return c->isTextElement(); }),
        children.end());
    for (auto& child : children)
        dropText(*child);
    reattachChildren(element, std::move(children));
}

//==============================================================================
juce::String formatNote(const hx::NoteEvent& e)
{
    return juce::String(e.start, 4) + " " + juce::String(e.length, 4) + " " + juce::String(e.note) + " " +
           juce::String(static_cast<double>(e.velocity), 3);
}

// One note "start length note velocity"; false for a malformed one.
bool readNote(const juce::String& text, hx::NoteEvent& note)
{
    juce::String fields[4];
    int count = 0;
    forEachPiece(text, ' ',
                 [&](const juce::String& field)
                 {
                     if (count < 4)
                         fields[count] = field;
                     ++count;
                 });
    if (count != 4)
        return false;
    const double start = fields[0].getDoubleValue();
    const double length = fields[1].getDoubleValue();
    const double velocity = fields[3].getDoubleValue();
    if (!std::isfinite(start) || !std::isfinite(length) || !std::isfinite(velocity))
        return false;
    // A memory holds one 16-beat pattern of MIDI notes.
    note.start = juce::jlimit(0.0, kPatternBeats, start);
    note.length = juce::jlimit(0.0, kPatternBeats, length);
    note.note = static_cast<int>(juce::jlimit<juce::int64>(0, 127, bv::readSaturatedInt(fields[2])));
    note.velocity = static_cast<float>(juce::jlimit(0.0, 1.0, velocity));
    return true;
}

// Everything a "HalvexData" element carries, read and checked before anything is applied.
struct SessionData
{
    std::vector<juce::int64> seeds;
    int seedIndex = 0;
    float uiScale = 1.0f;
    std::array<std::vector<hx::NoteEvent>, hx::kNumSlots> memories;
    bool chainEnabled = false;
    uint16_t gatePattern = 0xFFFF;
    std::array<std::shared_ptr<const hx::AnalyzedSample>, hx::kNumSlots> slots;
};

SessionData readSessionData(const juce::XmlElement& data)
{
    SessionData s;

    // Empty entries are skipped; a list that holds nothing becomes the single seed 1. The list never
    // holds more than the processor keeps: the oldest go, as when generating, and the index follows.
    std::deque<juce::int64> seeds;
    juce::int64 dropped = 0;
    forEachPiece(data.getStringAttribute("history"), ',',
                 [&](const juce::String& token)
                 {
                     if (token.isEmpty())
                         return;
                     seeds.push_back(bv::readSaturatedInt(token));
                     if (seeds.size() > static_cast<size_t>(HalvexAudioProcessor::kMaxSeeds))
                     {
                         seeds.pop_front();
                         ++dropped;
                     }
                 });
    if (seeds.empty())
        seeds.push_back(1);
    s.seeds.assign(seeds.begin(), seeds.end());

    juce::int64 index =
        data.hasAttribute("historyIndex") ? bv::readSaturatedInt(data.getStringAttribute("historyIndex")) : 0;
    index = index > std::numeric_limits<juce::int64>::min() + dropped ? index - dropped : 0;
    s.seedIndex =
        static_cast<int>(juce::jlimit<juce::int64>(0, static_cast<juce::int64>(s.seeds.size()) - 1, index));

    // The editor limits the scale; only a non-number is refused here.
    const double scale = data.getDoubleAttribute("uiScale", 1.0);
    s.uiScale = std::isfinite(scale) && std::abs(scale) < 1.0e6 ? static_cast<float>(scale) : 1.0f;

    for (const auto* child : data.getChildIterator())
    {
        if (!tagIs(*child, kPatternTag) || !child->hasAttribute("slot"))
            continue;
        const auto slot = bv::readSaturatedInt(child->getStringAttribute("slot"));
        if (slot < 0 || slot >= hx::kNumSlots)
            continue;
        auto& memory = s.memories[static_cast<size_t>(slot)];
        forEachPiece(child->getStringAttribute("events"), ';',
                     [&memory](const juce::String& text)
                     {
                         hx::NoteEvent note;
                         if (static_cast<int>(memory.size()) < kMaxNotesPerMemory && readNote(text, note))
                             memory.push_back(note);
                     });
    }

    s.chainEnabled = data.getBoolAttribute("chain", false);
    s.gatePattern =
        data.hasAttribute("gatePattern")
            ? static_cast<uint16_t>(
                  static_cast<juce::uint64>(bv::readSaturatedInt(data.getStringAttribute("gatePattern"))) &
                  0xFFFF)
            : static_cast<uint16_t>(0xFFFF);

    // The last "Slot" of an index decides it (ours write one); a damaged one leaves only its own slot empty.
    std::array<const juce::XmlElement*, hx::kNumSlots> slotElements{};
    for (const auto* child : data.getChildIterator())
    {
        if (!tagIs(*child, kSlotTag) || !child->hasAttribute("index"))
            continue;
        const auto slot = bv::readSaturatedInt(child->getStringAttribute("index"));
        if (slot >= 0 && slot < hx::kNumSlots)
            slotElements[static_cast<size_t>(slot)] = child;
    }
    for (size_t i = 0; i < slotElements.size(); ++i)
        if (const auto* e = slotElements[i])
            s.slots[i] = decodeSlotAudio(e->getStringAttribute("audio"), e->getStringAttribute("name"));
    return s;
}
} // namespace

//==============================================================================
namespace hx
{
juce::MemoryBlock encodeSampleAudio(const AnalyzedSample& sample)
{
    juce::MemoryBlock block;
    {
        juce::FlacAudioFormat flac;
        auto stream = std::make_unique<juce::MemoryOutputStream>(block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            flac.createWriterFor(stream.get(), sample.sampleRate, 1, 16, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now and finishes the stream when it goes
        const float* channels[] = {sample.audio.data()};
        if (!writer->writeFromFloatArrays(channels, 1, static_cast<int>(sample.audio.size())))
            return {};
    }
    return block;
}
} // namespace hx

void HalvexAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // Hosts save from worker threads too: the session is copied in one go, then written out unlocked
    // (the samples are immutable, so encoding them needs no lock).
    juce::ValueTree tree;
    SessionData s;
    {
        const juce::ScopedLock session(sessionLock);
        tree = parameters.copyState();
        s.seeds = seeds;
        s.seedIndex = seedIndex;
        s.uiScale = uiScale.load();
        s.memories = memories;
        s.chainEnabled = chainEnabled;
        s.gatePattern = gatePattern.load();
        s.slots = slots;
    }

    auto xml = tree.createXml();
    if (xml == nullptr)
        return;

    auto* data = xml->createNewChildElement(kDataTag);
    juce::StringArray seedTexts;
    for (const auto seed : s.seeds)
        seedTexts.add(juce::String(seed));
    data->setAttribute("history", seedTexts.joinIntoString(","));
    data->setAttribute("historyIndex", s.seedIndex);
    data->setAttribute("uiScale", static_cast<double>(s.uiScale));
    data->setAttribute("chain", s.chainEnabled ? 1 : 0);
    data->setAttribute("gatePattern", static_cast<int>(s.gatePattern));

    for (size_t i = 0; i < s.memories.size(); ++i)
    {
        if (s.memories[i].empty())
            continue;
        juce::StringArray notes;
        for (const auto& e : s.memories[i])
            notes.add(formatNote(e));
        auto* pattern = data->createNewChildElement(kPatternTag);
        pattern->setAttribute("slot", static_cast<int>(i));
        pattern->setAttribute("events", notes.joinIntoString(";"));
    }

    for (size_t i = 0; i < s.slots.size(); ++i)
    {
        if (s.slots[i] == nullptr)
            continue;
        auto* slot = data->createNewChildElement(kSlotTag);
        slot->setAttribute("index", static_cast<int>(i));
        slot->setAttribute("name", s.slots[i]->name);
        slot->setAttribute("audio", hx::encodeSampleAudio(*s.slots[i]).toBase64Encoding());
    }

    copyXmlToBinary(*xml, destData);
}

void HalvexAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Everything is read and checked first; a blob that fails changes nothing.
    auto root = readWrappedXml(data, sizeInBytes);
    if (root == nullptr || !root->getTagName().equalsIgnoreCase(parameters.state.getType().toString()))
        return;

    // Every "HalvexData" leaves the tree (a stray second one would otherwise be saved back and win the
    // next load); the first one counts.
    std::unique_ptr<juce::XmlElement> halvexData;
    auto children = detachChildren(*root);
    std::vector<std::unique_ptr<juce::XmlElement>> params;
    for (auto& child : children)
    {
        if (child->isTextElement())
            continue;
        if (tagIs(*child, kDataTag))
        {
            if (halvexData == nullptr)
                halvexData = std::move(child);
            continue;
        }
        dropText(*child);
        params.push_back(std::move(child));
    }
    reattachChildren(*root, std::move(params));

    root->setTagName(parameters.state.getType().toString());
    clampParameterValues(*root, parameters);
    const auto tree = juce::ValueTree::fromXml(*root);
    const auto values = loadedValues(tree, parameters);

    std::unique_ptr<SessionData> session;
    if (halvexData != nullptr)
        session = std::make_unique<SessionData>(readSessionData(*halvexData));

    // Apply, in order: parameters, history, seeds, editor scale, memories, chain, pattern, gate, slots;
    // all in one hold of the session lock, so no save and no design update sees half a load.
    const juce::ScopedLock hold(sessionLock);
    parameters.replaceState(tree);
    settleLoadedValues(values);
    history.reset();

    if (session != nullptr)
    {
        restoreSeedHistory(session->seeds, session->seedIndex);
        uiScale = session->uiScale;
        memories = session->memories;
        chainEnabled = session->chainEnabled;
        publishPattern();
        gatePattern = session->gatePattern;

        installSlots(session->slots);
    }

    // The loaded parameters are the current design: the update their change triggers must not redesign.
    recordGenerationMarkers();
    publishPattern();
}
