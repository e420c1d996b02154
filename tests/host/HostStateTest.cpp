// Round-trips a whole session through the built VST3 and LV2 binaries in JUCE's own hosting: the
// plug-in's state blob travels inside each format's own wrapper, and everything in it must survive.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostSupport.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace
{
using Xml = juce::XmlElement;

} // namespace

namespace
{

// A slot sample as the plug-in keeps it: 32 samples of run-up, then a decaying tone peaking near 0.95.
std::vector<float> slotAudio(double hz, double rate)
{
    // Truncates, so 22050 Hz gives 5512 samples (5512.5 cut down) and 44100 Hz gives 11025. The
    // samples before index 32 stay at zero.
    const int n = static_cast<int>(rate * 0.25);
    std::vector<float> audio(static_cast<size_t>(n), 0.0f);
    for (int i = 32; i < n; ++i)
    {
        // Time counts from the onset, not from the start of the buffer. With the phase offset of
        // 1.2 the tone starts at 0.95 * sin(1.2), about 0.89, so silence is followed by a hard
        // edge instead of a fade-in.
        const double t = (i - 32) / rate;
        audio[static_cast<size_t>(i)] = static_cast<float>(
            0.95 * std::exp(-t * 8.0) * std::sin(2.0 * juce::MathConstants<double>::pi * hz * t + 1.2));
    }
    return audio;
}

// Encodes mono audio as 16-bit FLAC in memory and returns it in JUCE's own base64 text form, or an
// empty string when no writer can be made. decodeFlacText is the inverse, up to the 16-bit
// rounding.
juce::String flacText(const std::vector<float>& audio, double rate)
{
    juce::MemoryBlock block;
    {
        // This inner scope must close before the block is read: destroying the writer finishes the
        // FLAC stream and destroys the output stream, which trims the block to the bytes really
        // written.
        juce::FlacAudioFormat flac;
        auto stream = std::make_unique<juce::MemoryOutputStream>(block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            flac.createWriterFor(stream.get(), rate, 1, 16, {}, 0));
        if (writer == nullptr)
            return {};
        // A writer that was created owns the stream, so the unique_ptr gives it up here. It must
        // not do so before the null check, because on failure the stream still belongs to this
        // function.
        stream.release();
        const float* channels[] = {audio.data()};
        writer->writeFromFloatArrays(channels, 1, static_cast<int>(audio.size()));
    }
    return block.toBase64Encoding();
}

// Returns the first channel as floats and sets rate from the stream's header. On text that does
// not decode, the result is empty and rate keeps the value the caller gave it.
std::vector<float> decodeFlacText(const juce::String& text, double& rate)
{
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(text))
        return {};
    juce::FlacAudioFormat flac;
    // The input stream reads from the block without copying it, so the block has to outlive the
    // reader; declaring it first ensures that. The reader owns the stream, and the true argument
    // has it deleted even if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader(
        flac.createReaderFor(new juce::MemoryInputStream(block, false), true));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    std::vector<float> audio(static_cast<size_t>(reader->lengthInSamples));
    float* channels[] = {audio.data()};
    reader->read(channels, 1, 0, static_cast<int>(audio.size()));
    return audio;
}

// The plug-in's own blob (JUCE's XML-in-binary wrapper) taken out of, and put back into, the state a
// format's host wrapper produces.
struct StateCodec
{
    virtual ~StateCodec() = default;
    // Returns an empty block when the blob can't be found, which callers notice because no XML can
    // be parsed from it.
    virtual juce::MemoryBlock inner(const juce::MemoryBlock& hostState) const = 0;
    // Returns a copy of hostState with only the blob exchanged. hostState must be one that inner
    // can read, since the place to write to is found in it.
    virtual juce::MemoryBlock withInner(const juce::MemoryBlock& hostState,
                                        const juce::MemoryBlock& blob) const = 0;
};

