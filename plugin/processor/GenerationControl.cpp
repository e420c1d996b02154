#include "PluginProcessor.h"

#include "Styles.h"

// Sound design arrives with the generators; until then the preview pattern is empty.

void HalvexAudioProcessor::recordGenerationMarkers()
{
    const auto p = hx::SynthParams::fromState(parameters);
    lastType = p.type;
    lastStyle = p.style;
    lastEnergy = p.energy;
    lastCharacter = p.character;
}

void HalvexAudioProcessor::handleAsyncUpdate() { publishPattern(); }

void HalvexAudioProcessor::applyStyleDefaults(int) {}

void HalvexAudioProcessor::applyGeneration(juce::int64) { recordGenerationMarkers(); }

void HalvexAudioProcessor::generateNew() {}
void HalvexAudioProcessor::previousSeed() {}
void HalvexAudioProcessor::nextSeed() {}

juce::int64 HalvexAudioProcessor::currentSeed() const
{
    return seeds.empty() ? 1 : seeds[static_cast<size_t>(juce::jlimit(0, static_cast<int>(seeds.size()) - 1, seedIndex))];
}

std::vector<hx::NoteEvent> HalvexAudioProcessor::playingEvents(double& loopBeats) const
{
    loopBeats = 16.0;
    return {};
}

void HalvexAudioProcessor::storeMemory(int) {}
void HalvexAudioProcessor::clearMemory(int) {}
void HalvexAudioProcessor::setChainEnabled(bool) {}
juce::File HalvexAudioProcessor::getExportFolder() const { return {}; }
juce::String HalvexAudioProcessor::exportBaseName() const { return {}; }
