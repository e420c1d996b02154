/*
 * Checks that a session saved by the processor loads back complete, and that damaged or unusual
 * state data costs no more than it must. Most tests save a processor to a binary blob, turn it
 * into XML, edit the XML or its text, wrap it again and load it, usually into a fresh processor
 * whose values, seeds, memories, gate and samples are then compared. A fixture supplies a source
 * session with known contents, built on four samples that are analysed once and shared by its
 * tests. After a load, tests run the pending update or the message loop by hand where the result
 * could still change.
 */
#include "PluginProcessor.h"
#include "SampleAnalysis.h"
#include "Styles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Xml = juce::XmlElement;

// A short plucked tone with a quiet lead-in, so the analysis has an onset to find.
std::shared_ptr<const hx::AnalyzedSample> makeSample(double hz, const juce::String& name,
                                                     double rate = 44100.0)
{
    // The tone lasts 0.3 s with 10 ms of silence in front: 13230 samples and a lead of 441 at 44.1
    // kHz, or 14400 and 480 at 48 kHz.
    const int n = static_cast<int>(rate * 0.3);
    std::vector<float> audio(static_cast<size_t>(n), 0.0f);
    const int lead = static_cast<int>(rate * 0.01);
    for (int i = lead; i < n; ++i)
    {
        const double t = (i - lead) / rate;
        const double env = std::exp(-t * 6.0);
        audio[static_cast<size_t>(i)] = static_cast<float>(
            env * (0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * hz * t) +
                   0.2 * std::sin(2.0 * juce::MathConstants<double>::pi * 2.0 * hz * t + 0.3)));
    }
    return hx::analyzeAudio(audio.data(), n, rate, name);
}

// The four samples the round trips carry, made once.
const std::array<std::shared_ptr<const hx::AnalyzedSample>, 4>& fourSamples()
{
    // Built on the first call and kept for the whole run, so the analysis is paid for once. One
    // sample has a different rate and a non-ASCII name, so both have to survive the XML and the
    // audio encoding.
    static const std::array<std::shared_ptr<const hx::AnalyzedSample>, 4> samples{
        makeSample(110.0, "Bass Hit"), makeSample(220.0, "Pluck"), makeSample(330.0, "Bell é", 48000.0),
        makeSample(440.0, "Lead")};
    return samples;
}

juce::MemoryBlock save(HalvexAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Sends the blob through the same entry point a host uses. The call returns nothing, so a refused
// blob shows only in what the processor holds afterwards.
void load(HalvexAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Gives null when the header or the XML cannot be read, so callers use it on blobs that a
// processor has just saved.
std::unique_ptr<Xml> xmlOf(const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

juce::MemoryBlock wrap(const Xml& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    return block;
}

// Builds the wrapper by hand around text that need not be valid XML, which the XML-based helper
// cannot do. The layout is the four bytes "VC2!" (the integer is written little-endian), a
// four-byte text length, the UTF-8 text and a closing zero that the length leaves out.
juce::MemoryBlock wrapText(const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(text.getNumBytesAsUTF8()));
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
    return block;
}

// Looks at the direct children only and takes the first match in any letter case. The element
// still belongs to the root, so the pointer is good only as long as the root lives; null means
// there is no session data.
Xml* dataOf(Xml& root)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase("HalvexData"))
            return child;
    return nullptr;
}

// Every parameter's plain value, in layout order (a switch set to 0.62 and one set to 1 are both "on").
std::vector<float> plainValues(HalvexAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
    {
        // The conversion goes through each parameter's own range, so values are compared in plain
        // units and not as the 0 to 1 figure a host sees.
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        values.push_back(ranged->convertFrom0to1(ranged->getValue()));
    }
    return values;
}

// Compares by position in the layout, so both processors must list their parameters in the same
// order. The tolerance is 1e-5 up to a magnitude of 1 and grows with the value above that: a tempo
// of 150 may differ by 0.0015.
void expectSameValues(HalvexAudioProcessor& loaded, HalvexAudioProcessor& expected)
{
    const auto a = plainValues(loaded), b = plainValues(expected);
    ASSERT_EQ(a.size(), 38u);
    ASSERT_EQ(b.size(), 38u);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-5f * std::max(1.0f, std::abs(b[i])))
            << loaded.getParameters()[static_cast<int>(i)]->getName(40);
}

float plain(HalvexAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

// The tolerances allow for the rounding of the saved text. Times are written with four decimals,
// an error of at most 0.00005 beats, and velocities with three, at most 0.0005. The note number
// must match exactly.
bool sameNotes(const std::vector<hx::NoteEvent>& a, const std::vector<hx::NoteEvent>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i].start - b[i].start) > 1e-4 || std::abs(a[i].length - b[i].length) > 1e-4 ||
            a[i].note != b[i].note || std::abs(a[i].velocity - b[i].velocity) > 1e-3f)
            return false;
    return true;
}

// Renders one held note and returns the left channel.
std::vector<float> renderNote(HalvexAudioProcessor& p, int blocks = 40)
{
    // Preparing first gives both processors of a comparison the same rate and block size. The note
    // is never released, so the 40 default blocks, about 0.21 s, hold its start and its sustained
    // part.
    p.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 57, 0.9f), 0);
        buffer.clear();
        p.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
    }
    return out;
}

double rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += static_cast<double>(v) * v;
    // The divisor is at least 1, so an empty signal gives 0 and not a division by zero.
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(x.size(), 1)));
}

