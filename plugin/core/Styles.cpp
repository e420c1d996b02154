#include "Styles.h"

namespace hx
{
const std::vector<StyleDef>& styles()
{
    static const std::vector<StyleDef> kStyles{
        // 0
        {"Free", "", "No style - GENERATE designs freely from Type, Energy and Dark/Bright", -1, -1.0f, -1.0f, 99, PatternKind::None,
         {},
         {}, {}, {}},
        // 1
        {"Hypnotic", "TECHNO", "Rolling, repetitive and trance-inducing - one motif that slowly evolves", 4, 0.55f, 0.4f, 0, PatternKind::Hypnotic,
         {{"tone", 0.3f, 0.5f}, {"resonance", 0.3f, 0.5f}, {"envAmount", 0.4f, 0.6f}, {"drive", 0.15f, 0.35f}, {"space", 0.2f, 0.35f}, {"echo", 0.2f, 0.35f}, {"movement", 0.4f, 0.65f}, {"texture", 0.25f, 0.4f}, {"tilt", -0.3f, 0.0f}, {"unison", 1.0f, 2.0f}, {"detune", 0.05f, 0.15f}, {"decay", 0.12f, 0.25f}, {"sustain", 0.0f, 0.15f}, {"release", 0.1f, 0.25f}, {"gate", 0.0f, 0.0f}, {"crush", 0.0f, 0.0f}},
         {1, 2}, {}, {}},
        // 2
        {"Dark Hypnotic", "TECHNO", "Hypnotic, but deeper - murky, sub-heavy and swirling", 4, 0.5f, 0.18f, 0, PatternKind::Hypnotic,
         {{"tone", 0.2f, 0.38f}, {"resonance", 0.3f, 0.5f}, {"envAmount", 0.35f, 0.55f}, {"drive", 0.2f, 0.4f}, {"sub", 0.2f, 0.4f}, {"space", 0.35f, 0.5f}, {"echo", 0.3f, 0.45f}, {"movement", 0.5f, 0.75f}, {"texture", 0.25f, 0.4f}, {"tilt", -0.7f, -0.35f}, {"unison", 1.0f, 2.0f}, {"detune", 0.05f, 0.2f}, {"decay", 0.15f, 0.3f}, {"sustain", 0.0f, 0.2f}, {"release", 0.15f, 0.3f}, {"gate", 0.0f, 0.0f}, {"crush", 0.0f, 0.0f}},
         {0, 1}, {1, 0}, {}},
        // 3
        {"Raw", "TECHNO", "Gritty, distorted, unpolished warehouse energy", 0, 0.75f, 0.5f, 0, PatternKind::Raw,
         {{"tone", 0.35f, 0.55f}, {"resonance", 0.35f, 0.6f}, {"envAmount", 0.45f, 0.7f}, {"drive", 0.6f, 0.9f}, {"crush", 0.1f, 0.3f}, {"space", 0.05f, 0.15f}, {"echo", 0.0f, 0.1f}, {"texture", 0.25f, 0.4f}, {"unison", 1.0f, 1.0f}, {"sub", 0.2f, 0.4f}, {"decay", 0.1f, 0.25f}, {"sustain", 0.1f, 0.3f}, {"release", 0.05f, 0.12f}, {"gate", 0.0f, 0.0f}, {"width", 0.1f, 0.3f}},
         {5, 6}, {2, 0}, {}},
        // 4
        {"Industrial", "TECHNO", "Harsh, metallic, crushed and pounding", 0, 0.9f, 0.55f, 0, PatternKind::Industrial,
         {{"tone", 0.4f, 0.65f}, {"resonance", 0.5f, 0.7f}, {"envAmount", 0.4f, 0.65f}, {"drive", 0.85f, 1.0f}, {"crush", 0.35f, 0.6f}, {"texture", 0.4f, 0.7f}, {"spray", 0.5f, 0.8f}, {"space", 0.2f, 0.35f}, {"echo", 0.05f, 0.15f}, {"tilt", 0.15f, 0.5f}, {"movement", 0.3f, 0.5f}, {"gate", 0.3f, 0.6f}, {"unison", 2.0f, 3.0f}, {"detune", 0.2f, 0.35f}, {"decay", 0.15f, 0.3f}, {"sustain", 0.1f, 0.3f}, {"release", 0.08f, 0.2f}},
         {6, 8}, {2}, {0xB6DB, 0xDDDD, 0x6DB6}},
        // 5
        {"Dub Techno", "TECHNO", "Deep minor chord stabs drowned in echo and haze", 5, 0.35f, 0.35f, 0, PatternKind::DubTechno,
         {{"tone", 0.28f, 0.42f}, {"resonance", 0.25f, 0.4f}, {"envAmount", 0.35f, 0.55f}, {"drive", 0.05f, 0.15f}, {"space", 0.45f, 0.6f}, {"echo", 0.6f, 0.8f}, {"movement", 0.3f, 0.5f}, {"texture", 0.25f, 0.4f}, {"tilt", -0.4f, -0.1f}, {"unison", 2.0f, 3.0f}, {"detune", 0.1f, 0.2f}, {"width", 0.6f, 0.8f}, {"attack", 0.001f, 0.004f}, {"decay", 0.15f, 0.3f}, {"sustain", 0.0f, 0.08f}, {"release", 0.25f, 0.4f}, {"gate", 0.0f, 0.0f}, {"sub", 0.0f, 0.1f}, {"crush", 0.0f, 0.0f}},
         {1, 2}, {0}, {}},
        // 6
        {"Peak Time", "TECHNO", "Big, driving main-room riffs with rhythmic gating", 1, 0.9f, 0.65f, 0, PatternKind::PeakTime,
         {{"tone", 0.6f, 0.8f}, {"drive", 0.4f, 0.6f}, {"unison", 5.0f, 7.0f}, {"detune", 0.3f, 0.45f}, {"gate", 0.4f, 0.7f}, {"space", 0.2f, 0.35f}, {"echo", 0.15f, 0.3f}, {"width", 0.7f, 0.9f}, {"movement", 0.3f, 0.5f}, {"decay", 0.2f, 0.4f}, {"sustain", 0.3f, 0.6f}, {"release", 0.1f, 0.2f}},
         {5, 6}, {}, {0xFFFF, 0xEEEE, 0xDDDD}},
        // 7
        {"Acid", "TECHNO", "Squelchy, resonant, acid-style bassline", 0, 0.7f, 0.55f, 0, PatternKind::Acid,
         {{"tone", 0.12f, 0.28f}, {"resonance", 0.75f, 0.88f}, {"envAmount", 0.7f, 0.9f}, {"drive", 0.4f, 0.65f}, {"decay", 0.12f, 0.25f}, {"sustain", 0.0f, 0.15f}, {"release", 0.05f, 0.12f}, {"unison", 1.0f, 1.0f}, {"sub", 0.0f, 0.1f}, {"tilt", 0.2f, 0.5f}, {"texture", 0.25f, 0.4f}, {"space", 0.08f, 0.18f}, {"echo", 0.15f, 0.3f}, {"movement", 0.2f, 0.4f}, {"gate", 0.0f, 0.0f}, {"width", 0.1f, 0.25f}},
         {2, 3}, {2}, {}},
        // 8
        {"Minimal", "TECHNO", "Sparse, clicky and precise - every note counts", 4, 0.4f, 0.5f, 0, PatternKind::Minimal,
         {{"tone", 0.4f, 0.55f}, {"resonance", 0.2f, 0.35f}, {"envAmount", 0.4f, 0.6f}, {"decay", 0.06f, 0.14f}, {"sustain", 0.0f, 0.0f}, {"release", 0.05f, 0.15f}, {"unison", 1.0f, 1.0f}, {"space", 0.12f, 0.22f}, {"echo", 0.25f, 0.4f}, {"texture", 0.25f, 0.4f}, {"movement", 0.15f, 0.3f}, {"drive", 0.05f, 0.2f}, {"gate", 0.0f, 0.0f}, {"crush", 0.0f, 0.1f}},
         {2, 3}, {}, {}},
        // 9
        {"Detroit", "TECHNO", "Soulful minor-7th chords with a futuristic shine", 5, 0.55f, 0.6f, 0, PatternKind::PeakTime,
         {{"tone", 0.45f, 0.65f}, {"resonance", 0.15f, 0.3f}, {"envAmount", 0.3f, 0.5f}, {"detune", 0.15f, 0.3f}, {"unison", 3.0f, 4.0f}, {"space", 0.3f, 0.45f}, {"echo", 0.15f, 0.3f}, {"movement", 0.25f, 0.4f}, {"tilt", -0.1f, 0.2f}, {"decay", 0.3f, 0.6f}, {"sustain", 0.2f, 0.4f}, {"release", 0.2f, 0.4f}, {"drive", 0.1f, 0.25f}, {"gate", 0.0f, 0.0f}, {"crush", 0.0f, 0.0f}},
         {}, {}, {}},
        // 10
        {"Melodic", "TECHNO", "Emotional, wide arpeggios that build", 3, 0.6f, 0.6f, 0, PatternKind::None,
         {{"unison", 3.0f, 5.0f}, {"detune", 0.2f, 0.3f}, {"space", 0.35f, 0.5f}, {"echo", 0.3f, 0.42f}, {"movement", 0.3f, 0.45f}, {"width", 0.7f, 0.9f}, {"tone", 0.45f, 0.65f}, {"gate", 0.0f, 0.2f}, {"crush", 0.0f, 0.0f}},
         {2, 3}, {}, {}},
        // 11
        {"Ambient Techno", "TECHNO", "Floating, slowly morphing atmospheres", 2, 0.25f, 0.5f, 0, PatternKind::Ambient,
         {{"space", 0.7f, 0.85f}, {"echo", 0.3f, 0.45f}, {"texture", 0.4f, 0.6f}, {"movement", 0.5f, 0.7f}, {"attack", 1.0f, 2.5f}, {"release", 2.5f, 4.0f}, {"width", 0.9f, 1.0f}, {"drive", 0.0f, 0.1f}, {"gate", 0.0f, 0.0f}, {"grainSize", 0.5f, 0.75f}, {"spray", 0.4f, 0.6f}, {"crush", 0.0f, 0.0f}},
         {0, 1}, {}, {}},
        // 12
        {"Bleep", "MOOD", "Pure, simple bleeps - clean tones and bouncing echoes", 4, 0.5f, 0.75f, 1, PatternKind::Bleep,
         {{"tilt", -1.0f, -0.75f}, {"tone", 0.7f, 0.9f}, {"envAmount", 0.1f, 0.25f}, {"resonance", 0.05f, 0.15f}, {"unison", 1.0f, 1.0f}, {"texture", 0.0f, 0.0f}, {"decay", 0.06f, 0.14f}, {"sustain", 0.0f, 0.0f}, {"release", 0.05f, 0.12f}, {"space", 0.2f, 0.3f}, {"echo", 0.4f, 0.55f}, {"drive", 0.0f, 0.1f}, {"crush", 0.0f, 0.0f}, {"gate", 0.0f, 0.0f}, {"sub", 0.0f, 0.0f}},
         {}, {0}, {}},
        // 13
        {"Airy", "MOOD", "Light, breathy and floating - lots of air and shimmer", 2, 0.25f, 0.85f, 0, PatternKind::Ambient,
         {{"tilt", 0.3f, 0.6f}, {"texture", 0.5f, 0.7f}, {"spray", 0.6f, 0.8f}, {"grainSize", 0.6f, 0.8f}, {"space", 0.7f, 0.85f}, {"echo", 0.2f, 0.3f}, {"width", 0.95f, 1.0f}, {"attack", 0.8f, 1.6f}, {"release", 2.5f, 3.5f}, {"tone", 0.75f, 0.95f}, {"movement", 0.4f, 0.6f}, {"sub", 0.0f, 0.0f}, {"drive", 0.0f, 0.05f}, {"gate", 0.0f, 0.0f}, {"resonance", 0.0f, 0.1f}, {"crush", 0.0f, 0.0f}},
         {}, {}, {}},
        // 14
        {"Dark", "MOOD", "Deep, murky and brooding", 2, 0.4f, 0.1f, 0, PatternKind::None,
         {{"tone", 0.18f, 0.32f}, {"tilt", -0.75f, -0.45f}, {"sub", 0.3f, 0.5f}, {"space", 0.4f, 0.55f}, {"resonance", 0.2f, 0.35f}, {"movement", 0.3f, 0.5f}, {"drive", 0.1f, 0.25f}},
         {0, 1}, {1}, {}},
        // 15
        {"Demonic", "MOOD", "Sinister, growling and dissonant - from below", 0, 0.75f, 0.2f, -1, PatternKind::Demonic,
         {{"drive", 0.6f, 0.85f}, {"resonance", 0.55f, 0.75f}, {"tone", 0.25f, 0.4f}, {"sub", 0.5f, 0.7f}, {"detune", 0.5f, 0.7f}, {"unison", 5.0f, 7.0f}, {"texture", 0.3f, 0.5f}, {"spray", 0.5f, 0.7f}, {"crush", 0.1f, 0.25f}, {"space", 0.35f, 0.5f}, {"echo", 0.1f, 0.2f}, {"movement", 0.5f, 0.7f}, {"attack", 0.05f, 0.3f}, {"sustain", 0.7f, 0.9f}, {"release", 0.5f, 1.0f}, {"gate", 0.0f, 0.25f}},
         {7, 8}, {1}, {}},
        // 16
        {"Alien", "MOOD", "Strange, chirping and otherworldly", 1, 0.6f, 0.7f, 0, PatternKind::Alien,
         {{"movement", 0.75f, 0.95f}, {"spray", 0.7f, 0.9f}, {"texture", 0.3f, 0.5f}, {"tilt", 0.3f, 0.6f}, {"resonance", 0.5f, 0.7f}, {"detune", 0.4f, 0.6f}, {"crush", 0.15f, 0.3f}, {"space", 0.4f, 0.55f}, {"echo", 0.3f, 0.45f}, {"decay", 0.1f, 0.3f}, {"sustain", 0.2f, 0.5f}, {"release", 0.2f, 0.5f}, {"gate", 0.0f, 0.3f}},
         {6, 7, 8}, {2}, {}},
        // 17
        {"Glass", "MOOD", "Crystal-clear, chiming and fragile", 3, 0.4f, 0.85f, 0, PatternKind::None,
         {{"tilt", 0.25f, 0.5f}, {"tone", 0.8f, 1.0f}, {"decay", 0.5f, 1.0f}, {"sustain", 0.05f, 0.15f}, {"release", 0.6f, 1.0f}, {"space", 0.5f, 0.62f}, {"echo", 0.2f, 0.3f}, {"unison", 2.0f, 2.0f}, {"detune", 0.05f, 0.12f}, {"drive", 0.0f, 0.08f}, {"texture", 0.25f, 0.4f}, {"gate", 0.0f, 0.0f}, {"crush", 0.0f, 0.0f}},
         {}, {2}, {}},
        // 18
        {"Warm", "MOOD", "Soft, round and cosy - analog-style warmth", 5, 0.35f, 0.35f, 0, PatternKind::None,
         {{"tone", 0.4f, 0.55f}, {"tilt", -0.35f, -0.1f}, {"drive", 0.15f, 0.3f}, {"detune", 0.12f, 0.2f}, {"space", 0.25f, 0.35f}, {"resonance", 0.1f, 0.2f}, {"gate", 0.0f, 0.0f}, {"crush", 0.0f, 0.0f}},
         {}, {0}, {}},    };
    return kStyles;
}

const juce::StringArray& styleNames()
{
    static const juce::StringArray kNames = [] {
        juce::StringArray names;
        for (const auto& s : styles())
            names.add(s.name);
        return names;
    }();
    return kNames;
}

const StyleDef& styleAt(int index)
{
    const auto& all = styles();
    return all[static_cast<size_t>(juce::jlimit(0, static_cast<int>(all.size()) - 1, index))];
}
} // namespace hx
