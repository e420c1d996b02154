// What hosts learn about the instrument from outside: the built LV2 bundle's metadata checked against the
// parameters the plug-in itself reports, and the parameter values an LV2 host sees after loading and
// after a state restore.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <vector>

namespace
{
const juce::File kBundle = juce::File(NZ_LV2_DIR).getChildFile("Nimbel Zentrel.lv2");

struct ScalePoint
{
    juce::String label;
    double value = 0.0;
};

struct TtlParameter
{
    juce::String name;
    double minimum = 0.0, maximum = 0.0;
    std::vector<ScalePoint> points;
};

// The parameter statements of dsp.ttl ("plug:..." with a range), read just far enough for these checks.
std::vector<TtlParameter> ttlParameters(const juce::String& ttl)
{
    std::vector<TtlParameter> result;
    juce::StringArray statements;
    for (auto rest = ttl; rest.isNotEmpty(); rest = rest.fromFirstOccurrenceOf(" .\n", false, false))
        statements.add(rest.upToFirstOccurrenceOf(" .\n", false, false));
    for (const auto& statement : statements)
    {
        if (!statement.trimStart().startsWith("plug:") || !statement.contains("lv2:minimum"))
            continue;
        TtlParameter p;
        p.name = statement.fromFirstOccurrenceOf("rdfs:label \"", false, false)
                     .upToFirstOccurrenceOf("\"", false, false);
        p.minimum = statement.fromFirstOccurrenceOf("lv2:minimum ", false, false).getDoubleValue();
        p.maximum = statement.fromFirstOccurrenceOf("lv2:maximum ", false, false).getDoubleValue();
        auto rest = statement.fromFirstOccurrenceOf("lv2:scalePoint", false, false);
        while (rest.contains("rdfs:label \""))
        {
            ScalePoint point;
            point.label = rest.fromFirstOccurrenceOf("rdfs:label \"", false, false)
                              .upToFirstOccurrenceOf("\"", false, false);
            point.value = rest.fromFirstOccurrenceOf("rdf:value ", false, false).getDoubleValue();
            p.points.push_back(point);
            rest = rest.fromFirstOccurrenceOf("rdf:value ", false, false);
        }
        result.push_back(p);
    }
    return result;
}

std::unique_ptr<juce::AudioPluginInstance> load(juce::AudioPluginFormat& format, const juce::String& id)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, id);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*found[0], 48000.0, 256, error);
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat vst3;
    return load(vst3, NZ_VST3_PATH);
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2()
{
    juce::LV2PluginFormat lv2;
    lv2.searchPathsForPlugins(juce::FileSearchPath(NZ_LV2_DIR), true, false);
    return load(lv2, "https://nimbeltechno.com/plugins/zentrel");
}

struct Seen
{
    float normalised = 0.0f;
    juce::String text;
};

std::map<juce::String, Seen> seenByName(juce::AudioProcessor& plugin)
{
    std::map<juce::String, Seen> values;
    for (auto* p : plugin.getParameters())
        values[p->getName(64)] = {p->getValue(), p->getCurrentValueAsText()};
    return values;
}

// What an LV2 host shows for each parameter against what the plug-in reports through VST3. The LV2
// metadata carries no skew, so the two hosts normalise the time ranges differently: those are compared
// in seconds (within the shown rounding), the rest by value, and choices by the name shown as well.
// Returns how many values differ from their declared defaults.
int expectSameValues(juce::AudioProcessor& lv2, const std::map<juce::String, Seen>& reference,
                     const char* when)
{
    std::map<juce::String, TtlParameter> ranges;
    for (const auto& p : ttlParameters(kBundle.getChildFile("dsp.ttl").loadFileAsString()))
        ranges[p.name] = p;
    int designed = 0;
    for (auto* p : lv2.getParameters())
    {
        const auto name = p->getName(64);
        if (ranges.count(name) == 0)
            continue; // the host's own control (its bypass), not one of the plug-in's parameters
        if (reference.count(name) == 0)
        {
            ADD_FAILURE() << name << " unknown to the plug-in " << when;
            continue;
        }
        const auto& seen = reference.at(name);
        const auto& range = ranges.at(name);
        const double plain = range.minimum + p->getValue() * (range.maximum - range.minimum);
        if (seen.text.endsWith(" ms"))
        {
            EXPECT_NEAR(plain, seen.text.getDoubleValue() / 1000.0, 0.0006) << name << " " << when;
        }
        else if (seen.text.endsWith(" s"))
        {
            EXPECT_NEAR(plain, seen.text.getDoubleValue(), 0.006) << name << " " << when;
        }
        else
        {
            EXPECT_NEAR(p->getValue(), seen.normalised, 1e-4f) << name << " " << when;
        }
        if (!range.points.empty())
        {
            EXPECT_EQ(p->getCurrentValueAsText(), seen.text) << name << " " << when;
        }
        if (std::abs(p->getValue() - p->getDefaultValue()) > 1e-4f)
            ++designed;
    }
    return designed;
}

