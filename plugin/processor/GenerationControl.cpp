/*
 * Turns a seed and the sound-choice parameters into a patch and a preview pattern, and keeps the
 * seeds so that earlier sounds can be designed again. A change of sound follows one path: choose
 * the seed, let applyGeneration write the patch and record the markers, then call publishPattern
 * to hand the notes to the audio thread. The seed list, markers, memories and chain switch share
 * sessionLock, which is re-entrant, so methods holding it can call each other.
 */
#include "PluginProcessor.h"

#include "Generator.h"
#include "Styles.h"

#include <cmath>

// Sound design on the message thread: regenerate when a sound choice changes, step through the seed
// history, build the preview (or the chain of pattern memories) and name the exports.

namespace
{
// Energy and character pass through a float 0 to 1 conversion, so rounding must not count as a
// change: 0.5 against 0.50005 is the same choice, 0.5 against 0.5002 is a new one.
constexpr float kChoiceTolerance = 0.0001f;
}

// The markers hold the choices the present sound belongs to. They are taken after a design has
// written its parameters, or after a restored state is applied, so that handleAsyncUpdate does not
// mistake those writes for a user's change.
void HalvexAudioProcessor::recordGenerationMarkers()
{
    const juce::ScopedLock session(sessionLock);
    const auto p = hx::SynthParams::fromState(parameters);
    markers.type = p.type;
    markers.style = p.style;
    markers.energy = p.energy;
    markers.character = p.character;
}

void HalvexAudioProcessor::handleAsyncUpdate()
{
    // The destructor closes this guard, after which no pass is given and the members below must
    // not be touched.
    const auto pass = callbacks.enter();
    if (!pass)
        return;
    // Compared and redesigned in one go, so a session loading meanwhile is never redesigned.
    const juce::ScopedLock session(sessionLock);
    auto p = hx::SynthParams::fromState(parameters);
    if (p.style != markers.style)
    {
        // The defaults go in first because applyGeneration reads type, energy and character back
        // from the parameters. Reading p again afterwards matches it to the new markers, so the
        // test below does not design the sound a second time.
        applyStyleDefaults(p.style);
        applyGeneration(currentSeed());
        p = hx::SynthParams::fromState(parameters);
    }
    if (p.type != markers.type || std::abs(p.energy - markers.energy) > kChoiceTolerance ||
        std::abs(p.character - markers.character) > kChoiceTolerance)
        applyGeneration(currentSeed());

    // Key, scale and the other choices always get a fresh preview.
    publishPattern();
}

// Writes just the defaults the style defines; a field holding its "any" value leaves the user's
// setting alone. It designs nothing itself.
void HalvexAudioProcessor::applyStyleDefaults(int styleIndex)
{
    const auto& style = hx::styleAt(styleIndex);
    const auto p = hx::SynthParams::fromState(parameters);

    // A user who has chosen a percussion type keeps it.
    if (style.defaultType != hx::StyleDef::kAnyType && !hx::isPercussionType(p.type))
        setParameterPlain("type", static_cast<float>(style.defaultType));
    if (style.defaultEnergy != hx::StyleDef::kAnyValue)
        setParameterPlain("energy", style.defaultEnergy);
    if (style.defaultCharacter != hx::StyleDef::kAnyValue)
        setParameterPlain("character", style.defaultCharacter);
    if (style.defaultOctave != hx::StyleDef::kAnyOctave)
        setParameterPlain("octave", static_cast<float>(style.defaultOctave));
}

// Designs the sound for the current choices and writes it to the parameters. The preview is not
// republished here, so callers follow up with publishPattern. Parameter writes can post another
// async update, which finds the markers matching and merely republishes the same notes.
void HalvexAudioProcessor::applyGeneration(juce::int64 seed)
{
    const juce::ScopedLock session(sessionLock);
    const auto p = hx::SynthParams::fromState(parameters);
    std::array<bool, hx::kNumSlots> loaded{};
    // The generator is told which slots hold a sample, so the same seed may give another patch
    // once the slots change.
    for (size_t i = 0; i < loaded.size(); ++i)
        loaded[i] = slots[i] != nullptr;

    const auto patch = hx::generateSound(p.type, p.energy, p.character, seed, loaded, p.style);
    for (const auto& [id, value] : patch.params)
        setParameterPlain(id, value); // ids without a parameter are skipped there

    gatePattern = patch.gatePattern;
    recordGenerationMarkers();
}

