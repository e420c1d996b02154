#pragma once
// What every real-host test needs: an instance of a built bundle, and a turn of the message loop.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace juce
{
// The event loop's own step (this binary is built without modal loops, so without runDispatchLoopUntil).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace nzhost
{
// The first plug-in in the bundle at `path`, prepared for 48 kHz and 256-sample blocks.
inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin(juce::AudioPluginFormat& format,
                                                             const juce::String& path, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, path);
    if (found.isEmpty())
    {
        error = "no plug-in found in " + path;
        return {};
    }
    return format.createInstanceFromDescription(*found[0], 48000.0, 256, error);
}

// Runs the message loop for a while: timers and asynchronous updates, the plug-in's included.
inline void pump(int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}
} // namespace nzhost
