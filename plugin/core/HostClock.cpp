#include "HostClock.h"

#include <cmath>

namespace hx
{
namespace
{
template <typename T> bool usable(const juce::Optional<T>& value)
{
    return value.hasValue() && std::isfinite(static_cast<double>(*value));
}

// Continues the previous block's clock when the transport ran on without a jump.
bool runsOn(const HostClockState& previous, bool playing)
{
    return previous.known && previous.playing && playing;
}

double derivePpq(const HostClockState& previous, const juce::AudioPlayHead::PositionInfo& info, double bpm,
                 bool playing, double sampleRate)
{
    if (usable(info.getPpqPosition()))
        return *info.getPpqPosition();

    const auto time = info.getTimeInSamples();
    if (time.hasValue() && bpm > 0.0 && sampleRate > 0.0)
    {
        // A tempo change moves no beat already played: while the host time runs on as expected, keep
        // counting from the last block rather than re-deriving the whole song at the new tempo.
        if (runsOn(previous, playing) && previous.hasNextSample && std::abs(*time - previous.nextSample) <= 1)
            return previous.nextPpq;
        return static_cast<double>(*time) / sampleRate * bpm / 60.0;
    }

    double barStart = 0.0, barLength = 0.0;
    bool haveBar = false;
    const auto signature = info.getTimeSignature();
    if (signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
        barLength = signature->numerator * 4.0 / signature->denominator;
    if (usable(info.getPpqPositionOfLastBarStart()))
    {
        barStart = *info.getPpqPositionOfLastBarStart();
        haveBar = true;
    }
    else if (info.getBarCount().hasValue() && barLength > 0.0)
    {
        barStart = static_cast<double>(*info.getBarCount()) * barLength;
        haveBar = true;
    }
    if (haveBar)
    {
        // Only the bar is known: run on within it, and go to its start when the host moved elsewhere.
        const double end = barStart + (barLength > 0.0 ? barLength : 4.0);
        if (runsOn(previous, playing) && previous.nextPpq >= barStart - 1.0e-9 && previous.nextPpq < end)
            return previous.nextPpq;
        return barStart;
    }

    return previous.known ? previous.nextPpq : 0.0;
}
} // namespace

HostClockStep followHostClock(const HostClockState& previous,
                              const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                              int numSamples, double sampleRate)
{
    HostClockStep step;
    auto& reading = step.reading;
    if (position.hasValue())
    {
        const auto bpm = position->getBpm();
        reading.bpm = usable(bpm) && *bpm > 0.0 ? *bpm : 0.0;
        reading.playing = position->getIsPlaying();
        reading.ppqPosition = derivePpq(previous, *position, reading.bpm, reading.playing, sampleRate);
    }
    else if (previous.known)
    {
        // No report for this block: the transport goes on as last reported.
        reading.bpm = previous.bpm;
        reading.playing = previous.playing;
        reading.ppqPosition = previous.nextPpq;
    }
    else
    {
        return step;
    }

    const int length = juce::jmax(0, numSamples);
    const bool advancing = reading.playing && reading.bpm > 0.0 && sampleRate > 0.0;
    auto& next = step.next;
    next.known = true;
    next.bpm = reading.bpm;
    next.playing = reading.playing;
    next.nextPpq = reading.ppqPosition + (advancing ? length * reading.bpm / 60.0 / sampleRate : 0.0);
    const auto time =
        position.hasValue() ? position->getTimeInSamples() : decltype(position->getTimeInSamples()){};
    if (time.hasValue())
    {
        next.hasNextSample = true;
        next.nextSample = *time + (reading.playing ? length : 0);
    }
    else if (!position.hasValue() && previous.hasNextSample)
    {
        next.hasNextSample = true;
        next.nextSample = previous.nextSample + (reading.playing ? length : 0);
    }
    return step;
}
} // namespace hx
