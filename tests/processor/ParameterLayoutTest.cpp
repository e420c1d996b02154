// The host-facing parameters built from the table: layout, snapshot, typed text, and the ids the
// generators and the style catalogue write.

#include "ParameterLayout.h"
#include "Generator.h"
#include "PluginProcessor.h"
#include "Styles.h"
#include "toolkit/ToyProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The id must exist. EXPECT_NE is used because ASSERT_NE cannot appear in a function that returns
// a value.
juce::RangedAudioParameter& param(HalvexAudioProcessor& processor, const char* id)
{
    auto* p = processor.parameters.getParameter(id);
    EXPECT_NE(p, nullptr) << id;
    return *p;
}

// The plain value the parameter takes when `text` is typed into the host's field.
float typed(HalvexAudioProcessor& processor, const char* id, const juce::String& text)
{
    auto& p = param(processor, id);
    // getValueForText gives a 0 to 1 value. Nothing is written to the parameter, so one typed text
    // cannot affect the next.
    return p.convertFrom0to1(p.getValueForText(text));
}
} // namespace

TEST(ParameterLayout, HasTheThirtyEightParametersInOrderWithTheirRanges)
{
    HalvexAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Has to stop the test on a mismatch, because the loop below indexes parameterIds() by
    // position. The order is checked as well as the ids, so inserting or moving a table entry
    // fails here.
    ASSERT_EQ(params.size(), hx::kNumParameters);
    for (int i = 0; i < params.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->paramID, hx::parameterIds()[i]);
        EXPECT_EQ(withId->getVersionHint(), 1);
        EXPECT_TRUE(withId->isAutomatable());
        EXPECT_FALSE(withId->isMetaParameter());
    }

    const auto* attack =
        dynamic_cast<juce::AudioParameterFloat*>(processor.parameters.getParameter("attack"));
    ASSERT_NE(attack, nullptr);
    EXPECT_NEAR(attack->range.skew, 0.21502f, 1e-4f);
    // The skew places 0.2 s at the middle of the control: 0.5 raised to 1 / 0.21502 is about 0.04,
    // so half the travel covers the lowest 4 percent of the range.
    EXPECT_NEAR(attack->range.convertFrom0to1(0.5f), 0.2f, 1e-4f);
    const auto* decay = dynamic_cast<juce::AudioParameterFloat*>(processor.parameters.getParameter("decay"));
    EXPECT_NEAR(decay->range.skew, 0.29867f, 1e-4f);
    const auto* release =
        dynamic_cast<juce::AudioParameterFloat*>(processor.parameters.getParameter("release"));
    EXPECT_NEAR(release->range.skew, 0.26600f, 1e-4f);

    EXPECT_EQ(processor.parameters.getParameter("volume")->getCurrentValueAsText(), "-6.0 dB");
    EXPECT_EQ(processor.parameters.getParameter("key")->getCurrentValueAsText(), "A");
    // For a choice parameter JUCE reports the number of choices, so adding a style changes this
    // number.
    EXPECT_EQ(processor.parameters.getParameter("style")->getNumSteps(), 19);
}

TEST(ParameterLayout, FromStateReadsTheTreeAndKeepsTheFullGate)
{
    HalvexAudioProcessor processor;
    processor.setParameterPlain("octave", -2.0f);
    processor.setParameterPlain("sync", 0.0f);
    processor.setParameterPlain("volume", 3.5f);
    const auto p = hx::SynthParams::fromState(processor.parameters);
    EXPECT_EQ(p.octave, -2);
    EXPECT_FALSE(p.sync);
    EXPECT_NEAR(p.volume, 3.5f, 1e-4f);
    // The gate pattern is not a parameter, so fromState leaves it with all 16 steps open and the
    // caller has to fill in the real one.
    EXPECT_EQ(p.gatePattern, 0xFFFF);
    // The struct's own default differs from the parameter's 0.4 on purpose for this check: reading
    // 0.4 below shows the value came from the tree and not from an untouched field.
    EXPECT_EQ(hx::SynthParams{}.texture, 0.2f);

    // A plain processor runs no design that could overwrite the defaults. It is declared before
    // the tree because the tree refers to it and must be destroyed first.
    nztest::ToyProcessor bare;
    const juce::AudioProcessorValueTreeState fresh(bare, nullptr, "PARAMS", hx::createParameterLayout());
    EXPECT_EQ(hx::SynthParams::fromState(fresh).texture, 0.4f)
        << "a fresh tree gives the parameter's default";
}