// A processor in a fully set-up session: every parameter off its default, seeds, memories, chain, gate
// and four samples.
struct SessionFixture : ::testing::Test
{
    SessionFixture()
    {
        // Message loops run below; no test touches the shared link file.
        source.instanceLink.stopTimer();
        const auto params = source.getParameters();
        // The factor 7 steps through all ten remainders, so the normalised values run 0.2, 0.62,
        // 0.44, 0.26 and so on up to 0.74. Neighbouring parameters get different values, so a load
        // that shifted them by one place would show.
        for (int i = 0; i < params.size(); ++i)
            params[i]->setValueNotifyingHost(0.2f + 0.06f * static_cast<float>((i * 7) % 10));
        // These plain values come after the loop, which would otherwise overwrite them.
        source.setParameterPlain("volume", -8.0f);
        source.setParameterPlain("sustain", 0.7f);
        source.setParameterPlain("gate", 0.0f);
        source.setParameterPlain("crush", 0.0f);

        // The seeds include a negative one and one too large for 32 bits, so a load that narrowed
        // them or dropped the sign would fail. Index 1 makes -222 the current seed, neither the
        // first nor the last.
        source.restoreSeedHistory({111, -222, 140737488355327}, 1);
        source.uiScale = 1.25f;
        // Memories 0 and 2 are filled and 1 and 3 stay empty, so a save has to record which slot
        // each pattern belongs to. The last note here runs from 15.5 to 16.75, past the 16-beat
        // loop end, and must keep its full length.
        source.setMemory(0, {{0.0, 1.0, 57, 0.8f}, {2.0, 0.5, 60, 0.8f}, {15.5, 1.25, 64, 0.5f}});
        source.setMemory(2, {{4.0, 4.0, 45, 1.0f}});
        source.setChainEnabled(true);
        source.installSlots(fourSamples());
        // The designed sound follows these choices, so a load that regenerated would change it.
        source.handleUpdateNowIfNeeded();
        // The gate is set after the pending update has run, so whatever that update does to it,
        // 0x5A3C is the value that gets saved.
        source.setGatePattern(0x5A3C);
    }

    // Compares all four slots of the loaded processor with the source. A missing slot or a
    // different length ends the helper at once, since the sample loop below needs two arrays of
    // equal size.
    void expectSameSamples(const HalvexAudioProcessor& loaded) const
    {
        for (size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE("slot " + std::to_string(i));
            const auto& a = source.getSlot(static_cast<int>(i));
            const auto& b = loaded.getSlot(static_cast<int>(i));
            ASSERT_NE(b, nullptr);
            EXPECT_NE(a.get(), b.get()) << "the sample is analysed afresh";
            EXPECT_EQ(b->name, a->name);
            EXPECT_EQ(b->sampleRate, a->sampleRate);
            ASSERT_EQ(b->audio.size(), a->audio.size());
            float worst = 0.0f;
            // Keeps the largest difference over the whole sample, so each slot gives one result
            // and not thousands. The limit of 2e-4 is between six and seven steps of 16-bit audio,
            // where one step is about 3.1e-5.
            for (size_t k = 0; k < a->audio.size(); ++k)
                worst = std::max(worst, std::abs(a->audio[k] - b->audio[k]));
            EXPECT_LT(worst, 2.0e-4f) << "16-bit audio comes back to within its quantisation";
            EXPECT_EQ(b->pitched, a->pitched);
            // The pitch is found again from audio that has been rounded to 16 bits, so it may move
            // a little: 0.2 percent is about 0.22 Hz for a root of 110 Hz.
            EXPECT_NEAR(b->rootHz, a->rootHz, a->rootHz * 0.002f);
            EXPECT_EQ(b->describeRoot(), a->describeRoot());
        }
    }

    HalvexAudioProcessor source;
};
} // namespace

// Follows one session through save, load, the delayed update and rendering. The values are noted
// right after the load, so a later redesign shows up as a difference from them even if the load
// itself was correct.
TEST_F(SessionFixture, RoundTripRestoresTheWholeSessionAndKeepsTheSound)
{
    const auto blob = save(source);

    HalvexAudioProcessor loaded;
    loaded.instanceLink.stopTimer();
    load(loaded, blob);

    expectSameValues(loaded, source);
    const auto values = plainValues(loaded);
    EXPECT_EQ(loaded.getSeeds(), source.getSeeds());
    EXPECT_EQ(loaded.getSeedIndex(), 1);
    EXPECT_EQ(loaded.currentSeed(), -222);
    EXPECT_FLOAT_EQ(loaded.uiScale, 1.25f);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(sameNotes(loaded.getMemory(i), source.getMemory(i))) << "memory " << i;
    EXPECT_TRUE(loaded.isChainEnabled());
    EXPECT_EQ(loaded.getGatePattern(), 0x5A3C);
    expectSameSamples(loaded);
    // At least four, because the pool keeps the samples that are installed in the slots.
    EXPECT_GE(loaded.getKeptSampleCount(), 4u);

    // The parameter changes of the load schedule the design update; it must leave the sound alone.
    loaded.handleUpdateNowIfNeeded();
    // Running the loop for 30 ms lets work posted to the message thread arrive as well, which the
    // direct call above would not cover.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_EQ(plainValues(loaded), values);
    EXPECT_EQ(loaded.getGatePattern(), 0x5A3C);

    // And it sounds like the saved session.
    const auto original = renderNote(source);
    const auto restored = renderNote(loaded);
    // The ratio below divides by this level, so a silent source has to stop the test here.
    ASSERT_GT(rms(original), 1e-3);
    // Levels are compared, not single samples, because the stored audio is rounded and its
    // analysis is made afresh.
    EXPECT_NEAR(rms(restored) / rms(original), 1.0, 0.02);
}