void HalvexAudioProcessor::generateNew()
{
    const juce::ScopedLock session(sessionLock);
    // A new seed after stepping back drops the seeds ahead: with {a, b, c} at index 1, the list
    // shrinks to {a, b} and becomes {a, b, d}.
    if (!seeds.empty())
        seeds.resize(static_cast<size_t>(juce::jlimit(0, static_cast<int>(seeds.size()) - 1, seedIndex)) + 1);

    // Below 2^47, so a seed survives any text round trip as a plain non-negative integer.
    const auto seed = juce::Random::getSystemRandom().nextInt64() & ((static_cast<juce::int64>(1) << 47) - 1);
    seeds.push_back(seed);
    if (seeds.size() > static_cast<size_t>(kMaxSeeds))
        seeds.erase(seeds.begin());

    // Taken after the oldest seed may have been erased, so the index points at the new seed in
    // either case.
    seedIndex = static_cast<int>(seeds.size()) - 1;
    applyGeneration(seed);
    publishPattern();
}

void HalvexAudioProcessor::previousSeed()
{
    const juce::ScopedLock session(sessionLock);
    // At the oldest seed nothing is redesigned, so manual edits to the sound stay.
    if (seedIndex <= 0)
        return;
    --seedIndex;
    applyGeneration(currentSeed());
    publishPattern();
}

void HalvexAudioProcessor::nextSeed()
{
    const juce::ScopedLock session(sessionLock);
    if (seedIndex + 1 >= static_cast<int>(seeds.size()))
        return;
    ++seedIndex;
    applyGeneration(currentSeed());
    publishPattern();
}

void HalvexAudioProcessor::restartFromSeed(juce::int64 seed)
{
    const juce::ScopedLock session(sessionLock);
    seeds = {seed};
    seedIndex = 0;
    applyGeneration(seed);
    publishPattern();
}

// Puts back the history alone; the sound and preview are left as they are.
void HalvexAudioProcessor::restoreSeedHistory(std::vector<juce::int64> list, int index)
{
    if (list.empty())
        list.push_back(1);
    // Dropping the oldest seeds shifts the index with them: with three too many, index 10 becomes
    // 7. An index whose seed was dropped turns negative and is clamped to 0 below.
    const auto excess = static_cast<int>(list.size()) - kMaxSeeds;
    if (excess > 0)
    {
        list.erase(list.begin(), list.begin() + excess);
        index -= excess;
    }
    const juce::ScopedLock session(sessionLock);
    seeds = std::move(list);
    seedIndex = juce::jlimit(0, static_cast<int>(seeds.size()) - 1, index);
}

std::vector<juce::int64> HalvexAudioProcessor::getSeeds() const
{
    const juce::ScopedLock session(sessionLock);
    return seeds;
}

int HalvexAudioProcessor::getSeedCount() const
{
    const juce::ScopedLock session(sessionLock);
    return static_cast<int>(seeds.size());
}

int HalvexAudioProcessor::getSeedIndex() const
{
    const juce::ScopedLock session(sessionLock);
    return seedIndex;
}

HalvexAudioProcessor::GenerationMarkers HalvexAudioProcessor::getGenerationMarkers() const
{
    const juce::ScopedLock session(sessionLock);
    return markers;
}

juce::int64 HalvexAudioProcessor::currentSeed() const
{
    const juce::ScopedLock session(sessionLock);
    // Falls back to seed 1, the same one restoreSeedHistory puts into an empty list.
    return seeds.empty()
               ? 1
               : seeds[static_cast<size_t>(juce::jlimit(0, static_cast<int>(seeds.size()) - 1, seedIndex))];
}