// VST3: XML holding the component's state as text; the component state is our blob followed by the
// wrapper's private data.
struct Vst3Codec : StateCodec
{
    juce::MemoryBlock inner(const juce::MemoryBlock& hostState) const override
    {
        juce::MemoryBlock component;
        const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(),
                                                                static_cast<int>(hostState.getSize()));
        // Fewer than 9 bytes can't hold the two 4-byte header words and the closing zero byte, so
        // this check also keeps the header reads below in bounds.
        if (xml == nullptr || xml->getChildByName("IComponent") == nullptr ||
            !component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText()) ||
            component.getSize() < 9)
            return {};
        // The first little-endian word must match the marker before the second is taken as the
        // length of the XML text. Without a match the length becomes 0 and the state is rejected.
        const auto length =
            juce::ByteOrder::littleEndianInt(component.getData()) == 0x21324356
                ? juce::ByteOrder::littleEndianInt(static_cast<const char*>(component.getData()) + 4)
                : 0u;
        if (length == 0 || length + 9 > component.getSize())
            return {};
        // The stored length counts only the text: 8 header bytes come before it and one zero byte
        // after it. A text of 100 bytes thus makes a blob of 109, and whatever follows in the
        // component is left out.
        return juce::MemoryBlock(component.getData(), length + 9);
    }

    juce::MemoryBlock withInner(const juce::MemoryBlock& hostState,
                                const juce::MemoryBlock& blob) const override
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(),
                                                          static_cast<int>(hostState.getSize()));
        auto* component = xml->getChildByName("IComponent");
        // The old text has to go first, because addTextElement appends and the reader joins all
        // text below the element. The new text is the blob alone, without the trailing data that
        // inner also cuts off; the other elements of the host state stay as they were.
        component->deleteAllTextElements();
        component->addTextElement(blob.toBase64Encoding());
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary(*xml, out);
        return out;
    }
};

// LV2: a Turtle document whose state string is the blob in JUCE's text encoding.
struct Lv2Codec : StateCodec
{
    // Finds the half-open character range of the encoded blob inside the Turtle text, or an empty
    // range if the key is missing.
    static juce::Range<int> encodedRange(const juce::String& turtle)
    {
        const int key = turtle.indexOf("StateString>");
        if (key < 0)
            return {};
        // Skips the whole run of opening quotes, so a literal in single quotes marks (\"...) and
        // one in Turtle's triple quotes both work.
        int start = turtle.indexOfChar(key, '"');
        while (start >= 0 && turtle[start] == '"')
            ++start;
        // The end is the first character outside the alphabet of JUCE's encoding (letters, digits,
        // '.' and '+'), which the closing quote is. In \"\"\"12.Ab+\"\"\" the range covers just
        // 12.Ab+.
        int end = start;
        while (end < turtle.length() && (juce::CharacterFunctions::isLetterOrDigit(turtle[end]) ||
                                         turtle[end] == '.' || turtle[end] == '+'))
            ++end;
        return {start, end};
    }

    juce::MemoryBlock inner(const juce::MemoryBlock& hostState) const override
    {
        const auto turtle = hostState.toString();
        juce::MemoryBlock blob;
        const auto range = encodedRange(turtle);
        if (range.isEmpty() || !blob.fromBase64Encoding(turtle.substring(range.getStart(), range.getEnd())))
            return {};
        return blob;
    }

