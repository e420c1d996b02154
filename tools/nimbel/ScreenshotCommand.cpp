// `nimbel screenshot`: the real editor painted offscreen into a PNG, with the demo samples in the four
// slots and a sound designed for them, so the picture shows what a user sees after their first GENERATE.

#include "Commands.h"
#include "DemoSources.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "SampleAnalysis.h"
#include "Styles.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nimbel
{
namespace
{
const char* const kScreenshotUsage = "usage: nimbel screenshot --out FILE [--scale S]\n"
                                     "\n"
                                     "Paints the editor with the demo samples loaded into a PNG file.\n"
                                     "  --out FILE   the PNG to write\n"
                                     "  --scale S    window scale, 0.75 to 2 (default 1: 1080 x 750)";

// The sound the picture shows.
constexpr const char* kPictureStyle = "Hypnotic";
constexpr double kDemoRate = 44100.0;
} // namespace

int screenshotCommand(const juce::StringArray& args)
{
    if (wantsHelp(args))
    {
        printLine(kScreenshotUsage);
        return 0;
    }
    juce::File out;
    double scale = 1.0;
    for (int i = 0; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--out" && hasValue)
            out = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
        else if (args[i] == "--scale" && hasValue)
        {
            const auto text = args[++i].trim();
            scale = text.getDoubleValue();
            if (!text.containsOnly("0123456789.") || scale < 0.75 || scale > 2.0)
            {
                printError("nimbel screenshot: --scale needs a number from 0.75 to 2, not '" + text + "'");
                return kExitUsage;
            }
        }
        else
        {
            printError("nimbel screenshot: unexpected argument '" + args[i] + "'\n\n" + kScreenshotUsage);
            return kExitUsage;
        }
    }
    if (out == juce::File())
    {
        printError("nimbel screenshot: --out FILE is required\n\n" + juce::String(kScreenshotUsage));
        return kExitUsage;
    }

    HalvexAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(kDemoRate, 256);
    processor.prepareToPlay(kDemoRate, 256);
    int slot = 0;
    for (const auto& source : makeDemoSources(kDemoRate))
    {
        processor.installSlot(slot++,
                              hx::analyzeAudio(source.audio.data(), static_cast<int>(source.audio.size()),
                                               kDemoRate, source.name));
    }
    // The sound is designed for the slots that hold a sample, as after a first GENERATE.
    processor.setParameterPlain("style",
                                static_cast<float>(std::max(0, hx::styleNames().indexOf(kPictureStyle))));
    processor.handleAsyncUpdate();
    processor.cancelPendingUpdate();
    {
        // One block, so the engine's live blend and the processor's tempo are what a host would show.
        juce::AudioBuffer<float> block(2, 256);
        juce::MidiBuffer midi;
        processor.processBlock(block, midi);
    }

    processor.uiScale = static_cast<float>(scale);
    HalvexEditor editor(processor);
    editor.getView().timerCallback();
    const auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);

    out.getParentDirectory().createDirectory();
    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream(image, stream))
    {
        printError("nimbel screenshot: couldn't write " + out.getFullPathName());
        return kExitFailed;
    }
    stream.flush();
    printLine(out.getFullPathName() + "  (" + juce::String(image.getWidth()) + " x " +
              juce::String(image.getHeight()) + ")");
    return 0;
}
} // namespace nimbel
