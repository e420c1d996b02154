/*
 * Builds a hosted plug-in instance's saved session by editing the state it reports. loadSession
 * asks the instance for its state, unwraps the inner XML blob with the VST3 or LV2 reader, adds
 * the slots' audio and parameter values to that XML, then has the matching writer put the new blob
 * back into the same wrapper before restoring it. An empty block or string signals failure between
 * the helpers. writeDemoSources supplies the audio files and has to run first.
 */
#include "DemoSession.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace hostbench
{
namespace
{
// VST3: XML whose "IComponent" text is the component state, our blob first.
juce::MemoryBlock vst3Inner(const juce::MemoryBlock& hostState)
{
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    // Nine bytes is the smallest size that allows the header reads below: four of marker, four of
    // length, and one terminating byte after the text.
    juce::MemoryBlock component;
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr ||
        !component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText()) ||
        component.getSize() < 9)
        return {};
    if (juce::ByteOrder::littleEndianInt(component.getData()) != 0x21324356)
        return {};
    const auto length = juce::ByteOrder::littleEndianInt(static_cast<const char*>(component.getData()) + 4);
    if (length == 0 || length + 9 > component.getSize())
        return {};
    // Cuts off whatever follows the blob in the component state: a length field of 100 yields 109
    // bytes.
    return juce::MemoryBlock(component.getData(), length + 9);
}

juce::MemoryBlock vst3WithInner(const juce::MemoryBlock& hostState, const juce::MemoryBlock& blob)
{
    auto xml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    // The old text has to go first, since vst3Inner joins all text under the element and would
    // otherwise read both blobs as one. Other elements of the wrapper stay as they were.
    component->deleteAllTextElements();
    component->addTextElement(blob.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(*xml, out);
    return out;
}

// LV2: a Turtle document whose state string is the blob in JUCE's text encoding.
juce::Range<int> lv2EncodedRange(const juce::String& turtle)
{
    const int key = turtle.indexOf("StateString>");
    if (key < 0)
        return {};
    int start = turtle.indexOfChar(key, '"');
    // Skips a run of quotes, so both "..." and """...""" work. For StateString> "5.ABc" with the
    // key at 0, the result is {14, 19}.
    while (start >= 0 && turtle[start] == '"')
        ++start;
    int end = start;
    // JUCE's encoding is a decimal size, a dot, then letters, digits, '.' and '+', so the closing
    // quote ends the scan.
    while (end < turtle.length() && (juce::CharacterFunctions::isLetterOrDigit(turtle[end]) ||
                                     turtle[end] == '.' || turtle[end] == '+'))
        ++end;
    return {start, end};
}

juce::MemoryBlock lv2Inner(const juce::MemoryBlock& hostState)
{
    const auto turtle = hostState.toString();
    const auto range = lv2EncodedRange(turtle);
    juce::MemoryBlock blob;
    if (range.isEmpty() || !blob.fromBase64Encoding(turtle.substring(range.getStart(), range.getEnd())))
        return {};
    return blob;
}

juce::MemoryBlock lv2WithInner(const juce::MemoryBlock& hostState, const juce::MemoryBlock& blob)
{
    const auto turtle = hostState.toString();
    const auto range = lv2EncodedRange(turtle);
    // Needs a range that was found: an empty one would insert the text instead of replacing it.
    // loadSession gets here after lv2Inner has decoded a blob from the same state.
    const auto replaced = turtle.replaceSection(range.getStart(), range.getLength(), blob.toBase64Encoding());
    return juce::MemoryBlock(replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
}

// One slot's audio as the session stores it: 16-bit mono FLAC in base64.
juce::String slotAudioText(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};
    juce::AudioBuffer<float> audio(1, static_cast<int>(reader->lengthInSamples));
    // Takes the left channel alone; a stereo file is not mixed down.
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, false);

    juce::MemoryBlock block;
    {
        juce::FlacAudioFormat flac;
        auto stream = std::make_unique<juce::MemoryOutputStream>(block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            flac.createWriterFor(stream.get(), reader->sampleRate, 1, 16, {}, 0));
        if (writer == nullptr)
            return {};
        // The writer owns the stream once it has been created; before that, the early return
        // leaves it to the unique_ptr. Closing this scope destroys the writer, which finishes the
        // FLAC data, so the block must not be encoded earlier.
        stream.release();
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    return block.toBase64Encoding();
}
} // namespace

juce::Array<juce::File> writeDemoSources(const juce::File& nimbel, const juce::File& folder)
{
    // Clears leftovers from an earlier run, which would upset the count of four below.
    folder.deleteRecursively();
    juce::ChildProcess demo;
    if (!demo.start(juce::StringArray{nimbel.getFullPathName(), "demo", "--out", folder.getFullPathName()}))
        return {};
    // Reads until the output ends, so the child can't stall on a full pipe and its exit code is
    // there to check.
    demo.readAllProcessOutput();
    if (demo.getExitCode() != 0)
        return {};
    auto files = folder.getChildFile("sources").findChildFiles(juce::File::findFiles, false, "*.wav");
    // Directory order is not guaranteed, and loadSession turns the position into the slot index:
    // the third file gets index 2.
    files.sort();
    return files.size() == 4 ? files : juce::Array<juce::File>{};
}

bool loadSession(juce::AudioPluginInstance& instance, bool lv2, const juce::Array<juce::File>& slotFiles,
                 const std::map<juce::String, double>& parameters)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    const auto blob = lv2 ? lv2Inner(hostState) : vst3Inner(hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    if (xml == nullptr)
        return false;
    auto* data = xml->getChildByName("HalvexData");
    if (data == nullptr)
        data = xml->createNewChildElement("HalvexData");
    for (int i = 0; i < slotFiles.size(); ++i)
    {
        const auto audio = slotAudioText(slotFiles[i]);
        if (audio.isEmpty())
            return false;
        auto* slot = data->createNewChildElement("Slot");
        slot->setAttribute("index", i);
        slot->setAttribute("name", slotFiles[i].getFileNameWithoutExtension());
        slot->setAttribute("audio", audio);
    }
    // Changes values of parameters already present in the state; an id without a PARAM element is
    // ignored, and unlisted parameters keep their value.
    for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
    {
        const auto found = parameters.find(param->getStringAttribute("id"));
        if (found != parameters.end())
            param->setAttribute("value", found->second);
    }
    juce::MemoryBlock newBlob;
    juce::AudioProcessor::copyXmlToBinary(*xml, newBlob);
    const auto newState = lv2 ? lv2WithInner(hostState, newBlob) : vst3WithInner(hostState, newBlob);
    if (newState.isEmpty())
        return false;
    // Reached after every step has succeeded, so a false return leaves the instance's state
    // untouched.
    instance.setStateInformation(newState.getData(), static_cast<int>(newState.getSize()));
    return true;
}
} // namespace hostbench
