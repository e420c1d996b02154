/*
 * Supplies an audio processor with no buses, editor or saved state, and a fixture that gives it
 * three parameters. Parameters are created through add, which leaves ownership with the processor
 * and hands back a plain pointer; LinkedToy keeps those pointers and reads and sets values through
 * them.
 */
#pragma once
// A bare processor that only owns parameters, for exercising the toolkit apart from the instrument.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>

namespace nztest
{
class ToyProcessor : public juce::AudioProcessor
{
public:
    ToyProcessor() : juce::AudioProcessor(BusesProperties()) {}

    // Constructs the parameter from the forwarded arguments. The pointer is taken before release,
    // because addParameter takes ownership; it stays valid as long as the processor lives and must
    // not be deleted by the caller.
    template <typename Param, typename... Args> Param* add(Args&&... args)
    {
        auto param = std::make_unique<Param>(std::forward<Args>(args)...);
        auto* raw = param.get();
        addParameter(param.release());
        return raw;
    }

    const juce::String getName() const override { return "Toy"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    // Leaves the buffer as it is. The using declaration below keeps the base's double-precision
    // overload visible, which this override would otherwise hide.
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// Key, scale and link switch laid out as the instrument has them.
struct LinkedToy
{
    // Must stay the first member: the initialisers below call add on it, and members are built in
    // declaration order. That order also fixes the parameter indices as key 0, scale 1, link 2.
    ToyProcessor processor;
    // The default index 9 is A, counting from C at 0.
    juce::AudioParameterChoice* key = processor.add<juce::AudioParameterChoice>(
        juce::ParameterID{"key", 1}, "Key",
        juce::StringArray{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}, 9);
    juce::AudioParameterChoice* scale = processor.add<juce::AudioParameterChoice>(
        juce::ParameterID{"scale", 1}, "Scale",
        juce::StringArray{"Minor", "Major", "Minor Pent", "Major Pent", "Chromatic"}, 0);
    juce::AudioParameterBool* link =
        processor.add<juce::AudioParameterBool>(juce::ParameterID{"link", 1}, "Nimbel Link", true);

    int keyIndex() const { return key->getIndex(); }
    int scaleIndex() const { return scale->getIndex(); }
    void setKey(int index) { *key = index; }
    void setScale(int index) { *scale = index; }
    void setLink(bool on) { *link = on; }
};
} // namespace nztest
