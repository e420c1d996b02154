/*
 * Pins the display texts, rate lookup and defaults of the parameters, and checks the parameter
 * table against the SynthParams record. A table row reaches its record field through at most one
 * of three member pointers, real, whole or flag. The last two tests walk the table and apply these
 * pointers to a default-built record, first to compare values, then to compare field addresses.
 */
#include "Params.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(ParamsText, RoundsHalvesToEvenAndPicksUnitsOnTheValue)
{
    struct Case
    {
        juce::String (*fn)(float);
        float value;
        const char* text;
    };
    // 12.5 goes down to 12 and 37.5 up to 38, both to the even neighbour. The unit is chosen
    // before rounding, so 0.9996 s stays in milliseconds and reads 1000 ms. The plus sign also
    // follows the unrounded value: -0.004 shows 0, while 0.0 shows +0.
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
    // Indices past either end give the same beats as the last entry, 8, or the first, 0.
    EXPECT_DOUBLE_EQ(hx::rateToBeats(42), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(hx::rateToBeats(-3), 16.0);
}

TEST(ParamsRecord, DefaultsComeFromTheTableButTexture)
{
    const hx::SynthParams p;
    for (const auto& spec : hx::parameterTable())
    {
        // Texture is left out because its record default, 0.2, differs from the table's 0.4; both
        // are pinned after the loop.
        if (spec.real != nullptr && std::string(spec.id) != "texture")
        {
            EXPECT_EQ(p.*spec.real, spec.defaultValue) << spec.id;
        }
        if (spec.whole != nullptr)
        {
            EXPECT_EQ(p.*spec.whole, static_cast<int>(spec.defaultValue)) << spec.id;
        }
        if (spec.flag != nullptr)
        {
            // Table defaults are floats, so a flag counts as on only above 0.5.
            EXPECT_EQ(p.*spec.flag, spec.defaultValue > 0.5f) << spec.id;
        }
    }
    EXPECT_EQ(p.texture, 0.2f);
    EXPECT_EQ(hx::findParameter("texture")->defaultValue, 0.4f);
    EXPECT_EQ(p.gatePattern, 0xFFFF);
}

TEST(ParamsTable, EveryIdOnceAndEveryRecordFieldFilledOnce)
{
    std::set<std::string> ids;
    // Member pointers of different types can't share a set, so each is applied to the one probe
    // and its address stored. Two rows filling the same field then collide on insertion.
    std::set<const void*> fields;
    hx::SynthParams probe;
    int unfilled = 0;
    for (const auto& spec : hx::parameterTable())
    {
        EXPECT_TRUE(ids.insert(spec.id).second) << spec.id;
        const int targets = (spec.real != nullptr) + (spec.whole != nullptr) + (spec.flag != nullptr);
        EXPECT_LE(targets, 1) << spec.id;
        const void* field = spec.real != nullptr    ? static_cast<const void*>(&(probe.*spec.real))
                            : spec.whole != nullptr ? static_cast<const void*>(&(probe.*spec.whole))
                            : spec.flag != nullptr  ? static_cast<const void*>(&(probe.*spec.flag))
                                                    : nullptr;
        if (field == nullptr)
            ++unfilled;
        else
            EXPECT_TRUE(fields.insert(field).second) << spec.id;
    }
    EXPECT_EQ(unfilled, 1) << "only link has no record field";
    EXPECT_EQ(hx::findParameter("link")->kind, hx::ParamKind::Bool);
    // An unknown id yields null, so a lookup needs checking before it is dereferenced.
    EXPECT_EQ(hx::findParameter("nonsense"), nullptr);
    EXPECT_EQ(hx::parameterIds().size(), hx::kNumParameters);
}