// Pins down the saved format byte by byte and attribute by attribute, since sessions already saved
// depend on it. A change that fails here also changes what other copies of the plug-in will read.
TEST_F(SessionFixture, BlobIsJucesBinaryWrapperAroundOneLineOfXml)
{
    const auto blob = save(source);
    const auto* bytes = static_cast<const juce::uint8*>(blob.getData());
    // Nine bytes are the wrapper alone: a four-byte mark, a four-byte length and the closing zero.
    // The text between them is therefore the blob size less 9, and it starts at byte 8.
    ASSERT_GT(blob.getSize(), 9u);
    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), blob.getSize() - 9);
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);
    const juce::String text = juce::String::fromUTF8(reinterpret_cast<const char*>(bytes + 8),
                                                     static_cast<int>(blob.getSize() - 9));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE(text.containsChar('\n'));

    const auto root = xmlOf(blob);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "PARAMS");
    // There are 38 parameters followed by one element with everything else, so that element has
    // index 38. Adding a parameter changes these numbers.
    ASSERT_EQ(root->getNumChildElements(), 39);
    for (int i = 0; i < 38; ++i)
        EXPECT_EQ(root->getChildElement(i)->getTagName(), "PARAM");
    for (auto* param : source.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        // The lookup goes by id, so the order of the parameter elements does not matter, only that
        // each parameter has one.
        const auto* e = root->getChildByAttribute("id", ranged->paramID);
        ASSERT_NE(e, nullptr) << ranged->paramID;
        EXPECT_NEAR(e->getDoubleAttribute("value"), ranged->convertFrom0to1(ranged->getValue()), 1e-4);
    }

    const auto* data = root->getChildElement(38);
    EXPECT_EQ(data->getTagName(), "HalvexData");
    const juce::StringArray names{"history", "historyIndex", "uiScale", "chain", "gatePattern"};
    ASSERT_EQ(data->getNumAttributes(), names.size());
    // Both the names and their order are fixed here.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(data->getAttributeName(i), names[i]);
    EXPECT_EQ(data->getStringAttribute("history"), "111,-222,140737488355327");
    EXPECT_EQ(data->getStringAttribute("historyIndex"), "1");
    EXPECT_DOUBLE_EQ(data->getDoubleAttribute("uiScale"), 1.25);
    EXPECT_EQ(data->getStringAttribute("chain"), "1");
    // The gate is written as a decimal number: 0x5A3C appears as 23100.
    EXPECT_EQ(data->getStringAttribute("gatePattern"), juce::String(0x5A3C));

    // Two patterns (memories A and C), then four slots, in index order.
    ASSERT_EQ(data->getNumChildElements(), 6);
    const auto* a = data->getChildElement(0);
    EXPECT_EQ(a->getTagName(), "Pattern");
    EXPECT_EQ(a->getStringAttribute("slot"), "0");
    // Each note is start, length, note number and velocity with single spaces between them, and a
    // semicolon separates notes. Times have four decimals and velocities three, which sets the
    // precision a load can give back.
    EXPECT_EQ(a->getStringAttribute("events"),
              "0.0000 1.0000 57 0.800;2.0000 0.5000 60 0.800;15.5000 1.2500 64 0.500");
    EXPECT_EQ(data->getChildElement(1)->getStringAttribute("slot"), "2");
    EXPECT_EQ(data->getChildElement(1)->getStringAttribute("events"), "4.0000 4.0000 45 1.000");

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE("slot " + std::to_string(i));
        // The two patterns take children 0 and 1, so slot i is child 2 + i.
        const auto* slot = data->getChildElement(2 + i);
        const auto& sample = *fourSamples()[static_cast<size_t>(i)];
        EXPECT_EQ(slot->getTagName(), "Slot");
        EXPECT_EQ(slot->getStringAttribute("index"), juce::String(i));
        EXPECT_EQ(slot->getStringAttribute("name"), sample.name);

        const auto audio = slot->getStringAttribute("audio");
        juce::MemoryBlock flacBytes;
        // The text is JUCE's own base64 form, the byte count, a dot and then the data. Encoding
        // the decoded bytes again must give the same text, so nothing is left over or missing at
        // its end.
        ASSERT_TRUE(flacBytes.fromBase64Encoding(audio));
        EXPECT_TRUE(audio.startsWith(juce::String(static_cast<int>(flacBytes.getSize())) + "."));
        EXPECT_EQ(flacBytes.toBase64Encoding(), audio);
        juce::FlacAudioFormat flac;
        // The stream reads from flacBytes without copying it, so the bytes have to outlive the
        // reader. They do, because they are declared first.
        std::unique_ptr<juce::AudioFormatReader> reader(
            flac.createReaderFor(new juce::MemoryInputStream(flacBytes, false), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->numChannels, 1u);
        EXPECT_EQ(reader->bitsPerSample, 16u);
        EXPECT_EQ(reader->sampleRate, sample.sampleRate);
        EXPECT_EQ(reader->lengthInSamples, static_cast<juce::int64>(sample.audio.size()));
    }
}

// An empty memory or slot writes no element at all. The scalar attributes are still written, with
// one starting seed, and the gate is compared with the processor's own default.
TEST(SessionState, EmptySessionWritesNoPatternsOrSlots)
{
    HalvexAudioProcessor p;
    const auto root = xmlOf(save(p));
    const auto* data = dataOf(*root);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getNumChildElements(), 0);
    EXPECT_EQ(data->getStringAttribute("history"), "20240611");
    EXPECT_EQ(data->getStringAttribute("chain"), "0");
    EXPECT_EQ(data->getIntAttribute("gatePattern"), p.getGatePattern());
}

