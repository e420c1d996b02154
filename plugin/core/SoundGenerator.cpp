/*
 * Turns a sound type, an energy, a character and a seed into named parameter values plus a 16-bit
 * gate pattern. One random generator, seeded once, runs through the blend, main, percussion and
 * style stages in that order, and a later stage overwrites what an earlier one stored under the
 * same id. The percussion stage runs only for percussion types and the style stage only for styles
 * from 1 up, so turning a style on leaves the draws of the earlier stages as they were. The base
 * table supplies the centre values that draws, energy and character then shift.
 */
#include "Generator.h"

#include "Params.h"
#include "Styles.h"

#include <cmath>

// Every value is 32-bit float arithmetic with float constants, and every draw is its own statement:
// the order of draws is what lets a seed reproduce its patch.

namespace hx
{
namespace
{
// One row of centre values per sound type. The rows of kBases are filled by position, so moving a
// field here without moving its column puts numbers under the wrong parameter without an error.
struct BaseRow
{
    float attack, decay, sustain, release, tone, resonance, envAmount, detune, width, texture, space,
        movement, sub, grainSize, spray;
    // Voice range before energy is added; designMain draws between the two ends and rounds
    // afterwards.
    int unisonMin, unisonMax;
};

// clang-format off
const BaseRow kBases[13] = {
    // attack decay  sustain release tone   reso   envAmt detune width  texture space  move   sub    grain  spray  uni
    {0.003f, 0.35f, 0.75f, 0.08f, 0.42f, 0.25f, 0.35f, 0.08f, 0.15f, 0.3f,  0.04f, 0.2f,  0.55f, 0.35f, 0.1f,  1, 2}, // Bass
    {0.006f, 0.4f,  0.8f,  0.25f, 0.68f, 0.2f,  0.25f, 0.25f, 0.6f,  0.35f, 0.22f, 0.3f,  0.1f,  0.3f,  0.2f,  3, 5}, // Lead
    {0.8f,   1.5f,  0.85f, 2.2f,  0.55f, 0.15f, 0.12f, 0.38f, 0.9f,  0.55f, 0.55f, 0.5f,  0.0f,  0.6f,  0.45f, 5, 7}, // Pad
    {0.001f, 1.6f,  0.05f, 1.2f,  0.75f, 0.1f,  0.25f, 0.08f, 0.5f,  0.3f,  0.4f,  0.2f,  0.0f,  0.4f,  0.2f,  1, 2}, // Bell
    {0.001f, 0.1f,  0.0f,  0.08f, 0.8f,  0.1f,  0.15f, 0.03f, 0.3f,  0.2f,  0.22f, 0.15f, 0.0f,  0.2f,  0.1f,  1, 1}, // Bleep
    {0.002f, 1.2f,  0.35f, 0.45f, 0.5f,  0.1f,  0.35f, 0.1f,  0.4f,  0.35f, 0.28f, 0.15f, 0.05f, 0.35f, 0.15f, 1, 2}, // Keys
    {0.5f,   2.0f,  1.0f,  2.5f,  0.6f,  0.2f,  0.1f,  0.4f,  1.0f,  0.85f, 0.6f,  0.7f,  0.0f,  0.55f, 0.65f, 3, 5}, // Texture
    {0.004f, 0.55f, 0.55f, 0.3f,  0.58f, 0.3f,  0.5f,  0.3f,  0.75f, 0.3f,  0.25f, 0.3f,  0.05f, 0.3f,  0.2f,  4, 6}, // Synth
    {0.03f,  0.55f, 0.0f,  0.1f,  0.32f, 0.1f,  0.55f, 0.3f,  0.0f,  0.3f,  0.03f, 0.05f, 0.6f,  0.4f,  0.0f,  1, 1}, // Kick
    {0.012f, 0.35f, 0.0f,  0.1f,  0.55f, 0.35f, 0.35f, 0.3f,  0.5f,  0.4f,  0.12f, 0.15f, 0.0f,  0.4f,  0.0f,  1, 1}, // Perc
    {0.001f, 0.6f,  0.0f,  0.1f,  0.55f, 0.2f,  0.0f,  0.4f,  0.4f,  0.4f,  0.12f, 0.12f, 0.0f,  0.4f,  0.0f,  1, 1}, // Hi-Hat
    {0.001f, 0.35f, 0.0f,  0.05f, 0.6f,  0.2f,  0.0f,  0.4f,  0.4f,  0.35f, 0.08f, 0.12f, 0.0f,  0.4f,  0.0f,  1, 1}, // Closed Hat
    {0.003f, 0.35f, 0.0f,  0.1f,  0.55f, 0.3f,  0.0f,  0.4f,  0.8f,  0.55f, 0.12f, 0.2f,  0.0f,  0.4f,  0.0f,  1, 1}, // Tops
};
// clang-format on

constexpr uint16_t kGatePresets[] = {0xFFFF, 0xDDDD, 0xB6DB, 0xAAAA, 0xEEEE, 0x6DB6, 0xF5F5, 0xBBBB, 0x7777};
constexpr int kSlowRates[] = {1, 2, 3};
constexpr int kMidRates[] = {3, 4, 7};
constexpr int kFastRates[] = {5, 6, 8};

// The only overrides a style may apply to a percussion type.
const juce::StringArray& drumSafeIds()
{
    // Envelope times, gate and unison are left out, so a style cannot undo what designPercussion
    // set for them.
    static const juce::StringArray ids{"drive", "crush", "echo",     "space", "tone",
                                       "tilt",  "width", "movement", "fusion"};
    return ids;
}

// Pulled up by energy, by calm (low energy) and by brightness.
const juce::StringArray& energyIds()
{
    static const juce::StringArray ids{"drive",     "gate",      "movement", "crush",
                                       "resonance", "envAmount", "detune",   "unison"};
    return ids;
}

const juce::StringArray& calmIds()
{
    static const juce::StringArray ids{"attack", "release", "decay", "space"};
    return ids;
}

const juce::StringArray& brightIds()
{
    static const juce::StringArray ids{"tone", "tilt"};
    return ids;
}

float clampf(float value, float low, float high)
{
    return juce::jlimit(low, high, value);
}

// Slots sit on the corners of the pad: the lowest bit picks left or right and slots 2 and 3 have y
// = 1, so slot 1 is at (1, 0) and slot 2 at (0, 1).
float cornerX(int slot)
{
    return (slot & 1) != 0 ? 1.0f : 0.0f;
}
float cornerY(int slot)
{
    return slot >= 2 ? 1.0f : 0.0f;
}

// Where on the blend pad the design lands; only the loaded slots steer it.
void designBlend(GeneratedSound& sound, juce::Random& random, const std::array<bool, kNumSlots>& loaded)
{
    using gen::uniform;
    std::vector<int> filled;
    for (int i = 0; i < 4; ++i)
        if (loaded[static_cast<size_t>(i)])
            filled.push_back(i);

    // Both draws are taken whatever is loaded. They stand as the result only when no slot is
    // filled.
    float x = uniform(random, 0.2f, 0.8f);
    float y = uniform(random, 0.2f, 0.8f);
    if (filled.size() == 1)
    {
        const int s = filled[0];
        // A single sample keeps the point near its own corner: slot 1 gives x = 0.8 + 0.1 plus or
        // minus 0.1, so 0.8 to 1.0, and y from 0.0 to 0.2.
        x = cornerX(s) * 0.8f + 0.1f + uniform(random, -0.1f, 0.1f);
        y = cornerY(s) * 0.8f + 0.1f + uniform(random, -0.1f, 0.1f);
    }
    else if (filled.size() >= 2)
    {
        const int n = static_cast<int>(filled.size());
        const int a = filled[static_cast<size_t>(random.nextInt(n))];
        int b = a;
        // Redraws until the second slot differs from the first, which can end only because at
        // least two are filled. The number of draws used here varies, and every later draw of the
        // seed moves with it.
        while (b == a)
            b = filled[static_cast<size_t>(random.nextInt(n))];
        const float t = uniform(random, 0.25f, 0.75f);
        // The point lies on the line between the two corners, in its middle half, plus a small
        // offset. Between slots 0 and 1 the line has y = 0, so the offset alone can give -0.12 and
        // the clamp below is needed.
        x = cornerX(a) + t * (cornerX(b) - cornerX(a)) + uniform(random, -0.12f, 0.12f);
        y = cornerY(a) + t * (cornerY(b) - cornerY(a)) + uniform(random, -0.12f, 0.12f);
    }
    sound.set("morphX", clampf(x, 0.0f, 1.0f));
    sound.set("morphY", clampf(y, 0.0f, 1.0f));
}

// Sets the complete base patch, so later stages only have to replace what they change. The type
// indexes kBases unchecked and must already be within 0 to 12, which generateSound ensures.
void designMain(GeneratedSound& sound, juce::Random& random, int type, float energy, float character)
{
    using gen::uniform;
    const auto& b = kBases[type];
    auto draw = [&random](float low, float high) { return uniform(random, low, high); };

    sound.set("position", draw(0.0f, 1.0f) * (type == kTexture ? 0.8f : 0.5f));
    // Energy shortens the envelope, the attack most of all: at energy 1 a quarter of it is left,
    // so a Pad with a neutral draw goes from 0.8 to 0.2.
    sound.set("attack", clampf(b.attack * draw(0.7f, 1.3f) * (1.0f - 0.75f * energy), 0.001f, 5.0f));
    sound.set("decay", clampf(b.decay * draw(0.7f, 1.3f) * (1.0f - 0.3f * energy), 0.01f, 5.0f));
    sound.set("sustain", clampf(b.sustain + draw(-0.1f, 0.1f), 0.0f, 1.0f));
    sound.set("release", clampf(b.release * draw(0.7f, 1.3f) * (1.0f - 0.35f * energy), 0.01f, 8.0f));
    // A character of 0.5 is neutral. For Bass with character and energy both 1 the sum is 0.42 +
    // 0.225 + 0.12 = 0.765 before the random offset.
    sound.set("tone", clampf(b.tone + 0.45f * (character - 0.5f) + 0.12f * energy + draw(-0.05f, 0.05f),
                             0.15f, 1.0f));
    sound.set("resonance", clampf(b.resonance + draw(-0.08f, 0.12f) + 0.1f * energy, 0.0f, 0.85f));
    sound.set("envAmount", clampf(b.envAmount + 0.25f * energy + draw(-0.1f, 0.1f), 0.0f, 1.0f));
    sound.set("drive",
              clampf(draw(0.7f, 1.1f) * 0.55f * energy + 0.05f + (type == kBass ? 0.1f : 0.0f), 0.0f, 1.0f));

    // A fixed lean for two types: at character 0.5 a Bleep ends between -0.9 and -0.6, a Bell
    // between 0.15 and 0.45.
    const float tiltBias = type == kBell ? 0.3f : (type == kBleep ? -0.75f : 0.0f);
    sound.set("tilt", clampf(1.1f * (character - 0.5f) + tiltBias + draw(-0.15f, 0.15f), -1.0f, 1.0f));

    // Energy can push the count past the type's own range: a Pad at energy 1 gets 5 + 2u + 1.2, up
    // to 8.2, which rounds to 8 and is then cut to 7.
    const float voices = static_cast<float>(b.unisonMin) +
                         static_cast<float>(b.unisonMax - b.unisonMin) * random.nextFloat() + 1.2f * energy;
    sound.set("unison", clampf(std::round(voices), 1.0f, 7.0f));

    sound.set("detune", clampf(b.detune * draw(0.8f, 1.2f) + 0.08f * energy, 0.0f, 1.0f));
    sound.set("width", clampf(b.width + draw(-0.1f, 0.1f), 0.0f, 1.0f));
    sound.set("texture", clampf(b.texture + draw(-0.08f, 0.12f), 0.0f, 1.0f));
    sound.set("grainSize", clampf(b.grainSize + draw(-0.1f, 0.1f) - 0.1f * energy, 0.0f, 1.0f));
    sound.set("spray", clampf(b.spray + draw(-0.1f, 0.1f), 0.0f, 1.0f));
    sound.set("sub", clampf(b.sub + draw(-0.1f, 0.1f), 0.0f, 1.0f));
    sound.set("space", clampf(b.space + draw(-0.08f, 0.08f) - 0.12f * energy, 0.0f, 1.0f));
    // Echo has no column of its own and follows the base space value, not the space value drawn
    // just before.
    sound.set("echo", clampf(0.35f * b.space + draw(-0.05f, 0.1f), 0.0f, 1.0f));
    // The draw happens only above 0.85, so crossing that energy also shifts every draw that
    // follows, from movement to the gate pattern.
    sound.set("crush", energy > 0.85f ? draw(0.0f, 0.15f) : 0.0f);
    sound.set("movement", clampf(b.movement * (0.6f + 0.8f * energy) + draw(-0.1f, 0.1f), 0.0f, 1.0f));

    // Chances of fusion 0 and 1, with 2 taking the rest. The middle range of character splits
    // 45/30/25 percent, the low one 65/25/10 and the high one 25/25/50.
    float pBlend = 0.45f, pMultiply = 0.3f;
    if (character < 0.35f)
    {
        pBlend = 0.65f;
        pMultiply = 0.25f;
    }
    else if (character > 0.65f)
    {
        pBlend = 0.25f;
        pMultiply = 0.25f;
    }
    const float u = random.nextFloat();
    // One draw is compared with running sums: with 0.45 and 0.3, a u of 0.6 lies below 0.75 and
    // gives 1.
    sound.set("fusion", u < pBlend ? 0.0f : (u < pBlend + pMultiply ? 1.0f : 2.0f));

    // Energy picks one of three tables and the draw picks an entry. Pad and Texture then move one
    // index down, so a slow 1 becomes 0, and the check on rate keeps it from going negative.
    const int* rates = energy < 0.33f ? kSlowRates : (energy < 0.66f ? kMidRates : kFastRates);
    int rate = rates[random.nextInt(3)];
    if ((type == kPad || type == kTexture) && rate > 0)
        --rate;
    sound.set("rate", static_cast<float>(rate));

    // Gate depth grows from zero at the threshold, so there is no jump there. At energy 1 a Lead
    // gets 0.54 to 0.9 and a Bass 0.3 to 0.6; types not named here stay at 0.
    float gate = 0.0f;
    if ((type == kLead || type == kSynth || type == kPad || type == kTexture) && energy > 0.55f)
        gate = draw(0.6f, 1.0f) * 2.0f * (energy - 0.55f);
    else if (type == kBass && energy > 0.75f)
        gate = (energy - 0.75f) * 2.4f * draw(0.5f, 1.0f);
    sound.set("gate", clampf(gate, 0.0f, 1.0f));

    auto pattern = static_cast<unsigned>(kGatePresets[random.nextInt(9)]);
    // Up to two bits are toggled, and hitting the same bit twice restores it. Bit 0 is left out of
    // the toggling.
    const int flips = random.nextInt(3);
    for (int i = 0; i < flips; ++i)
        pattern ^= 1u << (1 + random.nextInt(15));
    // Bit 0 is forced on because presets such as 0xAAAA lack it; that one becomes 0xAAAB when no
    // bit is toggled.
    sound.gatePattern = static_cast<uint16_t>(pattern | 1u);
}

// Percussion voices get their own envelope, tone and drive on top of the main design.
void designPercussion(GeneratedSound& sound, juce::Random& random, int type, float energy, float character)
{
    // Runs after designMain and replaces its values through set. Whatever is not set here, such as
    // release, tilt, fusion and the gate pattern, keeps the main design's value.
    const auto& b = kBases[type];
    auto draw = [&random](float low, float high) { return gen::uniform(random, low, high); };

    sound.set("gate", 0.0f);
    sound.set("unison", 1.0f);
    sound.set("attack", clampf(b.attack * draw(0.65f, 1.35f) * (1.2f - 0.6f * energy), 0.001f, 0.15f));
    // A low character lengthens the decay by up to 0.08. A Kick at energy 0.5 and character 0 with
    // a neutral draw gets 0.95 * 0.55 + 0.08, about 0.60.
    sound.set("decay",
              clampf((1.15f - 0.4f * energy) * b.decay * draw(0.7f, 1.3f) + 0.08f * (1.0f - character), 0.05f,
                     1.0f));
    // Kick and Perc read from the first 15 percent of the position range, the other percussion
    // types from the first 70.
    sound.set("position", draw(0.0f, 1.0f) * (type == kKick || type == kPerc ? 0.15f : 0.7f));
    sound.set("movement", clampf(b.movement + draw(-0.05f, 0.1f), 0.0f, 1.0f));
    sound.set("space", clampf(b.space + draw(-0.03f, 0.05f), 0.0f, 1.0f));
    sound.set("echo", 0.0f);
    sound.set("drive",
              clampf(draw(0.7f, 1.1f) * 0.5f * energy + (type == kKick ? 0.15f : 0.05f), 0.0f, 1.0f));
    sound.set("crush", energy > 0.8f ? draw(0.0f, 0.12f) : 0.0f);
    sound.set("tone", clampf(b.tone + 0.5f * (character - 0.5f) + draw(-0.06f, 0.06f), 0.05f, 1.0f));
    sound.set("resonance", clampf(b.resonance + draw(-0.1f, 0.15f), 0.0f, 0.8f));
    sound.set("envAmount", clampf(b.envAmount + 0.2f * energy + draw(-0.12f, 0.12f), 0.0f, 1.0f));
    // Character works against sub here: at character 0 it adds 0.2, so even types with a base of 0
    // get some.
    sound.set("sub", clampf(b.sub + 0.4f * (0.5f - character) + draw(-0.1f, 0.1f), 0.0f, 1.0f));
    sound.set("width", clampf(b.width + draw(-0.1f, 0.1f), 0.0f, 1.0f));
}

// A style narrows the ranges last; its values stay inside the override ranges and are not clamped.
void applyStyle(GeneratedSound& sound, juce::Random& random, int type, float energy, float character,
                int style)
{
    const auto& s = styleAt(style);
    const bool percussion = isPercussionType(type);

    for (const auto& o : s.overrides)
    {
        // Skipped before the draw, so a percussion type uses up fewer draws from the same style
        // than other types do.
        if (percussion && !drumSafeIds().contains(o.paramId))
            continue;
        // The listed ids mix 60 percent chance with 40 percent energy, calm or character. At
        // energy 1, t for an energy id runs from 0.4 to 1.0, so a range of 0.2 to 0.7 yields 0.4
        // to 0.7. Other ids use the draw alone.
        const float u = random.nextFloat();
        float t = u;
        if (energyIds().contains(o.paramId))
            t = 0.6f * u + 0.4f * energy;
        else if (calmIds().contains(o.paramId))
            t = 0.6f * u + 0.4f * (1.0f - energy);
        else if (brightIds().contains(o.paramId))
            t = 0.6f * u + 0.4f * character;
        float value = o.low + (o.high - o.low) * t;
        if (o.paramId == "unison")
            value = std::round(value);
        sound.set(o.paramId, value);
    }

    // Percussion keeps the rate and gate pattern of the main design, while the fusion choice below
    // applies to every type. The empty checks matter because nextInt needs a limit above zero.
    if (!percussion && !s.rates.empty())
        sound.set("rate",
                  static_cast<float>(
                      s.rates[static_cast<size_t>(random.nextInt(static_cast<int>(s.rates.size())))]));
    if (!s.fusions.empty())
        sound.set("fusion",
                  static_cast<float>(
                      s.fusions[static_cast<size_t>(random.nextInt(static_cast<int>(s.fusions.size())))]));
    // Echo is among the drum-safe ids, so a style may just have raised it. This has to come after
    // the overrides to keep a Kick dry of echo.
    if (type == kKick)
        sound.set("echo", 0.0f);
    if (!percussion && !s.gates.empty())
        sound.gatePattern = s.gates[static_cast<size_t>(random.nextInt(static_cast<int>(s.gates.size())))];
}
} // namespace

// Replaces the value in place if the id exists, otherwise appends it. This keeps one entry per id
// and lets the stages overwrite each other.
void GeneratedSound::set(const juce::String& id, float value)
{
    for (auto& pair : params)
    {
        if (pair.first == id)
        {
            pair.second = value;
            return;
        }
    }
    params.emplace_back(id, value);
}

// The fallback is returned only when the id was never set; a stored 0 counts as a value.
float GeneratedSound::get(const juce::String& id, float fallback) const
{
    for (const auto& pair : params)
        if (pair.first == id)
            return pair.second;
    return fallback;
}

GeneratedSound generateSound(int type, float energy, float character, juce::int64 seed,
                             const std::array<bool, kNumSlots>& loaded, int style)
{
    // The limit matches the 13 rows of kBases, so any type number can be passed in.
    type = juce::jlimit(0, 12, type);
    juce::Random random(seed);
    GeneratedSound sound;
    // The blend and main stages set exactly 26 ids, and later stages mostly replace them.
    sound.params.reserve(26);

    designBlend(sound, random, loaded);
    designMain(sound, random, type, energy, character);
    if (isPercussionType(type))
        designPercussion(sound, random, type, energy, character);
    if (style >= 1)
        applyStyle(sound, random, type, energy, character, style);
    return sound;
}

juce::String describeSound(int type, float energy, float character, int style)
{
    static const char* const kChars[] = {"Dark", "Warm", "Clear", "Bright"};
    static const char* const kEnergy4[] = {"Soft", "Smooth", "Punchy", "Wild"};
    const auto& typeName = typeNames()[juce::jlimit(0, 12, type)];
    if (style < 1)
    {
        // Clamping before truncation gives the same word and keeps huge values defined.
        const int c = static_cast<int>(juce::jlimit(0.0f, 3.0f, character * 4.0f));
        const int e = static_cast<int>(juce::jlimit(0.0f, 3.0f, energy * 4.0f));
        return juce::String(kChars[c]) + " " + kEnergy4[e] + " " + typeName;
    }
    return styleAt(style).name + " " + typeName;
}
} // namespace hx
