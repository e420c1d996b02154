// The demo's own material, so a first render needs nothing downloaded: four short sounds with clear and
// different spectra (string, voice, noise, bell) that the analysis and the blend can tell apart.

#include "DemoSources.h"

#include "Commands.h"
#include "OfflineRender.h"

#include <cmath>

namespace nimbel
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

// Product of a linear fade-in and a linear fade-out, which reaches 0 at t = length. An attack of 0
// skips the fade-in, as t / attack would be 0 / 0 at the first sample; release has no such check
// and must be above 0. With length 1.6 and release 0.05, t = 1.575 gives 0.025 / 0.05 = 0.5.
float envelope(double t, double attack, double length, double release)
{
    const double in = attack > 0 ? juce::jmin(1.0, t / attack) : 1.0;
    const double out = juce::jlimit(0.0, 1.0, (length - t) / release);
    return static_cast<float>(in * out);
}

// Scales the whole buffer so that its largest absolute sample becomes peak: a largest of 2.0 with
// peak 0.8 multiplies by 0.4. A silent or empty buffer is left alone, since it would mean a
// division by zero.
void normalise(std::vector<float>& audio, float peak)
{
    float largest = 0.0f;
    for (const float s : audio)
        largest = juce::jmax(largest, std::abs(s));
    if (largest > 0.0f)
        for (auto& s : audio)
            s *= peak / largest;
}

// Karplus-Strong: a burst of noise circulating in a damped delay line of one period.
std::vector<float> pluckedString(double sr)
{
    const double hz = 110.0; // A1
    const int n = static_cast<int>(1.6 * sr);
    // One period in whole samples: 44100 / 110 = 400.9 becomes 401. The floor of 2 keeps index and
    // next on different entries.
    const int period = juce::jmax(2, static_cast<int>(std::round(sr / hz)));
    // A fixed seed repeats the same noise on each run, which the promise of deterministic sources
    // in the header rests on.
    juce::Random random(7);
    std::vector<float> line(static_cast<size_t>(period));
    float smooth = 0.0f;
    for (auto& s : line)
    {
        smooth += (random.nextFloat() * 2.0f - 1.0f - smooth) * 0.6f; // a softer, warmer pick
        s = smooth;
    }
    std::vector<float> audio(static_cast<size_t>(n));
    int index = 0;
    for (int i = 0; i < n; ++i)
    {
        const int next = (index + 1) % period;
        const float out = line[static_cast<size_t>(index)];
        // The entry is read into out before it is overwritten here. Averaging it with its
        // neighbour takes more from high frequencies than from low ones on each trip round the
        // line, so the tone darkens as it fades; the factor 0.996 makes the low ones die away too.
        line[static_cast<size_t>(index)] = 0.996f * 0.5f * (out + line[static_cast<size_t>(next)]);
        index = next;
        audio[static_cast<size_t>(i)] = out * envelope(i / sr, 0.0, 1.6, 0.05);
    }
    return audio;
}

// A sung "ah": harmonics of a vibrato voice shaped by three vowel formants.
std::vector<float> sungVowel(double sr)
{
    const double hz = 220.0; // A2
    const double length = 1.5;
    const int n = static_cast<int>(length * sr);
    const double formants[][3] = {{700.0, 130.0, 1.0}, {1220.0, 90.0, 0.5}, {2600.0, 160.0, 0.25}};
    std::vector<float> audio(static_cast<size_t>(n));
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sr;
        // Vibrato at 5 Hz whose depth grows over the first 0.4 s to 0.6 percent, so 220 Hz ends up
        // moving between about 218.7 and 221.3 Hz.
        const double f0 = hz * (1.0 + 0.006 * std::sin(kTwoPi * 5.0 * t) * juce::jmin(1.0, t / 0.4));
        // The phase is summed in cycles, one step per sample, because f0 changes. Working it out
        // as f0 * t would make the pitch swing wider and wider as t grows.
        phase += f0 / sr;
        double sum = 0.0;
        // Harmonics stop at 8000 Hz or 0.45 of the rate, whichever is lower, which keeps them
        // under half the rate so they can't alias. At 44100 Hz that leaves 36 of them: 36 x 220 =
        // 7920.
        for (int h = 1; h * f0 < juce::jmin(8000.0, 0.45 * sr); ++h)
        {
            double gain = 0.0;
            // Each formant row is centre, half-width and level. The gain is the full level at the
            // centre and half of it one half-width away, so the first row gives 1.0 at 700 Hz and
            // 0.5 at 570 and 830 Hz.
            for (const auto& f : formants)
                gain += f[2] / (1.0 + std::pow((h * f0 - f[0]) / f[1], 2.0));
            sum += gain / std::sqrt(static_cast<double>(h)) * std::sin(kTwoPi * h * phase);
        }
        audio[static_cast<size_t>(i)] = static_cast<float>(sum) * envelope(t, 0.08, length, 0.15);
    }
    return audio;
}

