/*
 * Compares the design command's text with what the generator functions give for the same inputs,
 * and checks how bad arguments are refused. expectedDesign takes indices where the command line
 * takes names, so a match also shows that the names were looked up correctly.
 */
#include "Generator.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>

using nztest::mergingErrors;
using nztest::runNimbel;

namespace
{
// What the tool must print for a design, built from the generator functions themselves.
juce::String expectedDesign(int type, int style, float energy, float character, juce::int64 seed, int key,
                            int scale, const std::array<bool, 4>& loaded)
{
    juce::StringArray lines;
    const auto patch = hx::generateSound(type, energy, character, seed, loaded, style);
    char text[96];
    // Lines follow the iteration order of patch.params, so the tool has to print the parameters in
    // that order with six significant digits.
    for (const auto& [id, value] : patch.params)
    {
        std::snprintf(text, sizeof(text), "%.6g", static_cast<double>(value));
        lines.add(id + " " + juce::String(text));
    }
    // Padded to four hex digits, so a pattern of 0x11 prints as 0x0011.
    std::snprintf(text, sizeof(text), "gatePattern 0x%04X", static_cast<unsigned>(patch.gatePattern));
    lines.add(text);
    lines.add("description " + hx::describeSound(type, energy, character, style));
    // One line per note: start, length, note number and velocity, with the decimals the tool must
    // use.
    for (const auto& e : hx::makePattern(type, key, scale, energy, seed, style))
    {
        std::snprintf(text, sizeof(text), "%.4f %.4f %d %.3f", e.start, e.length, e.note,
                      static_cast<double>(e.velocity));
        lines.add(text);
    }
    // The join puts no break after the last line, so the final one is added for the exact
    // comparison.
    return lines.joinIntoString("\n") + "\n";
}
} // namespace

TEST(DesignCommand, PrintsThePatchGateDescriptionAndPattern)
{
    const auto run =
        runNimbel({"design", "--type", "closed hat", "--style", "ACID", "--energy", "0.9", "--character",
                   "0.3", "--seed", "99", "--key", "g#", "--scale", "major pent", "--loaded", "0110"});
    EXPECT_EQ(run.exitCode, 0);
    // The indices are places in the name lists: closed hat 11, ACID 7, g# 8, major pent 3. The
    // digits 0110 mark the second and third slots as loaded.
    EXPECT_EQ(run.output, expectedDesign(11, 7, 0.9f, 0.3f, 99, 8, 3, {false, true, true, false}));

    // The defaults are the processor's: Lead, Free, 0.5, 0.5, A Minor, the first seed, no slots.
    const auto defaults = runNimbel({"design"});
    EXPECT_EQ(defaults.exitCode, 0);
    EXPECT_EQ(defaults.output,
              expectedDesign(1, 0, 0.5f, 0.5f, 20240611, 9, 0, {false, false, false, false}));
    // A literal check, since the expected text above comes from the same generator functions as
    // the tool's.
    EXPECT_TRUE(defaults.output.contains("description Clear Punchy Lead\n"));
}

TEST(DesignCommand, RejectsUnknownNamesAndBadValuesWithStatusTwo)
{
    struct Case
    {
        juce::StringArray args;
        const char* mustMention;
    };
    // An unknown name must be answered with the whole list of valid ones; other mistakes must name
    // the option. For --loaded, 10x0 has the right length but a wrong character, and 101 is one
    // digit short. 12ab must not be read as 12, and a lone --seed lacks its value.
    const Case cases[] = {
        {{"--style", "Techno"},
         "Free, Hypnotic, Dark Hypnotic, Raw, Industrial, Dub Techno, Peak Time, Acid, Minimal, "
         "Detroit, Melodic, Ambient Techno, Bleep, Airy, Dark, Demonic, Alien, Glass, Warm"},
        {{"--type", "Cowbell"},
         "Bass, Lead, Pad, Bell, Bleep, Keys, Texture, Synth, Kick, Perc, Hi-Hat, Closed Hat, Tops"},
        {{"--key", "H"}, "C, C#, D, D#, E, F, F#, G, G#, A, A#, B"},
        {{"--scale", "Dorian"}, "Minor, Major, Minor Pent, Major Pent, Chromatic"},
        {{"--loaded", "10x0"}, "--loaded"},
        {{"--loaded", "101"}, "--loaded"},
        {{"--energy", "loud"}, "--energy"},
        {{"--character", "1.5"}, "--character"},
        {{"--seed", "12ab"}, "--seed"},
        {{"--seed"}, "--seed"},
        {{"--colour", "red"}, "--colour"},
    };
    for (const auto& c : cases)
    {
        juce::StringArray args{"design"};
        args.addArray(c.args);
        const auto run = runNimbel(args, mergingErrors());
        EXPECT_EQ(run.exitCode, 2) << c.args.joinIntoString(" ");
        EXPECT_TRUE(run.output.contains(c.mustMention)) << run.output;
    }

    const auto help = runNimbel({"design", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.contains("--loaded"));
}
