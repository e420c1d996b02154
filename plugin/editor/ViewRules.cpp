/*
 * Turns plain inputs into the view's random choices, texts and style menu without touching the
 * view itself. Randomness comes in through the caller's juce::Random, so the same seed and inputs
 * give the same result. The wording comes mostly from ui::strings.
 */
#include "ViewRules.h"

#include "ViewTables.h"

namespace ui
{
// The row order is the order of both the random draws and Mutation::values, so moving a row
// changes what a given seed produces. Amount is the largest step either way; low and high bound
// the result.
const std::array<MutateRow, kNumMutateRows> kMutateRows{{
    {"morphX", &hx::SynthParams::morphX, 0.15f, 0.0f, 1.0f},
    {"morphY", &hx::SynthParams::morphY, 0.15f, 0.0f, 1.0f},
    {"position", &hx::SynthParams::position, 0.12f, 0.0f, 1.0f},
    {"tone", &hx::SynthParams::tone, 0.08f, 0.1f, 1.0f},
    {"texture", &hx::SynthParams::texture, 0.1f, 0.0f, 1.0f},
    {"movement", &hx::SynthParams::movement, 0.1f, 0.0f, 1.0f},
    {"detune", &hx::SynthParams::detune, 0.06f, 0.0f, 1.0f},
    {"tilt", &hx::SynthParams::tilt, 0.15f, -1.0f, 1.0f},
    {"drive", &hx::SynthParams::drive, 0.08f, 0.0f, 1.0f},
    {"space", &hx::SynthParams::space, 0.06f, 0.0f, 1.0f},
    {"resonance", &hx::SynthParams::resonance, 0.06f, 0.0f, 0.85f},
    {"grainSize", &hx::SynthParams::grainSize, 0.08f, 0.0f, 1.0f},
    {"spray", &hx::SynthParams::spray, 0.08f, 0.0f, 1.0f},
    {"echo", &hx::SynthParams::echo, 0.06f, 0.0f, 1.0f},
}};

Mutation mutate(const hx::SynthParams& params, uint16_t gatePattern, juce::Random& random)
{
    Mutation m;
    for (size_t i = 0; i < kMutateRows.size(); ++i)
    {
        const auto& row = kMutateRows[i];
        const float r = random.nextFloat();
        // Maps r from 0..1 to -1..1 before scaling. With morphX at 0.95 and r = 0.9 the sum is
        // 0.95 + 0.8 * 0.15 = 1.07, which is limited to 1.
        m.values[i] = juce::jlimit(row.low, row.high, params.*row.field + (2.0f * r - 1.0f) * row.amount);
    }
    m.gatePattern = gatePattern;
    if (params.gate > 0.0f)
    {
        const int k = random.nextInt(15);
        // k + 1 runs from 1 to 15, so the flip never picks bit 0, and the final OR keeps that bit
        // set. From 0xFFFF, k = 3 clears bit 4 and gives 0xFFEF.
        m.gatePattern = static_cast<uint16_t>((gatePattern ^ (1u << (k + 1))) | 1u);
    }
    return m;
}

int surpriseStyle(int current, int numStyles, juce::Random& random)
{
    if (numStyles < 2)
        return 0;
    // With a single real style there is nothing else to land on.
    if (numStyles == 2)
        return 1;
    // Draws again until the style differs, which keeps the other styles equally likely. At least
    // two real styles are needed here: with one, and that one current, the loop would never end.
    for (;;)
    {
        const int f = 1 + random.nextInt(numStyles - 1);
        if (f != current)
            return f;
    }
}

juce::String linkTooltip(const std::vector<bv::PlintLink::Member>& members, int fileKey, int fileScale)
{
    juce::StringArray names;
    for (const auto& member : members)
        names.addIfNotAlreadyThere(member.name);

    juce::String text = "NIMBEL LINK";
    // A negative key leaves out both key and scale. A key past the end of the names gives an empty
    // name, but the scale still follows.
    if (fileKey >= 0)
    {
        const auto& keys = hx::keyNames();
        text << "  " << (fileKey < keys.size() ? keys[fileKey] : juce::String()) << " "
             << bv::PlintLink::scaleName(fileScale);
    }
    text << "  -  " << (names.isEmpty() ? juce::String(strings::noOtherPlugins) : names.joinIntoString(", "));
    return strings::linkTipFirstLine + text;
}

juce::String liveTempoText(float bpm)
{
    return juce::String(bpm, 1) + "  (Live)";
}

juce::String chainOnMessage(int filledMemories)
{
    if (filledMemories <= 0)
        return strings::chainEmpty;
    return "Chain on: " + juce::String(4 * filledMemories) + " bars.";
}

void fillStyleMenu(juce::ComboBox& box, const std::vector<hx::StyleDef>& catalogue)
{
    // A heading is added only when the group changes, so styles of one group must stand together
    // in the catalogue or their heading repeats.
    juce::String group;
    const auto enterGroup = [&](const juce::String& next)
    {
        if (next == group)
            return;
        group = next;
        if (group.isNotEmpty())
        {
            box.addSeparator();
            box.addSectionHeading(group);
        }
    };
    if (!catalogue.empty())
        enterGroup(catalogue.front().group);
    // Entry 0 of the catalogue gives only its group; its label comes from the strings. Ids start
    // at 1 because a ComboBox uses 0 for no selection.
    box.addItem(strings::freeStyle, 1);
    for (size_t i = 1; i < catalogue.size(); ++i)
    {
        enterGroup(catalogue[i].group);
        box.addItem(catalogue[i].name, static_cast<int>(i) + 1);
    }
}
} // namespace ui