// Attribute readings of "HalvexData": what is written, what the processor makes of it.
TEST(SessionState, DataAttributesAreReadForgivinglyAndClamped)
{
    // The edit changes the saved element before the load and the check looks at the processor that
    // loaded it.
    struct Case
    {
        const char* what;
        std::function<void(Xml&)> edit;
        std::function<void(const HalvexAudioProcessor&)> check;
    };
    // These helpers return functions that run later, so they capture by value. The text pointers
    // they keep stay valid because they point to string literals.
    const auto seedsAre = [](std::vector<juce::int64> want)
    { return [want](const HalvexAudioProcessor& p) { EXPECT_EQ(p.getSeeds(), want); }; };
    const auto indexIs = [](int want)
    { return [want](const HalvexAudioProcessor& p) { EXPECT_EQ(p.getSeedIndex(), want); }; };
    const auto gateIs = [](int want)
    { return [want](const HalvexAudioProcessor& p) { EXPECT_EQ(p.getGatePattern(), want); }; };
    const auto setting = [](const char* name, const char* value)
    { return [name, value](Xml& d) { d.setAttribute(name, value); }; };
    const auto removing = [](const char* name) { return [name](Xml& d) { d.removeAttribute(name); }; };
    const auto indexWith = [](const char* history, const char* index)
    {
        return [history, index](Xml& d)
        {
            d.setAttribute("history", history);
            d.setAttribute("historyIndex", index);
        };
    };

    // Odd values become the nearest usable one. An index of 4294967297 is 2^32 + 1 and would turn
    // into 1 if cut to 32 bits, so expecting 2, the last seed, shows that it is clamped first. In
    // a seed list "abc" counts as 0 and "12x" as 12, while empty entries vanish; a list with
    // nothing left becomes the single seed 1. A gate of 70000 keeps its low 16 bits, 4464.
    const std::vector<Case> cases{
        {"index past the end", indexWith("1,2,3", "500"), indexIs(2)},
        {"negative index", indexWith("1,2,3", "-4"), indexIs(0)},
        {"index beyond 64 bits", indexWith("1,2,3", "99999999999999999999999"), indexIs(2)},
        {"index that wraps 32 bits", indexWith("1,2,3", "4294967297"), indexIs(2)},
        {"missing index", removing("historyIndex"), indexIs(0)},
        {"doubled commas", setting("history", ",,5,,"), seedsAre({5})},
        {"empty history", setting("history", ""), seedsAre({1})},
        {"missing history", removing("history"), seedsAre({1})},
        {"junk and signs", setting("history", "7,abc,-3,12x, 4,+6"), seedsAre({7, 0, -3, 12, 4, 6})},
        {"seed beyond 64 bits", setting("history", "99999999999999999999"),
         seedsAre({std::numeric_limits<juce::int64>::max()})},
        {"attribute names are exact",
         [](Xml& d)
         {
             // Element tags are read in any letter case but attribute names are not. The misspelt
             // index is ignored and the missing one counts as 0; accepting it would give 2.
             d.setAttribute("history", "1,2,3");
             d.removeAttribute("historyIndex");
             d.setAttribute("HistoryIndex", "2");
         },
         indexIs(0)},
        {"gate kept to 16 bits", setting("gatePattern", "70000"), gateIs(70000 & 0xFFFF)},
        {"negative gate", setting("gatePattern", "-1"), gateIs(0xFFFF)},
        {"missing gate", removing("gatePattern"), gateIs(0xFFFF)},
        {"missing scale", removing("uiScale"),
         [](const HalvexAudioProcessor& p) { EXPECT_EQ(p.uiScale, 1.0f); }},
        {"scale kept as written", setting("uiScale", "3.5"),
         [](const HalvexAudioProcessor& p) { EXPECT_EQ(p.uiScale, 3.5f); }},
        {"infinite scale", setting("uiScale", "1e999"),
         [](const HalvexAudioProcessor& p) { EXPECT_EQ(p.uiScale, 1.0f); }},
        {"chain as text", setting("chain", "true"),
         [](const HalvexAudioProcessor& p) { EXPECT_TRUE(p.isChainEnabled()); }},
        {"missing chain", removing("chain"),
         [](const HalvexAudioProcessor& p) { EXPECT_FALSE(p.isChainEnabled()); }},
    };
    // The saved values differ from the fallbacks expected for missing attributes: index 2 and not
    // 0, scale 2 and not 1, chain on and not off. An edit that failed to remove its attribute
    // would therefore be noticed.
    HalvexAudioProcessor writer;
    writer.restoreSeedHistory({10, 20, 30}, 2);
    writer.uiScale = 2.0f;
    writer.setChainEnabled(true);
    writer.setGatePattern(0x1234);
    const auto base = xmlOf(save(writer));

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case edits its own copy and loads it into a new processor, so no case sees the
        // changes of another.
        auto root = std::make_unique<Xml>(*base);
        c.edit(*dataOf(*root));
        HalvexAudioProcessor p;
        load(p, wrap(*root));
        c.check(p);
    }
}

// The list holds 1000 to 250000 in steps of 1000. Keeping the last 200 drops the first 50, so it
// begins at 51000. Index 239 points to 240000, and the index has to move down by the same 50, to
// 189, to stay on that seed.
TEST(SessionState, LongSeedListKeepsTheNewest200AndTheCurrentSeed)
{
    juce::StringArray seeds;
    for (int i = 1; i <= 250; ++i)
        seeds.add(juce::String(i * 1000));
    HalvexAudioProcessor writer;
    auto root = xmlOf(save(writer));
    dataOf(*root)->setAttribute("history", seeds.joinIntoString(","));
    dataOf(*root)->setAttribute("historyIndex", 239);

    HalvexAudioProcessor p;
    load(p, wrap(*root));
    ASSERT_EQ(p.getSeeds().size(), 200u);
    EXPECT_EQ(p.getSeeds().front(), 51000);
    EXPECT_EQ(p.getSeeds().back(), 250000);
    EXPECT_EQ(p.currentSeed(), 240000);
}

TEST(SessionState, PatternsSkipBadSlotsAndDropMalformedNotesOneByOne)
{
    HalvexAudioProcessor writer;
    auto root = xmlOf(save(writer));
    auto* data = dataOf(*root);
    // A null slot leaves the attribute out altogether, which is a different case from a bad
    // number. The tag is a parameter so that the lower-case form can be tried too.
    const auto addPattern = [data](const char* tag, const char* slot, const char* events)
    {
        auto* e = data->createNewChildElement(tag);
        if (slot != nullptr)
            e->setAttribute("slot", slot);
        e->setAttribute("events", events);
    };
    // The three patterns with a bad or missing slot carry a good note. If a missing slot were read
    // as 0, that note would turn up in memory 0, which is checked to be empty.
    addPattern("Pattern", "4", "0.0000 1.0000 60 0.800");
    addPattern("Pattern", "-1", "0.0000 1.0000 60 0.800");
    addPattern("Pattern", nullptr, "0.0000 1.0000 60 0.800");
    // Of these entries the first and the last survive. The others have three fields, five fields,
    // nothing at all, a doubled space and a start that is not a number, and each is dropped
    // without ending the list.
    addPattern("Pattern", "1",
               "0.0000 1.0000 60 0.800;1.0000 1.0000 61;2.0000 1.0000 62 0.500 9;;3.0000  1.0000 63 0.5;"
               "nan 1.0000 64 0.500;4.5000 0.2500 65 0.250");
    // Well-formed notes with values out of range are kept and clamped. Note 300 becomes 127 and
    // velocity 7 becomes 1, while the start of -2 becomes 0, the length of 99 becomes 16 and note
    // -5 becomes 0.
    addPattern("pattern", "3", "1.0000 2.0000 300 7.000;-2.0000 99.0000 -5 -1.000");

    HalvexAudioProcessor p;
    load(p, wrap(*root));
    EXPECT_TRUE(p.getMemory(0).empty());
    EXPECT_TRUE(p.getMemory(2).empty());
    EXPECT_TRUE(sameNotes(p.getMemory(1), {{0.0, 1.0, 60, 0.8f}, {4.5, 0.25, 65, 0.25f}}));
    // Values outside a 16-beat pattern of MIDI notes are clamped.
    EXPECT_TRUE(sameNotes(p.getMemory(3), {{1.0, 2.0, 127, 1.0f}, {0.0, 16.0, 0, 0.0f}}));
}