    juce::MemoryBlock withInner(const juce::MemoryBlock& hostState,
                                const juce::MemoryBlock& blob) const override
    {
        const auto turtle = hostState.toString();
        const auto range = encodedRange(turtle);
        // The range counts characters, not bytes, so the replacement is done on the String and
        // only the result is turned into UTF-8. The new text may be longer or shorter than the old
        // one. The returned block has no terminating zero.
        const auto replaced =
            turtle.replaceSection(range.getStart(), range.getLength(), blob.toBase64Encoding());
        return juce::MemoryBlock(replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    }
};

struct SlotSpec
{
    const char* name;
    double hz;
    double rate;
};
// The position in this array is also the slot index written to the session. Each slot has its own
// pitch and rate, so swapped slots or a lost rate show up, and one name holds a non-ASCII
// character, which is why names are read with fromUTF8.
const SlotSpec kSlots[] = {{"Kick Body", 55.0, 44100.0},
                           {"Pluck", 220.0, 48000.0},
                           {"Voice ä", 330.0, 22050.0},
                           {"Bell", 660.0, 96000.0}};

class HostStateTest : public ::testing::TestWithParam<const char*>
{
protected:
    // The plug-ins' instance link writes under the user's application-data folder: point it elsewhere.
    void SetUp() override
    {
        // Both variables are saved before either is changed, and a test opens its plug-ins only
        // after this has run. XDG_CONFIG_HOME is unset because it would otherwise take precedence
        // over the new HOME.
        home = juce::SystemStats::getEnvironmentVariable("HOME", {});
        configHome = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
        fakeHome.createDirectory();
        ::setenv("HOME", fakeHome.getFullPathName().toRawUTF8(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }

    void TearDown() override
    {
        ::setenv("HOME", home.toRawUTF8(), 1);
        // An empty string stands for a variable that was not set, so in that case it is left
        // unset. The plug-in instances are locals of the test body and are gone by the time the
        // folder is deleted.
        if (configHome.isNotEmpty())
            ::setenv("XDG_CONFIG_HOME", configHome.toRawUTF8(), 1);
        fakeHome.deleteRecursively();
    }

    std::unique_ptr<juce::AudioPluginInstance> open()
    {
        juce::String error;
        auto instance = juce::String(GetParam()) == "VST3" ? nzhost::loadPlugin(vst3, NZ_VST3_PATH, error)
                                                           : openLv2(error);
        // ASSERT_NE can't be used in a function that returns a value, so a failure is recorded
        // here and the null pointer handed on; callers must check it before use.
        EXPECT_NE(instance, nullptr) << error;
        // The block size of 256 matches the buffers rmsOfNote sends, so the two have to change
        // together.
        if (instance != nullptr)
            instance->prepareToPlay(48000.0, 256);
        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> openLv2(juce::String& error)
    {
        // A URI does not say where the bundle lies, so the format must have scanned the folder
        // before the plug-in can be loaded by it.
        lv2.searchPathsForPlugins(juce::FileSearchPath(NZ_LV2_DIR), true, false);
        return nzhost::loadPlugin(lv2, "https://nimbeltechno.com/plugins/zentrel", error);
    }

    const StateCodec& codec() const
    {
        if (juce::String(GetParam()) == "VST3")
            return vst3Codec;
        return lv2Codec;
    }

    // Asks the plug-in to save itself now and parses the blob in the result. Null means that the
    // codec found no blob or that the blob holds no valid XML.
    std::unique_ptr<Xml> innerXml(juce::AudioPluginInstance& plugin) const
    {
        juce::MemoryBlock hostState;
        plugin.getStateInformation(hostState);
        const auto blob = codec().inner(hostState);
        return juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    }

    const juce::File fakeHome =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("nimbel-home-" + juce::Uuid().toString()); // unique across parallel test processes
    juce::String home, configHome;
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    Vst3Codec vst3Codec;
    Lv2Codec lv2Codec;
};

// The plug-in's own parameters by name; the formats add theirs (bypass, MIDI controllers).
std::map<juce::String, juce::AudioProcessorParameter*> ownParameters(juce::AudioPluginInstance& plugin)
{
    // The pointers belong to the plug-in and dangle once it is destroyed. Two parameters of the
    // same name would collapse into one entry, which the callers' check for 38 would reveal.
    std::map<juce::String, juce::AudioProcessorParameter*> own;
    for (auto* param : plugin.getParameters())
    {
        const auto name = param->getName(100);
        if (name != "Bypass" && !name.startsWith("MIDI CC"))
            own[name] = param;
    }
    return own;
}

// What the analysis makes of a slot sample: the mean removed and the peak brought to 0.95 (the run-up
// before the onset is already as short as it keeps it).
std::vector<float> cleaned(std::vector<float> audio)
{
    // Needs audio that is neither empty nor constant, as it divides by both the length and the
    // peak.
    double sum = 0.0;
    for (const float v : audio)
        sum += v;
    const auto mean = static_cast<float>(sum / static_cast<double>(audio.size()));
    float peak = 0.0f;
    // The mean is subtracted in the same pass that finds the peak, so the peak is that of the
    // centred signal. For 0.5 and -0.1 the mean is 0.2, the centred values are 0.3 and -0.3, and
    // scaling gives 0.95 and -0.95.
    for (auto& v : audio)
        peak = std::max(peak, std::abs(v -= mean));
    for (auto& v : audio)
        v *= 0.95f / peak;
    return audio;
}

// Looks at direct children only and returns the first match, or null. The element still belongs to
// root.
Xml* dataOf(Xml& root)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName() == "HalvexData")
            return child;
    return nullptr;
}

// Keyed by the id attribute, not by the name a host shows, so these keys don't match those of
// ownParameters.
std::map<juce::String, double> paramValues(const Xml& root)
{
    std::map<juce::String, double> values;
    for (auto* child : root.getChildIterator())
        if (child->getTagName() == "PARAM")
            values[child->getStringAttribute("id")] = child->getDoubleAttribute("value");
    return values;
}

// Plays one held note for 60 blocks of 256 samples, 0.32 s at 48 kHz, and returns the RMS over
// both channels. A sample that is not finite gives -1, which fails the callers' greater-than
// checks just as silence does.
double rmsOfNote(juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer(2, 256);
    double sum = 0.0;
    int count = 0;
    for (int block = 0; block < 60; ++block)
    {
        // A fresh MIDI buffer for each block keeps the note-on from being sent again.
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 57, 0.9f), 0);
        buffer.clear();
        plugin.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float v = buffer.getSample(ch, i);
                if (!std::isfinite(v))
                    return -1.0;
                sum += static_cast<double>(v) * v;
                ++count;
            }
    }
    return std::sqrt(sum / count);
}
} // namespace