TEST(ParameterTyping, TextIsReadAsTheInverseOfTheValueText)
{
    HalvexAudioProcessor processor;
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    // Expected values are in plain units: seconds for times, a fraction for percentages, the index
    // for choices. "F#" is 6 because the keys count up from C at 0.
    const Case cases[] = {
        // percent: "%" or a bare number of percent
        {"energy", "50%", 0.5f},
        {"energy", "50 %", 0.5f},
        {"energy", "25", 0.25f},
        {"energy", "150%", 1.0f}, // clamped to the range
        // time: ms or s; attack shows "5 ms", so a bare number is milliseconds
        {"attack", "200 ms", 0.2f},
        {"attack", "200ms", 0.2f},
        {"attack", "1.5 s", 1.5f},
        {"attack", "2S", 2.0f},
        {"attack", "300", 0.3f},
        // bpm: a bare number, "bpm" accepted
        {"bpm", "133.5", 133.5f},
        {"bpm", "90 bpm", 90.0f},
        // tilt: a signed percentage without unit
        {"tilt", "+25", 0.25f},
        {"tilt", "-40", -0.4f},
        {"tilt", "10%", 0.1f},
        // volume: dB or a bare number of dB
        {"volume", "-3.5 dB", -3.5f},
        {"volume", "-12db", -12.0f},
        {"volume", "2", 2.0f},
        // bool, choice and int keep JUCE's own reading
        {"sync", "Off", 0.0f},
        {"sync", "On", 1.0f},
        {"key", "F#", 6.0f},
        {"scale", "Major Pent", 3.0f},
        {"type", "Kick", 8.0f},
        {"rate", "1/8T", 8.0f},
        {"unison", "5", 5.0f},
        {"octave", "-2", -2.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(typed(processor, c.id, c.text), c.expected, 1e-4f) << c.id << " '" << c.text << "'";
}

// A bare number takes its unit from the text the parameter currently shows, so the value has to be
// set before typing.
TEST(ParameterTyping, BareTimesFollowTheShownUnitAndNonsenseKeepsTheValue)
{
    HalvexAudioProcessor processor;
    processor.setParameterPlain("release", 2.35f); // shows "2.35 s"
    EXPECT_NEAR(typed(processor, "release", "3"), 3.0f, 1e-4f);
    processor.setParameterPlain("release", 0.3f); // shows "300 ms"
    EXPECT_NEAR(typed(processor, "release", "450"), 0.45f, 1e-4f);

    // 0.7 is not the default of 0.5, so a fallback to the default would be noticed. "50 dB" is
    // refused although it starts with a valid number, because the unit does not fit.
    processor.setParameterPlain("energy", 0.7f);
    for (const char* text : {"", "abc", "50 dB", "%", "12 parsecs"})
        EXPECT_NEAR(typed(processor, "energy", text), 0.7f, 1e-6f) << "'" << text << "'";
}

TEST(ParameterTyping, EveryValueTextReadsBackToItsValue)
{
    HalvexAudioProcessor processor;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        ASSERT_NE(ranged, nullptr);
        for (const float normalised : {0.0f, 0.1f, 0.37f, 0.5f, 0.83f, 1.0f})
        {
            ranged->setValueNotifyingHost(normalised);
            const auto text = ranged->getCurrentValueAsText();
            // Taken from the parameter and not from `normalised`, since a stepped parameter snaps
            // to a legal value.
            const float shown = ranged->convertFrom0to1(ranged->getValue());
            const float back = ranged->convertFrom0to1(ranged->getValueForText(text));
            // The text rounds (whole percent, whole ms, two decimals of seconds, one of dB or bpm).
            const auto& range = ranged->getNormalisableRange();
            // On a 0 to 1 range, whole percents are off by up to 0.005, just inside 0.006. For the
            // 19 styles, indexed 0 to 18, the tolerance is about 0.11, so reading back a
            // neighbouring choice still fails.
            const float tolerance = 0.006f * (range.end - range.start);
            EXPECT_NEAR(back, shown, tolerance) << ranged->paramID << " '" << text << "'";
        }
    }
}

// The ids are plain strings, so a misspelt one compiles and shows up only when looked up in the
// table.
TEST(ParameterIds, EveryIdTheGeneratorsAndTheStylesWriteExists)
{
    for (const auto& style : hx::styles())
        for (const auto& o : style.overrides)
            EXPECT_NE(hx::findParameter(o.paramId), nullptr) << style.name << ": " << o.paramId;

    // The ids a patch writes may depend on its inputs, so styles, types and three seeds are
    // combined, each with no slot loaded and with all four loaded. Energy and character stay at
    // 0.5.
    const std::array<bool, 4> none{}, all{true, true, true, true};
    for (int style = 0; style < hx::styleNames().size(); ++style)
        for (int type = 0; type < hx::typeNames().size(); ++type)
            for (const juce::int64 seed : {1LL, 20240611LL, 987654321LL})
                for (const auto& loaded : {none, all})
                    for (const auto& [id, value] :
                         hx::generateSound(type, 0.5f, 0.5f, seed, loaded, style).params)
                        EXPECT_NE(hx::findParameter(id), nullptr)
                            << "style " << style << " type " << type << ": " << id;
}