TEST(SessionState, PatternLoadIsPublishedAsTheChain)
{
    HalvexAudioProcessor writer;
    writer.setMemory(2, {{0.0, 1.0, 50, 0.8f}});
    writer.setMemory(3, {{1.0, 1.0, 52, 0.8f}});
    writer.setChainEnabled(true);
    HalvexAudioProcessor p;
    load(p, save(writer));
    double loopBeats = 0.0;
    const auto events = p.playingEvents(loopBeats);
    // Two filled memories of 16 beats each make a loop of 32, and the two empty ones take no time.
    // The note at beat 1 of memory 3 therefore starts at 16 + 1 = 17.
    EXPECT_EQ(loopBeats, 32.0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].start, 17.0);
}

// One damaged "Slot" costs only that slot.
TEST_F(SessionFixture, DamagedSlotLeavesTheOtherSlotsLoaded)
{
    const auto base = xmlOf(save(source));
    const auto slotAudio = [&base](int index)
    {
        for (auto* e : dataOf(*base)->getChildIterator())
            if (e->getTagName() == "Slot" && e->getIntAttribute("index") == index)
                return e->getStringAttribute("audio");
        return juce::String();
    };
    // Slot 2 is the one that gets damaged. It has loaded neighbours on both sides, so a failure
    // that stopped the loop or shifted the slots would be seen in them.
    const auto good = slotAudio(2);
    juce::MemoryBlock flacBytes;
    ASSERT_TRUE(flacBytes.fromBase64Encoding(good));

    const auto encoded = [](const void* data, size_t size)
    { return juce::MemoryBlock(data, size).toBase64Encoding(); };
    auto cutHeader = flacBytes;
    // A FLAC stream begins with a 4-byte mark, a 4-byte block header and 34 bytes of stream
    // information, 42 in all, so 30 bytes end inside that information.
    cutHeader.setSize(30);
    auto unknownLength = flacBytes; // the reader would decode everything to count it
    // The total sample count of a FLAC header takes 36 bits, the low half of byte 21 and bytes 22
    // to 25. With all of them cleared the count is 0, which the format defines as unknown. The
    // high half of byte 21 belongs to the sample size and is kept.
    for (int i = 22; i < 26; ++i)
        unknownLength[i] = 0;
    unknownLength[21] = static_cast<char>(unknownLength[21] & 0xF0);
    auto flippedFlac = flacBytes;
    // Starting at byte 200 leaves the stream header readable, so the damage is met while decoding
    // and not when the stream is opened.
    for (size_t i = 200; i < flippedFlac.getSize(); i += 7)
        flippedFlac[i] = static_cast<char>(flippedFlac[i] ^ 0x5A);
    auto fastFlac = flacBytes; // stream header claiming 1 MHz
    // The sample rate fills bytes 18 and 19 and the high half of byte 20. That half is 0 for this
    // sample's 48000 Hz (0x0BB80), so the new bytes give 0xF4240, which is 1000000.
    fastFlac[18] = static_cast<char>(0xF4);
    fastFlac[19] = static_cast<char>(0x24);
    auto silent = std::vector<char>(flacBytes.getSize(), 0);

    // The first cases damage the text around the bytes: its count, its alphabet or its length. The
    // later ones are encoded correctly and carry bytes that are not usable audio, so both stages
    // of reading a slot are covered.
    const std::vector<std::pair<const char*, juce::String>> damaged{
        {"no count", "AAAA"},
        {"negative count", "-5.AAAAAAAA"},
        {"huge count", "2147483647.AAAA"},
        {"count beyond 32 bits", "99999999999999.AAAA"},
        {"count the text cannot back", juce::String(static_cast<int>(flacBytes.getSize() + 100)) +
                                           good.fromFirstOccurrenceOf(".", true, false)},
        {"character outside the alphabet", good.replaceSection(good.length() / 2, 1, "/")},
        {"empty", ""},
        {"zero bytes", "0."},
        {"not FLAC", encoded(silent.data(), silent.size())},
        {"stream header cut short", cutHeader.toBase64Encoding()},
        {"unknown length", unknownLength.toBase64Encoding()},
        {"flipped bits", flippedFlac.toBase64Encoding()},
        {"implausible rate", fastFlac.toBase64Encoding()},
    };

    for (const auto& [what, audio] : damaged)
    {
        SCOPED_TRACE(what);
        auto root = std::make_unique<Xml>(*base);
        // Pattern elements have no index attribute and read as 0 here. Matching on the index alone
        // is enough for slot 2, but for slot 0 it would change the patterns as well.
        for (auto* e : dataOf(*root)->getChildIterator())
            if (e->getIntAttribute("index") == 2)
                e->setAttribute("audio", audio);
        HalvexAudioProcessor p;
        load(p, wrap(*root));
        for (int i : {0, 1, 3})
            EXPECT_NE(p.getSlot(i), nullptr) << "slot " << i;
        // Flipped bits inside the frames may still decode to some sound; everything else is refused.
        if (juce::String(what) != "flipped bits")
        {
            EXPECT_EQ(p.getSlot(2), nullptr);
        }
        EXPECT_EQ(p.getSeeds(), source.getSeeds()) << "the rest of the session still loads";
    }
}

