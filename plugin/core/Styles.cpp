/*
 * Builds the fixed, ordered table of style presets and hands out read-only views of it. A small
 * builder fills one StyleDef per style through chained setters, the finished definitions are
 * copied into a vector, and a function-local static keeps that vector for the rest of the program.
 * The list of names is derived from the same vector, so position i in one matches position i in
 * the other. Lookup by index clamps first and then reads that vector too. Callers need no set-up
 * call, because each accessor makes sure the table exists before it reads it.
 */
#include "Styles.h"

#include "Constants.h"

namespace hx
{
namespace
{
// One catalogue entry, field by field; a field an entry leaves out keeps its "no preference" value.
struct Entry
{
    // Starts out with StyleDef's own defaults (-1 for type, energy and character, 99 for the
    // octave, PatternKind::None, 0 dB, empty lists), so a setter that is not called leaves a value
    // that can be told apart from a real choice.
    StyleDef def;

    // Takes one of the k... type constants. Free is the one entry that skips this call and so
    // keeps kAnyType.
    Entry& type(int t)
    {
        def.defaultType = t;
        // Returning the entry itself lets the calls be strung together in one expression. The
        // chain runs on the temporary that entry() returns, which lives until the array element
        // has been copied from it, so the reference must not be stored beyond that expression.
        return *this;
    }
    // The value is stored unchecked. It must not be -1, which means "no preference"; the catalogue
    // stays between 0.25 and 0.9.
    Entry& energy(float e)
    {
        def.defaultEnergy = e;
        return *this;
    }
    // Works like energy(), with the same reserved -1. The catalogue runs from 0.1 (Dark) to 0.85
    // (Airy and Glass).
    Entry& character(float c)
    {
        def.defaultCharacter = c;
        return *this;
    }
    // Negative octaves are real choices here (Demonic uses -1), which is why the "no preference"
    // mark is 99 and not -1 as in the other fields. octave(0) is a choice as well: it asks for
    // octave 0, while leaving the call out asks for nothing.
    Entry& octave(int o)
    {
        def.defaultOctave = o;
        return *this;
    }
    // Kinds and styles are not one to one: Detroit shares PeakTime with Peak Time, and Airy shares
    // Ambient with Ambient Techno. A change to what a kind does therefore reaches each style that
    // names it. Melodic, Dark, Glass and Warm leave the call out and keep PatternKind::None.
    Entry& pattern(PatternKind kind)
    {
        def.patternKind = kind;
        return *this;
    }
    // In decibels, so 0 changes nothing and +6 roughly doubles the amplitude. The entries that set
    // it use 2 to 8; a second call would replace the first offset, not add to it.
    Entry& levelOffset(float db)
    {
        def.levelOffsetDb = db;
        return *this;
    }
    // One parameter drawn between low and high; draws happen in the order the entry lists them.
    Entry& range(const char* paramId, float low, float high)
    {
        // Appends without looking for an earlier entry with the same id, so naming a parameter
        // twice in one style would leave two entries and two draws. Equal bounds pin the value, as
        // in range("gate", 0.0f, 0.0f), yet still take up a place in the draw order. Inserting,
        // removing or moving a line shifts the draws of the lines after it, which changes what a
        // given random sequence produces. Low comes first, also for negative ranges such as -0.7
        // to -0.35.
        def.overrides.push_back({paramId, low, high});
        return *this;
    }
    // Replaces the whole list instead of appending, unlike range(). An entry without this call,
    // such as Detroit or Glass, keeps an empty list, which stands for "no preference".
    Entry& rates(std::vector<int> list)
    {
        // The list arrived by value, so moving it hands over its storage instead of copying the
        // elements a second time.
        def.rates = std::move(list);
        return *this;
    }
    // The order given is kept: Dark Hypnotic lists {1, 0} and Raw {2, 0}, so do not sort these
    // lists when tidying up.
    Entry& fusions(std::vector<int> list)
    {
        def.fusions = std::move(list);
        return *this;
    }
    // Each element is a 16-bit mask. The braces at the call reject a constant that does not fit,
    // so a literal above 0xFFFF fails to compile instead of losing its top bits. Only Industrial
    // and Peak Time set this list.
    Entry& gates(std::vector<uint16_t> list)
    {
        def.gates = std::move(list);
        return *this;
    }
};

// Starts an entry with the three texts each style must have; being parameters, they cannot be
// forgotten the way a chained setter can. The strings should stay plain ASCII, since that is what
// juce::String expects from a const char*.
Entry entry(const char* name, const char* group, const char* description)
{
    Entry e;
    e.def.name = name;
    e.def.group = group;
    e.def.description = description;
    return e;
}

// Lists the styles in their final order, and that order is the index used by styles(),
// styleNames() and styleAt(). Free has to stay first, because styleAt() falls back to index 0 for
// negative input. Inserting a style in the middle moves the index of each later one: a new entry
// after Raw (3) would push Industrial from 4 to 5.
std::vector<StyleDef> buildCatalogue()
{
    // clang-format off
    const Entry entries[] = {
        entry("Free", "", "No style - GENERATE designs freely from Type, Energy and Dark/Bright"),
        entry("Hypnotic", "TECHNO", "Rolling, repetitive and trance-inducing - one motif that slowly evolves")
            .type(kBleep)
            .energy(0.55f)
            .character(0.4f)
            .octave(0)
            .pattern(PatternKind::Hypnotic)
            .range("tone", 0.3f, 0.5f)
            .range("resonance", 0.3f, 0.5f)
            .range("envAmount", 0.4f, 0.6f)
            .range("drive", 0.15f, 0.35f)
            .range("space", 0.2f, 0.35f)
            .range("echo", 0.2f, 0.35f)
            .range("movement", 0.4f, 0.65f)
            .range("texture", 0.25f, 0.4f)
            .range("tilt", -0.3f, 0.0f)
            .range("unison", 1.0f, 2.0f)
            .range("detune", 0.05f, 0.15f)
            .range("decay", 0.12f, 0.25f)
            .range("sustain", 0.0f, 0.15f)
            .range("release", 0.1f, 0.25f)
            .range("gate", 0.0f, 0.0f)
            .range("crush", 0.0f, 0.0f)
            .rates({1, 2}),
        entry("Dark Hypnotic", "TECHNO", "Hypnotic, but deeper - murky, sub-heavy and swirling")
            .type(kBleep)
            .energy(0.5f)
            .character(0.18f)
            .octave(0)
            .pattern(PatternKind::Hypnotic)
            .range("tone", 0.2f, 0.38f)
            .range("resonance", 0.3f, 0.5f)
            .range("envAmount", 0.35f, 0.55f)
            .range("drive", 0.2f, 0.4f)
            .range("sub", 0.2f, 0.4f)
            .range("space", 0.35f, 0.5f)
            .range("echo", 0.3f, 0.45f)
            .range("movement", 0.5f, 0.75f)
            .range("texture", 0.25f, 0.4f)
            .range("tilt", -0.7f, -0.35f)
            .range("unison", 1.0f, 2.0f)
            .range("detune", 0.05f, 0.2f)
            .range("decay", 0.15f, 0.3f)
            .range("sustain", 0.0f, 0.2f)
            .range("release", 0.15f, 0.3f)
            .range("gate", 0.0f, 0.0f)
            .range("crush", 0.0f, 0.0f)
            .rates({0, 1})
            .fusions({1, 0}),
        entry("Raw", "TECHNO", "Gritty, distorted, unpolished warehouse energy")
            .type(kBass)
            .energy(0.75f)
            .character(0.5f)
            .octave(0)
            .pattern(PatternKind::Raw)
            .levelOffset(3.0f)
            .range("tone", 0.35f, 0.55f)
            .range("resonance", 0.35f, 0.6f)
            .range("envAmount", 0.45f, 0.7f)
            .range("drive", 0.6f, 0.9f)
            .range("crush", 0.1f, 0.3f)
            .range("space", 0.05f, 0.15f)
            .range("echo", 0.0f, 0.1f)
            .range("texture", 0.25f, 0.4f)
            .range("unison", 1.0f, 1.0f)
            .range("sub", 0.2f, 0.4f)
            .range("decay", 0.1f, 0.25f)
            .range("sustain", 0.1f, 0.3f)
            .range("release", 0.05f, 0.12f)
            .range("gate", 0.0f, 0.0f)
            .range("width", 0.1f, 0.3f)
            .rates({5, 6})
            .fusions({2, 0}),
        entry("Industrial", "TECHNO", "Harsh, metallic, crushed and pounding")
            .type(kBass)
            .energy(0.9f)
            .character(0.55f)
            .octave(0)
            .pattern(PatternKind::Industrial)
            .levelOffset(4.0f)
            .range("tone", 0.4f, 0.65f)
            .range("resonance", 0.5f, 0.7f)
            .range("envAmount", 0.4f, 0.65f)
            .range("drive", 0.85f, 1.0f)
            .range("crush", 0.35f, 0.6f)
            .range("texture", 0.4f, 0.7f)
            .range("spray", 0.5f, 0.8f)
            .range("space", 0.2f, 0.35f)
            .range("echo", 0.05f, 0.15f)
            .range("tilt", 0.15f, 0.5f)
            .range("movement", 0.3f, 0.5f)
            .range("gate", 0.3f, 0.6f)
            .range("unison", 2.0f, 3.0f)
            .range("detune", 0.2f, 0.35f)
            .range("decay", 0.15f, 0.3f)
            .range("sustain", 0.1f, 0.3f)
            .range("release", 0.08f, 0.2f)
            .rates({6, 8})
            .fusions({2})
            .gates({0xB6DB, 0xDDDD, 0x6DB6}),
        entry("Dub Techno", "TECHNO", "Deep minor chord stabs drowned in echo and haze")
            .type(kKeys)
            .energy(0.35f)
            .character(0.35f)
            .octave(0)
            .pattern(PatternKind::DubTechno)
            .range("tone", 0.28f, 0.42f)
            .range("resonance", 0.25f, 0.4f)
            .range("envAmount", 0.35f, 0.55f)
            .range("drive", 0.05f, 0.15f)
            .range("space", 0.45f, 0.6f)
            .range("echo", 0.6f, 0.8f)
            .range("movement", 0.3f, 0.5f)
            .range("texture", 0.25f, 0.4f)
            .range("tilt", -0.4f, -0.1f)
            .range("unison", 2.0f, 3.0f)
            .range("detune", 0.1f, 0.2f)
            .range("width", 0.6f, 0.8f)
            .range("attack", 0.001f, 0.004f)
            .range("decay", 0.15f, 0.3f)
            .range("sustain", 0.0f, 0.08f)
            .range("release", 0.25f, 0.4f)
            .range("gate", 0.0f, 0.0f)
            .range("sub", 0.0f, 0.1f)
            .range("crush", 0.0f, 0.0f)
            .rates({1, 2})
            .fusions({0}),
        entry("Peak Time", "TECHNO", "Big, driving main-room riffs with rhythmic gating")
            .type(kLead)
            .energy(0.9f)
            .character(0.65f)
            .octave(0)
            .pattern(PatternKind::PeakTime)
            .range("tone", 0.6f, 0.8f)
            .range("drive", 0.4f, 0.6f)
            .range("unison", 5.0f, 7.0f)
            .range("detune", 0.3f, 0.45f)
            .range("gate", 0.4f, 0.7f)
            .range("space", 0.2f, 0.35f)
            .range("echo", 0.15f, 0.3f)
            .range("width", 0.7f, 0.9f)
            .range("movement", 0.3f, 0.5f)
            .range("decay", 0.2f, 0.4f)
            .range("sustain", 0.3f, 0.6f)
            .range("release", 0.1f, 0.2f)
            .rates({5, 6})
            .gates({0xFFFF, 0xEEEE, 0xDDDD}),
        entry("Acid", "TECHNO", "Squelchy, resonant, acid-style bassline")
            .type(kBass)
            .energy(0.7f)
            .character(0.55f)
            .octave(0)
            .pattern(PatternKind::Acid)
            .levelOffset(2.0f)
            .range("tone", 0.12f, 0.28f)
            .range("resonance", 0.75f, 0.88f)
            .range("envAmount", 0.7f, 0.9f)
            .range("drive", 0.4f, 0.65f)
            .range("decay", 0.12f, 0.25f)
            .range("sustain", 0.0f, 0.15f)
            .range("release", 0.05f, 0.12f)
            .range("unison", 1.0f, 1.0f)
            .range("sub", 0.0f, 0.1f)
            .range("tilt", 0.2f, 0.5f)
            .range("texture", 0.25f, 0.4f)
            .range("space", 0.08f, 0.18f)
            .range("echo", 0.15f, 0.3f)
            .range("movement", 0.2f, 0.4f)
            .range("gate", 0.0f, 0.0f)
            .range("width", 0.1f, 0.25f)
            .rates({2, 3})
            .fusions({2}),
        entry("Minimal", "TECHNO", "Sparse, clicky and precise - every note counts")
            .type(kBleep)
            .energy(0.4f)
            .character(0.5f)
            .octave(0)
            .pattern(PatternKind::Minimal)
            .levelOffset(2.0f)
            .range("tone", 0.4f, 0.55f)
            .range("resonance", 0.2f, 0.35f)
            .range("envAmount", 0.4f, 0.6f)
            .range("decay", 0.06f, 0.14f)
            .range("sustain", 0.0f, 0.0f)
            .range("release", 0.05f, 0.15f)
            .range("unison", 1.0f, 1.0f)
            .range("space", 0.12f, 0.22f)
            .range("echo", 0.25f, 0.4f)
            .range("texture", 0.25f, 0.4f)
            .range("movement", 0.15f, 0.3f)
            .range("drive", 0.05f, 0.2f)
            .range("gate", 0.0f, 0.0f)
            .range("crush", 0.0f, 0.1f)
            .rates({2, 3}),
        entry("Detroit", "TECHNO", "Soulful minor-7th chords with a futuristic shine")
            .type(kKeys)
            .energy(0.55f)
            .character(0.6f)
            .octave(0)
            .pattern(PatternKind::PeakTime)
            .range("tone", 0.45f, 0.65f)
            .range("resonance", 0.15f, 0.3f)
            .range("envAmount", 0.3f, 0.5f)
            .range("detune", 0.15f, 0.3f)
            .range("unison", 3.0f, 4.0f)
            .range("space", 0.3f, 0.45f)
            .range("echo", 0.15f, 0.3f)
            .range("movement", 0.25f, 0.4f)
            .range("tilt", -0.1f, 0.2f)
            .range("decay", 0.3f, 0.6f)
            .range("sustain", 0.2f, 0.4f)
            .range("release", 0.2f, 0.4f)
            .range("drive", 0.1f, 0.25f)
            .range("gate", 0.0f, 0.0f)
            .range("crush", 0.0f, 0.0f),
        entry("Melodic", "TECHNO", "Emotional, wide arpeggios that build")
            .type(kBell)
            .energy(0.6f)
            .character(0.6f)
            .octave(0)
            .range("unison", 3.0f, 5.0f)
            .range("detune", 0.2f, 0.3f)
            .range("space", 0.35f, 0.5f)
            .range("echo", 0.3f, 0.42f)
            .range("movement", 0.3f, 0.45f)
            .range("width", 0.7f, 0.9f)
            .range("tone", 0.45f, 0.65f)
            .range("gate", 0.0f, 0.2f)
            .range("crush", 0.0f, 0.0f)
            .rates({2, 3}),
        entry("Ambient Techno", "TECHNO", "Floating, slowly morphing atmospheres")
            .type(kPad)
            .energy(0.25f)
            .character(0.5f)
            .octave(0)
            .pattern(PatternKind::Ambient)
            .range("space", 0.7f, 0.85f)
            .range("echo", 0.3f, 0.45f)
            .range("texture", 0.4f, 0.6f)
            .range("movement", 0.5f, 0.7f)
            .range("attack", 1.0f, 2.5f)
            .range("release", 2.5f, 4.0f)
            .range("width", 0.9f, 1.0f)
            .range("drive", 0.0f, 0.1f)
            .range("gate", 0.0f, 0.0f)
            .range("grainSize", 0.5f, 0.75f)
            .range("spray", 0.4f, 0.6f)
            .range("crush", 0.0f, 0.0f)
            .rates({0, 1}),
        entry("Bleep", "MOOD", "Pure, simple bleeps - clean tones and bouncing echoes")
            .type(kBleep)
            .energy(0.5f)
            .character(0.75f)
            .octave(1)
            .pattern(PatternKind::Bleep)
            .range("tilt", -1.0f, -0.75f)
            .range("tone", 0.7f, 0.9f)
            .range("envAmount", 0.1f, 0.25f)
            .range("resonance", 0.05f, 0.15f)
            .range("unison", 1.0f, 1.0f)
            .range("texture", 0.0f, 0.0f)
            .range("decay", 0.06f, 0.14f)
            .range("sustain", 0.0f, 0.0f)
            .range("release", 0.05f, 0.12f)
            .range("space", 0.2f, 0.3f)
            .range("echo", 0.4f, 0.55f)
            .range("drive", 0.0f, 0.1f)
            .range("crush", 0.0f, 0.0f)
            .range("gate", 0.0f, 0.0f)
            .range("sub", 0.0f, 0.0f)
            .fusions({0}),
        entry("Airy", "MOOD", "Light, breathy and floating - lots of air and shimmer")
            .type(kPad)
            .energy(0.25f)
            .character(0.85f)
            .octave(0)
            .pattern(PatternKind::Ambient)
            .range("tilt", 0.3f, 0.6f)
            .range("texture", 0.5f, 0.7f)
            .range("spray", 0.6f, 0.8f)
            .range("grainSize", 0.6f, 0.8f)
            .range("space", 0.7f, 0.85f)
            .range("echo", 0.2f, 0.3f)
            .range("width", 0.95f, 1.0f)
            .range("attack", 0.8f, 1.6f)
            .range("release", 2.5f, 3.5f)
            .range("tone", 0.75f, 0.95f)
            .range("movement", 0.4f, 0.6f)
            .range("sub", 0.0f, 0.0f)
            .range("drive", 0.0f, 0.05f)
            .range("gate", 0.0f, 0.0f)
            .range("resonance", 0.0f, 0.1f)
            .range("crush", 0.0f, 0.0f),
        entry("Dark", "MOOD", "Deep, murky and brooding")
            .type(kPad)
            .energy(0.4f)
            .character(0.1f)
            .octave(0)
            .range("tone", 0.18f, 0.32f)
            .range("tilt", -0.75f, -0.45f)
            .range("sub", 0.3f, 0.5f)
            .range("space", 0.4f, 0.55f)
            .range("resonance", 0.2f, 0.35f)
            .range("movement", 0.3f, 0.5f)
            .range("drive", 0.1f, 0.25f)
            .rates({0, 1})
            .fusions({1}),
        entry("Demonic", "MOOD", "Sinister, growling and dissonant - from below")
            .type(kBass)
            .energy(0.75f)
            .character(0.2f)
            .octave(-1)
            .pattern(PatternKind::Demonic)
            .range("drive", 0.6f, 0.85f)
            .range("resonance", 0.55f, 0.75f)
            .range("tone", 0.25f, 0.4f)
            .range("sub", 0.5f, 0.7f)
            .range("detune", 0.5f, 0.7f)
            .range("unison", 5.0f, 7.0f)
            .range("texture", 0.3f, 0.5f)
            .range("spray", 0.5f, 0.7f)
            .range("crush", 0.1f, 0.25f)
            .range("space", 0.35f, 0.5f)
            .range("echo", 0.1f, 0.2f)
            .range("movement", 0.5f, 0.7f)
            .range("attack", 0.05f, 0.3f)
            .range("sustain", 0.7f, 0.9f)
            .range("release", 0.5f, 1.0f)
            .range("gate", 0.0f, 0.25f)
            .rates({7, 8})
            .fusions({1}),
        entry("Alien", "MOOD", "Strange, chirping and otherworldly")
            .type(kLead)
            .energy(0.6f)
            .character(0.7f)
            .octave(0)
            .pattern(PatternKind::Alien)
            .levelOffset(8.0f)
            .range("movement", 0.75f, 0.95f)
            .range("spray", 0.7f, 0.9f)
            .range("texture", 0.3f, 0.5f)
            .range("tilt", 0.3f, 0.6f)
            .range("resonance", 0.5f, 0.7f)
            .range("detune", 0.4f, 0.6f)
            .range("crush", 0.15f, 0.3f)
            .range("space", 0.4f, 0.55f)
            .range("echo", 0.3f, 0.45f)
            .range("decay", 0.1f, 0.3f)
            .range("sustain", 0.2f, 0.5f)
            .range("release", 0.2f, 0.5f)
            .range("gate", 0.0f, 0.3f)
            .rates({6, 7, 8})
            .fusions({2}),
        entry("Glass", "MOOD", "Crystal-clear, chiming and fragile")
            .type(kBell)
            .energy(0.4f)
            .character(0.85f)
            .octave(0)
            .range("tilt", 0.25f, 0.5f)
            .range("tone", 0.8f, 1.0f)
            .range("decay", 0.5f, 1.0f)
            .range("sustain", 0.05f, 0.15f)
            .range("release", 0.6f, 1.0f)
            .range("space", 0.5f, 0.62f)
            .range("echo", 0.2f, 0.3f)
            .range("unison", 2.0f, 2.0f)
            .range("detune", 0.05f, 0.12f)
            .range("drive", 0.0f, 0.08f)
            .range("texture", 0.25f, 0.4f)
            .range("gate", 0.0f, 0.0f)
            .range("crush", 0.0f, 0.0f)
            .fusions({2}),
        entry("Warm", "MOOD", "Soft, round and cosy - analog-style warmth")
            .type(kKeys)
            .energy(0.35f)
            .character(0.35f)
            .octave(0)
            .range("tone", 0.4f, 0.55f)
            .range("tilt", -0.35f, -0.1f)
            .range("drive", 0.15f, 0.3f)
            .range("detune", 0.12f, 0.2f)
            .range("space", 0.25f, 0.35f)
            .range("resonance", 0.1f, 0.2f)
            .range("gate", 0.0f, 0.0f)
            .range("crush", 0.0f, 0.0f)
            .fusions({0}),
    };
    // clang-format on
    std::vector<StyleDef> catalogue;
    // Only the finished definition is taken out of the builder, so Entry never leaves this file.
    // The array is const, so each definition is copied, a cost paid once because styles() calls
    // this function a single time.
    for (const auto& e : entries)
        catalogue.push_back(e.def);
    return catalogue;
}
} // namespace

// The first call builds the table and later calls just return it. The reference stays valid until
// the program shuts down, and since the vector is const and never grows, so do references to its
// elements.
const std::vector<StyleDef>& styles()
{
    // C++ runs this initialiser once, even when several threads arrive together: the others wait
    // until it is done. That first call allocates strings and vectors, so it is best made before
    // any time-critical code needs a style.
    static const std::vector<StyleDef> kStyles = buildCatalogue();
    return kStyles;
}

// Holds one name per style at the same index as in styles(), so a position chosen in this list can
// be passed straight to styleAt().
const juce::StringArray& styleNames()
{
    // The lambda lets a constant be filled by a loop. It calls styles(), so the catalogue is
    // complete before the first name is read, whichever accessor is used first.
    static const juce::StringArray kNames = []
    {
        juce::StringArray names;
        for (const auto& s : styles())
            names.add(s.name);
        return names;
    }();
    return kNames;
}

// Never fails for an out-of-range index, so a stored or computed number can be passed without a
// check. The result refers into the shared table and stays valid as long as the table does.
const StyleDef& styleAt(int index)
{
    const auto& all = styles();
    // With 19 entries the limits are 0 and 18: index -3 reads 0 (Free), 7 reads Acid and 25 reads
    // 18 (Warm). The size is cast to int before the subtraction so that jlimit compares signed
    // values and a negative index is not turned into a huge unsigned one. The clamp relies on the
    // table having at least one entry; an empty one would give an upper limit of -1.
    return all[static_cast<size_t>(juce::jlimit(0, static_cast<int>(all.size()) - 1, index))];
}
} // namespace hx
