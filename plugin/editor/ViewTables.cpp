/*
 * Holds the view's fixed knob tables, tooltips and messages, kept apart from the code that uses
 * them. Nearly all of it is constant data; only the pattern memory tooltip is built on request.
 * Some texts quote a control's label or a number used elsewhere, so a change there has to be
 * carried over here. The texts are plain ASCII, which is what juce::String expects when it is
 * built from a const char*.
 */
#include "ViewTables.h"

namespace ui
{
// Orange family for the filter and its envelope, red for grit, chrome for space and motion.
const std::array<KnobRow, 10> kMainKnobs{{
    {"tone", "TONE", 0xFFFF7A1A, "Filter: darker <-> brighter"},
    {"texture", "TEXTURE", 0xFFFFA64D,
     "Mix in grains of your raw samples (0 = pure synth, 100% = pure sample texture)"},
    {"movement", "MOTION", 0xFFC8CDD3, "How much the sound moves and evolves (tempo-synced)"},
    {"space", "SPACE", 0xFFC8CDD3, "Reverb + a little delay"},
    {"echo", "ECHO", 0xFFC8CDD3, "Tempo-synced echoes (dub techno heaven)"},
    {"drive", "DRIVE", 0xFFE0560A, "Saturation / grit"},
    {"crush", "CRUSH", 0xFFE0560A, "Bit-crusher: lo-fi, digital, industrial grit"},
    {"width", "WIDTH", 0xFFC8CDD3, "Stereo width"},
    {"position", "SCAN", 0xFFFFA64D, "Which moment of your samples to use (start <-> end)"},
    {"volume", "VOLUME", 0xFFF1F2F4, "Output volume"},
}};

// Fourteen rows make two full lines of the seven-column grid in layoutAdvancedPanel(). Where a
// knob does another job for drum sounds, its tip says so in brackets: Decay sets the fall to the
// sustain level, but for drums the length of the hit.
const std::array<KnobRow, 14> kAdvancedKnobs{{
    {"attack", "Attack", 0xFFFF7A1A, "Fade-in time (drums: how fast the pitch drops)"},
    {"decay", "Decay", 0xFFFF7A1A, "Time to fall to the sustain level (drums: length of the hit)"},
    {"sustain", "Sustain", 0xFFFF7A1A, "Level while a key is held"},
    {"release", "Release", 0xFFFF7A1A, "Fade-out time after you let go"},
    {"envAmount", "Filter Env", 0xFFE0560A,
     "How much the filter opens on each note (drums: pitch-drop depth)"},
    {"resonance", "Resonance", 0xFFE0560A, "Filter resonance / squelch"},
    {"sub", "Sub", 0xFFE0560A, "Sine sub-oscillator one octave down (Kick: clean sine body)"},
    {"unison", "Unison", 0xFFC8CDD3, "Number of stacked voices"},
    {"detune", "Detune", 0xFFC8CDD3, "Spread between unison voices (hats: metallic tone)"},
    {"gate", "Gate", 0xFFFFA64D, "Tempo-synced rhythmic chopping"},
    {"grainSize", "Grain Size", 0xFFC8CDD3, "Length of each sample grain (Texture layer)"},
    {"spray", "Spray", 0xFFC8CDD3, "Randomness of grain position & pitch"},
    {"tilt", "Tilt", 0xFFFFA64D, "Tilt the harmonics: mellow <-> fizzy"},
    {"octave", "Octave", 0xFFF1F2F4, "Shift everything up/down in octaves"},
}};

// Shares its colour with DRIVE and CRUSH. The compiler joins neighbouring literals with nothing
// between them, so the first piece has to end in a space.
const KnobRow kEnergyKnob{
    "energy", "ENERGY", 0xFFE0560A,
    "Energy: low = soft, slow & spacious.  High = punchy, driven, fast movement & rhythmic "
    "gating."};
// The label differs from the parameter id, as with MOTION for movement and SCAN for position. The
// tip opens with the name Character because the label alone does not show it.
const KnobRow kCharacterKnob{"character", "DARK / BRIGHT", 0xFFFFA64D,
                             "Character: how dark or bright the sound is"};

// Listed in type order, the same 13 that resized() lays out as 8 and 5 buttons: the first eight
// are tonal or texture sounds, the last five drums. Leaving an entry out still compiles, but
// shifts the later tips by one and ends the array with a null pointer.
const std::array<const char*, 13> kTypeTooltips{
    "Bass: low, punchy, mono-ish with a sub",
    "Lead: up-front melody sound",
    "Pad: wide, slow, lush chords",
    "Bell: bright, chiming, long ringing tones",
    "Bleep: pure, short, simple electronic bleeps",
    "Keys: piano-like chord stabs",
    "Texture: evolving atmosphere made mostly from your raw samples",
    "Synth: classic stacked poly-synth for stabs and chords",
    "Kick: pitch-dropping kick tuned to your key, with a click cut from your samples",
    "Perc: tuned toms / bongos / rims built from your samples",
    "Hi-Hat: open hi-hat - metallic and sizzling, rings out",
    "Closed Hat: short, tight closed hi-hat",
    "Tops: shaker / ride / top-loop grooves made from your samples",
};

namespace strings
{
// A const pointer at namespace scope is private to its source file in C++ unless it was declared
// extern first, so a new string used elsewhere needs that declaration in the header.
const char* const welcome =
    "Drop samples, pick a type, hit GENERATE - then play MIDI or drag the loop into Ableton.";
const char* const tempoTip =
    "Tempo. Drag left/right or double-click to type. With Sync on it follows Ableton's tempo.";
// Worded for the synced state, in which timerCallback() hides the tempo slider and shows the label
// in its place.
const char* const tempoLabelTip = "Following Ableton's tempo. Turn Sync off to set your own.";
const char* const syncTip = "Follow Ableton's tempo automatically";
const char* const keyTip =
    "Key: notes you play get snapped into this key, and the preview/loop is written in it";
const char* const scaleTip = "Scale for the key. Chromatic = no snapping";
const char* const snapTip =
    "When on, any MIDI note you play is moved to the nearest note in the key - no wrong notes!";
const char* const styleTip =
    "STYLE: pick a genre or mood. Every GENERATE then makes a new variation in that style.";
const char* const surpriseTip = "Pick a random style and make a new sound in it";
const char* const generateTip = "Make a brand-new sound from your 4 samples";
const char* const mutateTip = "Small random tweaks to the current sound";
const char* const prevTip = "Previous generated sound";
const char* const nextTip = "Next generated sound";
const char* const blendTip =
    "BLEND: drag the dot towards the samples you want more of. Double-click to centre.";
// Scan and Motion are the labels of the position and movement knobs, so renaming either knob means
// changing this text as well.
const char* const waveTip =
    "The fused wave your 4 samples make right now (moves with Blend, Scan and Motion).";
const char* const rateTip = "Speed of the Motion (synced to tempo)";
const char* const fusionTip =
    "How the samples' harmonics are combined: Blend = smooth mix, Multiply = only shared "
    "tones, Max = loudest of each";
const char* const previewTip = "Hear the sound play a loop in your key and tempo (no MIDI needed)";
const char* const advancedTip = "Show/hide every detailed control";
const char* const sliceTip =
    "Pick one drum loop or groove: Nimbel Zentrel cuts it into four parts at its hits and "
    "puts one in each slot.";
// The 4 bars given here are the same 4 that chainOnMessage() multiplies by the number of filled
// memories: three patterns make 12 bars. Change both together.
const char* const chainTip =
    "Song mode: play the stored patterns A > B > C > D in a row (4 bars each). Preview, "
    "MIDI out and Drag Loop all use the chain.";
const char* const generated = "New sound! Not feeling it? Hit GENERATE again, or < to go back.";
const char* const mutated = "Mutated - small variation of the same sound";
// chainOnMessage() returns this instead of a bar count when no memory is filled.
const char* const chainEmpty =
    "Store a pattern in A-D first: click a letter while a pattern you like is playing.";
// The closing line break matters: linkTooltip() appends its own line with key, scale and plug-in
// names straight after it.
const char* const linkTipFirstLine =
    "Share the key and scale with Nimbel Sound Design and the other Nimbel plugins in this project.\n";
// Takes the place of the list of names in linkTooltip() when the link has no members.
const char* const noOtherPlugins = "no other Nimbel plugins in this session";
const char* const sliceTitle = "Choose a loop to slice into the 4 slots";
// Wildcards separated by semicolons, as juce::FileChooser takes them. They only filter what the
// dialog offers; sliceChosenFile() itself checks just that the file exists.
const char* const slicePatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg";
const char* const playPreview = "Play Preview";
const char* const stopPreview = "Stop Preview";
// fillStyleMenu() gives this item id 1, which stands for style 0.
const char* const freeStyle = "Free (no style)";
} // namespace strings

juce::String memoryTooltip(int memory)
{
    // Adding an int to 'A' gives an int, so the cast is needed to get a character: memory 2 gives
    // 'C'. There is no range check, and the other texts speak of A to D, so callers should pass 0
    // to 3.
    const auto letter = juce::String::charToString(static_cast<juce::juce_wchar>('A' + memory));
    return "Pattern memory " + letter +
           ": click to store the pattern you hear now. Shift-click to empty it. Turn on Chain to play the "
           "stored patterns one after another.";
}
} // namespace ui