TEST_F(SessionFixture, SlotElementsWithBadIndicesAreIgnored)
{
    auto root = xmlOf(save(source));
    auto* data = dataOf(*root);
    // The text is copied before the slot elements are deleted, so real, decodable audio is left to
    // put into the new ones. Whatever is refused below is refused for its index alone.
    const auto audio = data->getChildByAttribute("index", "1")->getStringAttribute("audio");
    data->deleteAllChildElementsWithTagName("Slot");
    const auto add = [&](const char* tag, const char* index)
    {
        auto* e = data->createNewChildElement(tag);
        if (index != nullptr)
            e->setAttribute("index", index);
        e->setAttribute("name", juce::String(tag) + (index != nullptr ? index : ""));
        e->setAttribute("audio", audio);
    };
    add("Slot", "4");
    add("Slot", "-1");
    // A missing index must not be taken for 0, which is why slot 0 is checked to be empty.
    add("Slot", nullptr);
    // The one element with a usable index also has a lower-case tag. Its name, "slot3", shows that
    // this element filled the slot.
    add("slot", "3");

    HalvexAudioProcessor p;
    load(p, wrap(*root));
    EXPECT_EQ(p.getSlot(0), nullptr);
    EXPECT_EQ(p.getSlot(1), nullptr);
    EXPECT_EQ(p.getSlot(2), nullptr);
    ASSERT_NE(p.getSlot(3), nullptr);
    EXPECT_EQ(p.getSlot(3)->name, "slot3");
}

TEST_F(SessionFixture, LowerCaseTagsAreAcceptedThroughout)
{
    // The tags are changed in the text, so the result needs the text wrapper. Only the root, the
    // session data, the patterns and the slots change case; the parameter elements keep theirs,
    // because "<PARAMS" does not match "<PARAM ".
    auto text = xmlOf(save(source))->toString(Xml::TextFormat().singleLine());
    text = text.replace("<PARAMS", "<params")
               .replace("</PARAMS>", "</params>")
               .replace("<HalvexData", "<halvexdata")
               .replace("</HalvexData>", "</halvexdata>")
               .replace("<Pattern", "<pattern")
               .replace("<Slot", "<slot");
    // Confirms that the replacement took place; without it the test would load an ordinary session
    // and pass for nothing.
    ASSERT_TRUE(text.contains("<halvexdata"));
    HalvexAudioProcessor p;
    load(p, wrapText(text));
    expectSameValues(p, source);
    EXPECT_EQ(p.getSeeds(), source.getSeeds());
    EXPECT_TRUE(sameNotes(p.getMemory(0), source.getMemory(0)));
    expectSameSamples(p);
    // The session data never ends up inside the parameter tree, and the next save is in canonical form.
    EXPECT_FALSE(p.parameters.state.getChildWithName("halvexdata").isValid());
    const auto again = xmlOf(save(p));
    EXPECT_EQ(again->getTagName(), "PARAMS");
    // Still 38 parameters and one data element: a lower-case copy left in the tree would be saved
    // as a further child.
    EXPECT_EQ(again->getNumChildElements(), 39);
}

// State without the session element loads parameters only. Everything that element would have
// carried has to stay as it was, and the undo history is emptied because its steps belong to the
// parameters before the load.
TEST_F(SessionFixture, PlainParameterStateKeepsSamplesSeedsAndMemories)
{
    HalvexAudioProcessor other;
    other.setParameterPlain("bpm", 150.0f);
    auto root = xmlOf(save(other));
    root->removeChildElement(dataOf(*root), true);

    // The slots are copied before the load so their pointers can be compared afterwards. An
    // unchanged version number shows that they were not even installed again.
    const auto slotsBefore = source.getSlots();
    const int versionBefore = source.getSlotsVersion();
    load(source, wrap(*root));
    EXPECT_FLOAT_EQ(plain(source, "bpm"), 150.0f);
    EXPECT_EQ(source.getSlots(), slotsBefore);
    EXPECT_EQ(source.getSlotsVersion(), versionBefore);
    EXPECT_EQ(source.getSeeds(), (std::vector<juce::int64>{111, -222, 140737488355327}));
    EXPECT_EQ(source.getSeedIndex(), 1);
    EXPECT_EQ(source.getMemory(0).size(), 3u);
    EXPECT_EQ(source.getGatePattern(), 0x5A3C);
    EXPECT_TRUE(source.history.undoStack.empty());

    // The loaded parameters are not redesigned by the update their change causes.
    source.handleUpdateNowIfNeeded();
    EXPECT_FLOAT_EQ(plain(source, "bpm"), 150.0f);
    expectSameValues(source, other);
}

// A session loads to the same values whatever the instance held. A skewed range does not give back
// exactly the value written through it, so an instance that already holds the saved value (it made the
// design, or stepped back to its seed) holds a finer one than the file can say.
TEST(SessionState, LoadGivesTheSameValuesWhateverTheInstanceHeld)
{
    HalvexAudioProcessor writer, held, fresh;
    for (const char* id : {"attack", "decay", "release"})
    {
        // The short times, where the skew is steepest, in fine steps.
        const auto range = writer.parameters.getParameter(id)->getNormalisableRange();
        // One step is 1/5000 of the range, so 250 steps cover roughly the lowest 5 percent of it.
        const float step = (range.end - range.start) / 5000.0f;
        for (int i = 0; i < 250; ++i)
        {
            const float value = range.start + static_cast<float>(i) * step;
            writer.setParameterPlain(id, value);
            const auto blob = save(writer);
            // One processor already holds the very value that was saved and the other sits at the
            // far end of the range. If a load skipped a parameter that seemed unchanged, the first
            // would keep its finer value and the two would differ.
            held.setParameterPlain(id, value);
            fresh.setParameterPlain(id, range.end);
            load(held, blob);
            load(fresh, blob);
            // The comparison is exact on purpose, since the difference it looks for is no bigger
            // than a rounding error.
            EXPECT_EQ(held.history.capture(), fresh.history.capture()) << id << " at " << value;
        }
    }
}