TEST_P(HostStateTest, WholeSessionSurvivesTheFormatsStateWrapper)
{
    auto first = open();
    ASSERT_NE(first, nullptr);

    // Every parameter away from its default.
    const auto params = ownParameters(*first);
    ASSERT_EQ(params.size(), 38u);
    int n = 0;
    // The map is sorted by name, so each parameter gets the same value on every run. The factor
    // runs through 0, 3, 6, 9, 1, 4 and so on, giving eleven different values from 0.15 to 0.85,
    // and neighbours in the map never share one.
    for (const auto& [name, param] : params)
        param->setValueNotifyingHost(0.15f + 0.07f * static_cast<float>((n++ * 3) % 11));
    nzhost::pump(100);

    juce::MemoryBlock hostState;
    first->getStateInformation(hostState);
    const auto firstBlob = codec().inner(hostState);
    auto session =
        juce::AudioProcessor::getXmlFromBinary(firstBlob.getData(), static_cast<int>(firstBlob.getSize()));
    ASSERT_NE(session, nullptr) << "the plug-in's blob is inside the host state";
    ASSERT_EQ(paramValues(*session).size(), 38u);

    // The rest of a session, written the way the plug-in writes it.
    auto* data = dataOf(*session);
    ASSERT_NE(data, nullptr);
    // The last entry does not fit in 32 bits, so a history read back through an int would change.
    data->setAttribute("history", "5,-6,77,140737488355327");
    data->setAttribute("historyIndex", 2);
    data->setAttribute("uiScale", 1.5);
    data->setAttribute("chain", 1);
    // Stored as decimal 42435, which would come back negative if it passed through a signed 16-bit
    // type.
    data->setAttribute("gatePattern", 0xA5C3);
    // Removes whatever patterns and slots the first instance saved, so that the children are
    // exactly those added below. The attributes stay.
    data->deleteAllChildElements();
    // These are compared as text later, so the number of decimals matters as much as the values.
    const juce::String memoryA = "0.0000 1.0000 57 0.800;2.0000 0.5000 60 0.750;15.5000 1.0000 64 1.000";
    const juce::String memoryD = "4.0000 4.0000 45 0.500";
    auto* a = data->createNewChildElement("Pattern");
    a->setAttribute("slot", 0);
    a->setAttribute("events", memoryA);
    auto* d = data->createNewChildElement("Pattern");
    // The slots between are left out on purpose of the count: this is the second child but has
    // slot 3, so a restore that goes by position instead of by the attribute fails.
    d->setAttribute("slot", 3);
    d->setAttribute("events", memoryD);
    for (int i = 0; i < 4; ++i)
    {
        auto* slot = data->createNewChildElement("Slot");
        slot->setAttribute("index", i);
        slot->setAttribute("name", juce::String::fromUTF8(kSlots[i].name));
        slot->setAttribute("audio", flacText(slotAudio(kSlots[i].hz, kSlots[i].rate), kSlots[i].rate));
    }
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*session, blob);

    // A second instance restores it from the host's state. The first closes before: two linked
    // instances in one host would rightly follow each other's key and scale.
    std::map<juce::String, juce::String> firstTexts;
    // The texts are copied now because params points into the first instance, which is destroyed
    // next.
    for (const auto& [name, param] : params)
        firstTexts[name] = param->getCurrentValueAsText();
    first.reset();
    auto second = open();
    ASSERT_NE(second, nullptr);
    const auto modified = codec().withInner(hostState, blob);
    second->setStateInformation(modified.getData(), static_cast<int>(modified.getSize()));
    nzhost::pump(400); // the design update and the timers run; none of them may redesign the sound

    // The second instance saves itself again, so the checks below cover both reading and writing
    // of the session.
    const auto restored = innerXml(*second);
    ASSERT_NE(restored, nullptr);
    const auto want = paramValues(*session);
    const auto got = paramValues(*restored);
    ASSERT_EQ(got.size(), 38u);
    // The tolerance is relative above 1 and absolute below it: 0.02 for a value of 2000, but
    // 0.00001 for 0.5.
    for (const auto& [id, value] : want)
        EXPECT_NEAR(got.at(id), value, 1e-5 * std::max(1.0, std::abs(value))) << id;

    const auto* back = dataOf(*restored);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getStringAttribute("history"), "5,-6,77,140737488355327");
    EXPECT_EQ(back->getIntAttribute("historyIndex"), 2);
    EXPECT_DOUBLE_EQ(back->getDoubleAttribute("uiScale"), 1.5);
    EXPECT_EQ(back->getStringAttribute("chain"), "1");
    EXPECT_EQ(back->getIntAttribute("gatePattern"), 0xA5C3);

    // Two patterns come first, then four slots, which is why slot i is child 2 + i below. The
    // count is asserted because a child that does not exist would be a null pointer.
    ASSERT_EQ(back->getNumChildElements(), 6);
    EXPECT_EQ(back->getChildElement(0)->getStringAttribute("events"), memoryA);
    EXPECT_EQ(back->getChildElement(1)->getIntAttribute("slot"), 3);
    EXPECT_EQ(back->getChildElement(1)->getStringAttribute("events"), memoryD);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(kSlots[i].name);
        const auto* slot = back->getChildElement(2 + i);
        EXPECT_EQ(slot->getTagName(), "Slot");
        EXPECT_EQ(slot->getIntAttribute("index"), i);
        EXPECT_EQ(slot->getStringAttribute("name"), juce::String::fromUTF8(kSlots[i].name));
        // Starting at 0 makes a failed decode show up as a wrong rate too.
        double rate = 0.0;
        const auto audio = decodeFlacText(slot->getStringAttribute("audio"), rate);
        const auto original = cleaned(slotAudio(kSlots[i].hz, kSlots[i].rate));
        EXPECT_EQ(rate, kSlots[i].rate);
        // Has to stop the test on a mismatch, since the loop below indexes both vectors by the
        // length of one.
        ASSERT_EQ(audio.size(), original.size());
        float worst = 0.0f;
        for (size_t k = 0; k < audio.size(); ++k)
            worst = std::max(worst, std::abs(audio[k] - original[k]));
        // The limit is a little over three 16-bit steps of 1/32768 each, which leaves room for
        // rounding but not for a changed gain or a shift in time.
        EXPECT_LT(worst, 1.0e-4f) << "the same sound, 16-bit, cleaned once more by the analysis";
    }

    // It plays.
    EXPECT_GT(rmsOfNote(*second), 1e-4);

    // A VST3 host reads the restored values back through the controller. (JUCE's LV2 host keeps its own
    // cached values after a state restore; the values inside the plug-in were checked above.)
    if (juce::String(GetParam()) == "VST3")
    {
        const auto restoredParams = ownParameters(*second);
        ASSERT_EQ(restoredParams.size(), 38u);
        for (const auto& [name, text] : firstTexts)
            EXPECT_EQ(restoredParams.at(name)->getCurrentValueAsText(), text) << name;
    }
    second->releaseResources();
}

