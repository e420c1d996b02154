// The least a JUCE instrument can cost a host: it plays silence and does nothing else, with as many
// parameters of its own as ours has (or none), and the same buses and MIDI flags. The host benchmark
// plays it beside ours, so what JUCE's hosting and plug-in wrapper cost by themselves shows in the same
// run. JUCE's VST3 wrapper adds its MIDI-controller parameters and a bypass to it as it does to ours.
//
// NZ_FLOOR_PARAMETERS (read when an instance is made) sets the count of its own parameters; the LV2
// bundle's port list is written at build time with the default, so only the VST3 takes another count.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace
{
// Our own parameter count (the host benchmark prints both, so a drift shows).
constexpr int kDefaultParameters = 38;

int parameterCount()
{
    const char* value = std::getenv("NZ_FLOOR_PARAMETERS");
    return value != nullptr ? juce::jlimit(0, 10000, juce::String(value).getIntValue()) : kDefaultParameters;
}

class FloorProcessor final : public juce::AudioProcessor
{
public:
    FloorProcessor()
        : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
        const int count = parameterCount();
        for (int i = 0; i < count; ++i)
            addParameter(new juce::AudioParameterFloat(juce::ParameterID("p" + juce::String(i), 1),
                                                       "Parameter " + juce::String(i), 0.0f, 1.0f, 0.5f));
    }

    const juce::String getName() const override { return "Nimbel Floor"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FloorProcessor();
}