TEST(SessionState, ParameterValuesOutsideTheirRangeAreClamped)
{
    HalvexAudioProcessor writer;
    auto root = xmlOf(save(writer));
    // A null value removes the attribute, to tell a missing value from an unreadable one.
    const auto setValue = [&root](const char* id, const char* value)
    {
        auto* e = root->getChildByAttribute("id", id);
        if (value == nullptr)
            e->removeAttribute("value");
        else
            e->setAttribute("value", value);
    };
    setValue("bpm", "1e9");
    setValue("volume", "nan");
    setValue("unison", "-50");
    setValue("tilt", "-inf");
    setValue("octave", "inf");
    // Text that is no number reads as 0, which is below the range of this parameter and is raised
    // to its minimum of 0.001. A value of "nan" is treated differently and gives the default.
    setValue("attack", "junk");
    setValue("key", nullptr);
    // Too large for a double, so it reads as infinity and ends at the last style in the list.
    setValue("style", "1e400");

    HalvexAudioProcessor p;
    load(p, wrap(*root));
    EXPECT_FLOAT_EQ(plain(p, "bpm"), 220.0f);
    EXPECT_FLOAT_EQ(plain(p, "volume"), -6.0f) << "a non-number gives the default";
    EXPECT_FLOAT_EQ(plain(p, "unison"), 1.0f);
    EXPECT_FLOAT_EQ(plain(p, "tilt"), -1.0f);
    EXPECT_FLOAT_EQ(plain(p, "octave"), 2.0f);
    EXPECT_FLOAT_EQ(plain(p, "attack"), 0.001f);
    EXPECT_FLOAT_EQ(plain(p, "key"), 9.0f) << "a missing value gives the default";
    EXPECT_EQ(plain(p, "style"), static_cast<float>(hx::styleNames().size() - 1));
    for (auto* param : p.getParameters())
        EXPECT_TRUE(std::isfinite(param->getValue()));
}

// Blobs that fail the checks change nothing at all.
TEST_F(SessionFixture, DamagedOrForeignBlobsAreIgnored)
{
    const auto good = save(source);
    const auto text = xmlOf(good)->toString(Xml::TextFormat().singleLine());

    // The elements are opened and never closed. A parser that calls itself for each level could
    // run out of stack on 100000 of them.
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";
    // Each entity stands for eight of the next, and the third refers back to the first, so
    // expanding them in full would never end.
    juce::String laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY a \"&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY b \"&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY c \"&a;&a;&a;\">]><PARAMS x=\"&a;\"/>";

    juce::MemoryBlock wrongMagic = good;
    wrongMagic[0] = 'X';
    juce::MemoryBlock zeroLength = good;
    // Bytes 4 to 7 hold the text length, so the mark is still right and the text is still there,
    // but it is declared empty.
    std::memset(static_cast<char*>(zeroLength.getData()) + 4, 0, 4);
    // The length in the header stays as it was and now promises more text than follows.
    const juce::MemoryBlock truncated(good.getData(), good.getSize() / 2);
    const juce::MemoryBlock headerOnly(good.getData(), 8);
    juce::MemoryBlock badUtf8 = wrapText(text);
    // The text starts at byte 8, so this falls inside it. The byte 0xC0 cannot occur in valid
    // UTF-8.
    static_cast<char*>(badUtf8.getData())[60] = static_cast<char>(0xC0);
    juce::MemoryBlock garbage(4096);
    juce::Random random(7);
    random.fillBitsRandomly(garbage.getData(), garbage.getSize());
    // Putting back the good mark and length lets the blob past the first check, so the random body
    // itself has to be refused. The generator has a fixed seed, so each run sees the same bytes.
    std::memcpy(garbage.getData(), good.getData(), 8);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> blobs{
        {"nothing", {}},
        {"header only", headerOnly},
        {"wrong magic", wrongMagic},
        {"zero length", zeroLength},
        {"cut in half", truncated},
        {"foreign root", wrapText(text.replace("PARAMS", "OTHER"))},
        {"unparsable", wrapText("<?xml version=\"1.0\"?><PARAMS <<")},
        {"nested 100000 deep", wrapText("<PARAMS>" + deep)},
        {"entity expansion", wrapText(laughs)},
        {"invalid UTF-8", badUtf8},
        {"random body", garbage},
        {"not XML at all", wrapText("hello")},
        // The tree would size a "base64:" property from its stated count alone.
        {"binary property", wrapText(text.replace("<PARAM ", "<PARAM base64:x=\"2000000000.AA\" "))},
        {"unterminated closing tag", wrapText(text.replace("</PARAMS>", "</PARAMS"))},
    };

    const int version = source.getSlotsVersion();
    const auto expected = plainValues(source);
    for (const auto& [what, blob] : blobs)
    {
        SCOPED_TRACE(what);
        // An empty blob is passed as a null pointer with size 0, as a host with nothing stored
        // might do.
        source.setStateInformation(blob.isEmpty() ? nullptr : blob.getData(),
                                   static_cast<int>(blob.getSize()));
        EXPECT_EQ(source.getSlotsVersion(), version);
        EXPECT_EQ(plainValues(source), expected);
        EXPECT_EQ(source.getSeeds().size(), 3u);
    }
    // All the blobs went into the same processor, so a change made by one of them would remain.
    // Saving once more and comparing every byte also covers what the loop does not look at, such
    // as the memories, the gate and the audio.
    EXPECT_TRUE(save(source).matches(good.getData(), good.getSize()));
}

TEST_F(SessionFixture, LoadOffTheMessageThreadDefersTheHistoryReset)
{
    // Starts from an empty history and commits one change, so there is an undo step whose removal
    // can be watched.
    source.history.doReset();
    source.setParameterPlain("drive", 0.9f);
    source.history.commit();
    ASSERT_FALSE(source.history.undoStack.empty());

    const auto blob = save(source);
    // The load runs on a thread of its own, as a host may do it. Joining before the check means
    // the load has finished, so a history that is still full was left alone and not merely reached
    // too early.
    std::thread host([&] { load(source, blob); });
    host.join();
    EXPECT_FALSE(source.history.undoStack.empty()) << "the history is only touched on the message thread";
    // The reset waits for the message thread, which does nothing in this test until the loop is
    // run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(250);
    EXPECT_TRUE(source.history.undoStack.empty());
}