TEST_P(HostStateTest, DamagedSessionLeavesThePluginAsItWas)
{
    auto plugin = open();
    ASSERT_NE(plugin, nullptr);
    // Changes the state before it is saved, so that the comparison is not merely between two
    // untouched instances.
    plugin->getParameters()[0]->setValueNotifyingHost(0.3f);
    nzhost::pump(50);
    juce::MemoryBlock hostState;
    plugin->getStateInformation(hostState);
    const auto before = innerXml(*plugin);
    ASSERT_NE(before, nullptr);

    auto blob = codec().inner(hostState);
    // Keeps the first half, so the header still announces the full length while the XML ends
    // before its closing tag. The format's own wrapper around it stays well formed, which makes
    // the plug-in itself deal with the damage.
    blob.setSize(blob.getSize() / 2); // cut mid-document
    const auto damaged = codec().withInner(hostState, blob);
    plugin->setStateInformation(damaged.getData(), static_cast<int>(damaged.getSize()));
    nzhost::pump(50);

    const auto after = innerXml(*plugin);
    ASSERT_NE(after, nullptr);
    // With false, even the order of the attributes has to match.
    EXPECT_TRUE(after->isEquivalentTo(before.get(), false));
    EXPECT_GT(rmsOfNote(*plugin), 0.0);
}

// The string selects both the loader and the codec in the fixture; a value other than VST3 is
// treated as LV2 there.
INSTANTIATE_TEST_SUITE_P(Formats, HostStateTest, ::testing::Values("VST3", "LV2"));