std::vector<hx::NoteEvent> HalvexAudioProcessor::playingEvents(double& loopBeats) const
{
    const juce::ScopedLock session(sessionLock);
    loopBeats = hx::kPatternBeats;
    const bool anyMemory =
        std::any_of(memories.begin(), memories.end(), [](const auto& memory) { return !memory.empty(); });
    // A chain with all memories empty plays the live pattern instead of silence.
    if (!chainEnabled || !anyMemory)
    {
        const auto p = hx::SynthParams::fromState(parameters);
        return hx::makePattern(p.type, p.key, p.scale, p.energy, currentSeed(), p.style);
    }

    // Empty memories leave no silent gap in the chain.
    std::vector<hx::NoteEvent> chain;
    double offset = 0.0;
    for (const auto& memory : memories)
    {
        if (memory.empty())
            continue;
        for (auto event : memory)
        {
            // Memories keep their own beat positions, so each is shifted behind the filled ones
            // before it. With memories 0 and 2 filled, a note at beat 1 of memory 2 starts at
            // kPatternBeats + 1 and the loop lasts two patterns.
            event.start += offset;
            chain.push_back(event);
        }
        offset += hx::kPatternBeats;
    }
    loopBeats = offset;
    return chain;
}

void HalvexAudioProcessor::storeMemory(int slot)
{
    const juce::ScopedLock session(sessionLock);
    const auto p = hx::SynthParams::fromState(parameters);
    // The notes themselves are stored, not the seed, so later changes of key, style or seed leave
    // the memory as it was. A slot out of range is clamped to the nearest one.
    memories[static_cast<size_t>(juce::jlimit(0, hx::kNumSlots - 1, slot))] =
        hx::makePattern(p.type, p.key, p.scale, p.energy, currentSeed(), p.style);
    publishPattern();
}

void HalvexAudioProcessor::clearMemory(int slot)
{
    const juce::ScopedLock session(sessionLock);
    memories[static_cast<size_t>(juce::jlimit(0, hx::kNumSlots - 1, slot))].clear();
    publishPattern();
}

void HalvexAudioProcessor::setMemory(int slot, std::vector<hx::NoteEvent> events)
{
    const juce::ScopedLock session(sessionLock);
    memories[static_cast<size_t>(juce::jlimit(0, hx::kNumSlots - 1, slot))] = std::move(events);
    publishPattern();
}

std::vector<hx::NoteEvent> HalvexAudioProcessor::getMemory(int slot) const
{
    const juce::ScopedLock session(sessionLock);
    return memories[static_cast<size_t>(juce::jlimit(0, hx::kNumSlots - 1, slot))];
}

std::array<std::vector<hx::NoteEvent>, hx::kNumSlots> HalvexAudioProcessor::getMemories() const
{
    const juce::ScopedLock session(sessionLock);
    return memories;
}

bool HalvexAudioProcessor::isChainEnabled() const
{
    const juce::ScopedLock session(sessionLock);
    return chainEnabled;
}

void HalvexAudioProcessor::setChainEnabled(bool on)
{
    const juce::ScopedLock session(sessionLock);
    // Set before publishing, because playingEvents reads it to choose between chain and live
    // pattern. The restart flag makes the audio thread end sounding preview notes and begin at
    // beat 0, as the old position may not fit the new loop.
    chainEnabled = on;
    previewRestart = true;
    publishPattern();
}

juce::File HalvexAudioProcessor::getExportFolder() const
{
    const auto music = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    const auto preferred = music.getChildFile("Nimbel Zentrel Exports");
    const auto older = music.getChildFile("Halvex Exports");
    // The older folder is used just while it exists and the preferred one does not; with neither
    // present the preferred path is returned, without being created.
    return (older.exists() && !preferred.exists()) ? older : preferred;
}

juce::String HalvexAudioProcessor::exportBaseName() const
{
    const auto p = hx::SynthParams::fromState(parameters);
    const auto& keys = hx::keyNames();
    // A key index outside the list gives an empty name rather than a bad access.
    const auto keyName = (p.key >= 0 && p.key < keys.size()) ? keys[p.key] : juce::String();
    const auto minor = (p.scale == hx::kMinor || p.scale == hx::kMinorPent) ? "m" : "";
    // The tempo is the one last stored by the audio thread, rounded: 127.6 gives "128bpm".
    return "Nimbel Zentrel " + hx::describeSound(p.type, p.energy, p.character, p.style) + " " + keyName +
           minor + " " + juce::String(juce::roundToInt(currentBpm.load())) + "bpm";
}