// The fuzzer's seed corpus: real sessions, a plain parameter state and damaged ones, small enough for
// its input limit. NZ_WRITE_FUZZ_CORPUS=1 writes them afresh; otherwise each must load as its name says.
TEST(SessionState, FuzzSeedCorpusLoadsAsItsNamesSay)
{
    const auto folder = juce::File(NZ_TEST_DATA_DIR)
                            .getParentDirectory()
                            .getParentDirectory()
                            .getChildFile("fuzz/corpus/state");
    const auto tiny = [](double hz, const char* name)
    {
        // At 22050 Hz these 1500 samples last 68 ms. They are kept this short so that four of them
        // still fit into a corpus file of 64 KB.
        std::vector<float> audio(1500, 0.0f);
        for (size_t i = 40; i < audio.size(); ++i)
            audio[i] = static_cast<float>(
                0.8 * std::exp(-(double)i / 600.0) *
                std::sin(2.0 * juce::MathConstants<double>::pi * hz * (double)i / 22050.0));
        return hx::analyzeAudio(audio.data(), static_cast<int>(audio.size()), 22050.0, name);
    };

    // Any value that is not empty turns writing on. The files just written are then loaded by the
    // checks below, so a new corpus is tested in the same run.
    if (juce::SystemStats::getEnvironmentVariable("NZ_WRITE_FUZZ_CORPUS", {}).isNotEmpty())
    {
        folder.createDirectory();
        const auto write = [&folder](const char* name, const juce::MemoryBlock& blob)
        { ASSERT_TRUE(folder.getChildFile(name).replaceWithData(blob.getData(), blob.getSize())); };

        HalvexAudioProcessor full;
        full.restoreSeedHistory({3, 1234567, -9}, 1);
        full.setMemory(0, {{0.0, 1.0, 57, 0.8f}, {2.5, 0.5, 64, 0.6f}});
        full.setMemory(3, {{8.0, 4.0, 45, 1.0f}});
        full.setChainEnabled(true);
        full.installSlots({tiny(220.0, "a"), tiny(330.0, "b"), tiny(440.0, "c"), tiny(550.0, "d")});
        const auto fullBlob = save(full);
        write("session-four-slots.state", fullBlob);

        HalvexAudioProcessor one;
        one.storeMemory(2);
        one.installSlots({nullptr, tiny(110.0, "low"), nullptr, nullptr});
        auto text = xmlOf(save(one))->toString(Xml::TextFormat().singleLine());
        write("session-lower-case.state", wrapText(text.replace("<PARAMS", "<params")
                                                       .replace("</PARAMS", "</params")
                                                       .replace("<HalvexData", "<halvexdata")
                                                       .replace("</HalvexData", "</halvexdata")
                                                       .replace("<Slot", "<slot")
                                                       .replace("<Pattern", "<pattern")));

        auto plainRoot = xmlOf(save(one));
        plainRoot->removeChildElement(dataOf(*plainRoot), true);
        write("plain-params.state", wrap(*plainRoot));

        // Three fifths of the blob keep the header, whose length no longer matches what follows.
        write("damaged-cut.state", juce::MemoryBlock(fullBlob.getData(), fullBlob.getSize() * 3 / 5));
        auto badSlot = xmlOf(fullBlob);
        // The negative byte count spoils one slot of four and leaves the rest of the session
        // readable.
        dataOf(*badSlot)->getChildByAttribute("index", "1")->setAttribute("audio", "-12.AAAA");
        write("damaged-slot.state", wrap(*badSlot));
    }

    const auto files = folder.findChildFiles(juce::File::findFiles, false, "*.state");
    // The count is exact, so a missing file or a forgotten extra one fails here before any is
    // loaded.
    ASSERT_EQ(files.size(), 5);
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        juce::MemoryBlock blob;
        ASSERT_TRUE(file.loadFileAsData(blob));
        EXPECT_LE(blob.getSize(), 65536u) << "within the fuzzer's input limit";
        HalvexAudioProcessor p;
        const int version = p.getSlotsVersion();
        load(p, blob);
        const auto name = file.getFileName();
        int slots = 0;
        for (const auto& slot : p.getSlots())
            slots += slot != nullptr ? 1 : 0;
        // The cut blob is refused as a whole and the plain state has no slots, so neither may
        // install any. Of the others, the full session fills four slots, the one with a damaged
        // slot three, and the lower-case one its single slot.
        if (name.startsWith("damaged-cut") || name.startsWith("plain"))
            EXPECT_EQ(p.getSlotsVersion(), version);
        else
            EXPECT_EQ(slots, name.contains("four") ? 4 : name.contains("damaged-slot") ? 3 : 1);
    }
}

// Text and elements by the hundred thousand: tidying the tree must stay linear (walking the child list
// for every removal would take minutes here).
TEST(SessionState, HugeNumbersOfChildrenLoadQuickly)
{
    HalvexAudioProcessor writer;
    writer.setParameterPlain("bpm", 99.0f);
    auto text = xmlOf(save(writer))->toString(Xml::TextFormat().singleLine());
    std::string filler;
    // Every repeat adds a piece of loose text and another session element, 400000 extra children
    // in all, placed after the real ones.
    for (int i = 0; i < 200000; ++i)
        filler += "x<HalvexData/>";
    text = text.replace("</PARAMS>", juce::String(filler) + "</PARAMS>");

    HalvexAudioProcessor p;
    load(p, wrapText(text));
    EXPECT_FLOAT_EQ(plain(p, "bpm"), 99.0f);
    // Only the parameters are left in the tree: both the loose text and all the session elements
    // have been taken out.
    EXPECT_EQ(p.parameters.state.getNumChildren(), 38);
}