// What a host's own loop does between and around audio blocks: its message thread runs the plug-in's
// timers, its audio thread carries the plug-in's reports back.
void runHost(juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        buffer.clear();
        midi.clear();
        plugin.processBlock(buffer, midi);
    }
}
} // namespace

TEST(Lv2Bundle, ScalePointsNameTheValuesTheParametersReallyTake)
{
    const auto ttl = kBundle.getChildFile("dsp.ttl").loadFileAsString();
    ASSERT_TRUE(ttl.isNotEmpty()) << kBundle.getFullPathName();
    std::vector<TtlParameter> parameters;
    for (const auto& p : ttlParameters(ttl))
        if (!p.points.empty())
            parameters.push_back(p);
    ASSERT_GE(parameters.size(), 9u) << "every choice and switch parameter carries scale points";

    // The plug-in's own texts, through the VST3 build, which owes nothing to dsp.ttl.
    auto plugin = loadVst3();
    ASSERT_NE(plugin, nullptr);
    for (const auto& p : parameters)
    {
        juce::AudioProcessorParameter* own = nullptr;
        for (auto* candidate : plugin->getParameters())
            if (candidate->getName(64) == p.name)
                own = candidate;
        ASSERT_NE(own, nullptr) << p.name;
        ASSERT_EQ(static_cast<int>(p.points.size()), own->getNumSteps()) << p.name;
        for (const auto& point : p.points)
        {
            ASSERT_GE(point.value, p.minimum) << p.name;
            ASSERT_LE(point.value, p.maximum) << p.name;
            const auto normalised = static_cast<float>((point.value - p.minimum) / (p.maximum - p.minimum));
            EXPECT_EQ(own->getText(normalised, 1024), point.label) << p.name << " at " << point.value;
        }
    }
}

TEST(Lv2Bundle, NamesItsMakerAndItsProgram)
{
    const auto dsp = kBundle.getChildFile("dsp.ttl").loadFileAsString();
    EXPECT_TRUE(dsp.contains("foaf:homepage <https://nimbeltechno.com>"));
    EXPECT_TRUE(dsp.contains("foaf:mbox <mailto:support@nimbeltechno.com>"));
    const auto manifest = kBundle.getChildFile("manifest.ttl").loadFileAsString();
    ASSERT_TRUE(manifest.contains("a pset:Preset"));
    EXPECT_FALSE(manifest.contains("rdfs:label \"\"")) << "a preset without a name";
}

TEST(Lv2Host, SeesTheDesignedValuesAfterLoadingAndAfterARestore)
{
    // The VST3 host reads values straight from the plug-in: it is the reference.
    auto reference = loadVst3();
    ASSERT_NE(reference, nullptr);
    auto lv2 = loadLv2();
    ASSERT_NE(lv2, nullptr);
    reference->prepareToPlay(48000.0, 256);
    lv2->prepareToPlay(48000.0, 256);
    runHost(*reference, 4);
    runHost(*lv2, 4);

    EXPECT_GT(expectSameValues(*lv2, seenByName(*reference), "after loading"), 5)
        << "the first sound should differ from the bare defaults";

    // A restore into a fresh instance: values equal to the fresh instance's own are the ones an LV2
    // host would never hear of.
    for (auto* plugin : {reference.get(), lv2.get()})
        for (auto* p : plugin->getParameters())
            if (p->getName(64) == "Drive")
                p->setValueNotifyingHost(0.9f);
    runHost(*reference, 2);
    runHost(*lv2, 2);
    juce::MemoryBlock state;
    lv2->getStateInformation(state);
    auto restored = loadLv2();
    ASSERT_NE(restored, nullptr);
    restored->prepareToPlay(48000.0, 256);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    runHost(*restored, 4);
    expectSameValues(*restored, seenByName(*reference), "after a restore");
}
