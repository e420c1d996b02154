#include "Params.h"

#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST(ParamsText, RoundsHalvesToEvenAndPicksUnitsOnTheValue)
{
    struct Case
    {
        juce::String (*fn)(float);
        float value;
        const char* text;
    };
    const Case cases[] = {
        {hx::pctText, 0.125f, "12%"},   {hx::pctText, 0.375f, "38%"},   {hx::pctText, 0.0f, "0%"},
        {hx::pctText, 1.0f, "100%"},    {hx::pctText, 0.45f, "45%"},    {hx::secsText, 0.9996f, "1000 ms"},
        {hx::secsText, 1.0f, "1.00 s"}, {hx::secsText, 0.005f, "5 ms"}, {hx::secsText, 2.35f, "2.35 s"},
        {hx::tiltText, 0.0f, "+0"},     {hx::tiltText, -0.004f, "0"},   {hx::tiltText, 0.25f, "+25"},
        {hx::tiltText, -0.4f, "-40"},   {hx::bpmText, 120.0f, "120.0"}, {hx::volumeText, -6.0f, "-6.0 dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.value), juce::String(c.text)) << c.value;
}

TEST(ParamsRate, ClampsTheIndexBeforeTheLookup)
{
    EXPECT_DOUBLE_EQ(hx::rateToBeats(0), 16.0);
    EXPECT_DOUBLE_EQ(hx::rateToBeats(4), 1.0);
    EXPECT_DOUBLE_EQ(hx::rateToBeats(8), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(hx::rateToBeats(42), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(hx::rateToBeats(-3), 16.0);
}

TEST(ParamsLayout, HasTheThirtyEightParametersInOrderWithTheirRanges)
{
    HalvexAudioProcessor processor;
    const auto& params = processor.getParameters();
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
    EXPECT_NEAR(attack->range.convertFrom0to1(0.5f), 0.2f, 1e-4f);
    const auto* decay = dynamic_cast<juce::AudioParameterFloat*>(processor.parameters.getParameter("decay"));
    EXPECT_NEAR(decay->range.skew, 0.29867f, 1e-4f);
    const auto* release =
        dynamic_cast<juce::AudioParameterFloat*>(processor.parameters.getParameter("release"));
    EXPECT_NEAR(release->range.skew, 0.26600f, 1e-4f);

    EXPECT_EQ(processor.parameters.getParameter("volume")->getCurrentValueAsText(), "-6.0 dB");
    EXPECT_EQ(processor.parameters.getParameter("key")->getCurrentValueAsText(), "A");
    EXPECT_EQ(processor.parameters.getParameter("style")->getNumSteps(), 19);
}

TEST(ParamsSnapshot, FromStateReadsTheTreeAndKeepsTheFullGate)
{
    HalvexAudioProcessor processor;
    processor.setParameterPlain("octave", -2.0f);
    processor.setParameterPlain("sync", 0.0f);
    processor.setParameterPlain("volume", 3.5f);
    const auto p = hx::SynthParams::fromState(processor.parameters);
    EXPECT_EQ(p.octave, -2);
    EXPECT_FALSE(p.sync);
    EXPECT_NEAR(p.volume, 3.5f, 1e-4f);
    EXPECT_EQ(p.gatePattern, 0xFFFF);
    EXPECT_EQ(hx::SynthParams{}.texture, 0.2f);
}