// A snare-like hit: a falling body tone under a burst of brightened noise.
std::vector<float> noiseHit(double sr)
{
    const int n = static_cast<int>(0.45 * sr);
    juce::Random random(11);
    std::vector<float> audio(static_cast<size_t>(n));
    float previous = 0.0f;
    double bodyPhase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sr;
        const float white = random.nextFloat() * 2.0f - 1.0f;
        const float bright = white - 0.7f * previous; // tilts the noise upwards
        previous = white;
        // The body starts at 300 Hz and falls towards 180 Hz: after 10 ms it is at 180 + 120 x
        // 0.368, about 224 Hz. As the frequency moves, the phase is summed here too.
        bodyPhase += (180.0 + 120.0 * std::exp(-t / 0.01)) / sr;
        const double body = 0.6 * std::sin(kTwoPi * bodyPhase) * std::exp(-t / 0.05);
        // The noise fades with a time constant of 90 ms against 50 ms for the body, so the tail of
        // the hit is mostly noise.
        const double noise = 0.7 * bright * std::exp(-t / 0.09);
        audio[static_cast<size_t>(i)] = static_cast<float>(body + noise) * envelope(t, 0.0005, 0.45, 0.02);
    }
    return audio;
}

// A bell: inharmonic partials, the higher ones dying first.
std::vector<float> bell(double sr)
{
    const double hz = 440.0; // A3
    const double length = 2.0;
    const int n = static_cast<int>(length * sr);
    // Each row is a multiple of hz, a level and a decay time in seconds, after which the partial
    // has fallen to about 37 percent.
    const double partials[][3] = {{1.0, 1.0, 1.8}, {2.0, 0.5, 1.3},  {2.76, 0.25, 0.8},
                                  {4.0, 0.2, 0.6}, {5.4, 0.15, 0.4}, {8.93, 0.08, 0.25}};
    std::vector<float> audio(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sr;
        double sum = 0.0;
        // Leaves out partials that would come too near half the rate. At 44100 Hz all six sound,
        // the top one at 8.93 x 440 = 3929 Hz; at 8000 Hz the limit is 3600 Hz and that one is
        // dropped.
        for (const auto& p : partials)
            if (p[0] * hz < 0.45 * sr)
                sum += p[1] * std::exp(-t / p[2]) * std::sin(kTwoPi * p[0] * hz * t);
        audio[static_cast<size_t>(i)] = static_cast<float>(sum) * envelope(t, 0.002, length, 0.05);
    }
    return audio;
}

const char* const kDemoUsage =
    "usage: nimbel demo [--out DIR]\n"
    "\n"
    "Synthesises four demo samples (a plucked string, a sung vowel, a noise hit and\n"
    "a bell), puts them in the four slots and renders a loop and a one-shot from\n"
    "them (default folder: \"Nimbel Zentrel Demo\" here).";
} // namespace

// The order of the list decides the slots, as demoCommand numbers the sources from 1 while it goes
// through them. All are brought to the same peak of 0.8, because the raw sums differ in level and
// can pass 1.0.
std::vector<DemoSource> makeDemoSources(double sampleRate)
{
    std::vector<DemoSource> sources{{"Plucked String", pluckedString(sampleRate)},
                                    {"Sung Vowel", sungVowel(sampleRate)},
                                    {"Noise Hit", noiseHit(sampleRate)},
                                    {"Bell", bell(sampleRate)}};
    for (auto& s : sources)
        normalise(s.audio, 0.8f);
    return sources;
}

// Writes the sources as WAV files, then hands their paths to runRender as ordinary --slot
// arguments. The first failure ends the command with status 1, and files written before it stay on
// disk.
int demoCommand(const juce::StringArray& args)
{
    if (wantsHelp(args))
    {
        printLine(kDemoUsage);
        return 0;
    }
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile("Nimbel Zentrel Demo");
    for (int i = 0; i < args.size(); ++i)
    {
        // A --out at the very end has no value to take, so it falls through to the error branch
        // like an unknown argument.
        if (args[i] == "--out" && i + 1 < args.size())
            folder = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
        else
        {
            printError("nimbel demo: unexpected argument '" + args[i] + "'\n\n" + kDemoUsage);
            return kExitUsage;
        }
    }

    constexpr double sampleRate = 44100.0;
    const auto sourceFolder = folder.getChildFile("sources");
    juce::StringArray slotArgs;
    int slot = 1;
    for (const auto& source : makeDemoSources(sampleRate))
    {
        const auto file = sourceFolder.getChildFile(juce::String(slot) + " " + source.name + ".wav");
        juce::AudioBuffer<float> audio(1, static_cast<int>(source.audio.size()));
        audio.copyFrom(0, 0, source.audio.data(), audio.getNumSamples());
        if (!hx::writeWav(audio, sampleRate, file))
        {
            printError("nimbel demo: couldn't write " + file.getFullPathName());
            return kExitFailed;
        }
        slotArgs.addArray({"--slot" + juce::String(slot), file.getFullPathName()});
        ++slot;
    }
    printLine("Demo samples (synthesised): " + sourceFolder.getFullPathName());

    for (const bool oneShot : {false, true})
    {
        // A fresh copy for each pass, so that --loop from the first doesn't carry over into the
        // one-shot's arguments.
        auto renderArgs = slotArgs;
        renderArgs.addArray({oneShot ? "--oneshot" : "--loop", "--out", folder.getFullPathName()});
        const auto report = runRender(renderArgs);
        if (report.error.isNotEmpty())
        {
            printError("nimbel demo: " + report.error);
            return kExitFailed;
        }
        printLine(describeRender(report));
        printLine("    " + report.file.getFullPathName());
    }

    printLine("Files are in " + folder.getFullPathName());
    printLine("Render from your own samples:\n"
              "    nimbel render --slot1 kick.wav --slot2 voice.wav --type Bass --key F --bpm 126 --out DIR\n"
              "    nimbel render --slice myloop.wav --oneshot --out DIR     (nimbel render --help for more)");
    return 0;
}
} // namespace nimbel
