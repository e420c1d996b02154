/*
 * Turns one channel of audio into an AnalyzedSample: levelled audio, its sounding region, a root
 * pitch, harmonic frames and a peak overview. analyzeAudio runs the steps on one shared record,
 * and their order matters, because the region limits the pitch search, the pitch sets analysisHz,
 * and analysisHz spaces the harmonics. The pitch is first found in the time domain by agreement
 * between frames, then checked for octave errors against a spectrum. Input that is too short,
 * practically silent or has an unusable sample rate gives a null pointer instead of a record.
 */
#include "SampleAnalysis.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace hx
{
namespace
{
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Rounds to the nearest integer, halves away from zero.
inline std::int64_t roundAway(double v)
{
    return static_cast<std::int64_t>(std::round(v));
}

// Hann window of the given length, w[i] = 0.5 - 0.5 cos(2 pi i / (length - 1)).
std::vector<float> hannWindow(int length)
{
    // The length must be at least 2, because the divisor below is length - 1.
    std::vector<float> w(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        w[static_cast<size_t>(i)] =
            static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * i / static_cast<double>(length - 1)));
    return w;
}

// Difference function d(tau) = sum over k < 2048 of (x[k] - x[k + tau])^2 for tau = 1..maxLag, into d[1..].
// Eight lags run side by side; each lag still sums its terms in the plain k order in double, so the
// values are bit-identical to the direct double loop while the work vectorises across lags.
void differenceFunction(const float* x, int maxLag, double* d)
{
    // The caller must provide maxLag + 2048 readable samples from x, since the largest index used
    // is 2047 + maxLag.
    constexpr int kWindow = 2048;
    constexpr int kLanes = 8;
    int tau = 1;
    for (; tau + kLanes - 1 <= maxLag; tau += kLanes)
    {
        double acc[kLanes] = {};
        const float* shifted = x + tau;
        for (int k = 0; k < kWindow; ++k)
        {
            const double xk = x[k];
            for (int j = 0; j < kLanes; ++j)
            {
                const double diff = xk - static_cast<double>(shifted[k + j]);
                acc[j] += diff * diff;
            }
        }
        for (int j = 0; j < kLanes; ++j)
            d[tau + j] = acc[j];
    }
    // The lags left over when fewer than eight remain: with maxLag 20, the blocks cover 1 to 16
    // and this loop covers 17 to 20.
    for (; tau <= maxLag; ++tau)
    {
        double acc = 0.0;
        for (int k = 0; k < kWindow; ++k)
        {
            const double diff = static_cast<double>(x[k]) - static_cast<double>(x[k + tau]);
            acc += diff * diff;
        }
        d[tau] = acc;
    }
}

// One frame of the pitch detector: an estimate in Hz, or 0 when the frame is unvoiced or out of range.
float pitchOfFrame(const float* frame, int minLag, int maxLag, double sampleRate, std::vector<double>& d,
                   std::vector<double>& dPrime)
{
    // d and dPrime are scratch space shared by the frames and need maxLag + 1 entries each.
    differenceFunction(frame, maxLag, d.data());

    dPrime[0] = 1.0;
    double running = 0.0;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        running += d[static_cast<size_t>(tau)];
        // Each difference is divided by the mean of all differences up to its lag, the
        // normalisation of the YIN method. Short lags, whose raw difference is naturally small,
        // then start near 1 instead of looking like a perfect match. A frame of constant value has
        // a running sum of 0 and gets 1 throughout, so it ends as unvoiced.
        dPrime[static_cast<size_t>(tau)] = running > 0.0 ? d[static_cast<size_t>(tau)] * tau / running : 1.0;
    }

    // The search stops short of maxLag, so at least one lag must lie below it.
    if (minLag > maxLag - 1)
        return 0.0f;

    int tau = -1;
    for (int t = minLag; t < maxLag; ++t)
    {
        // The first lag under the threshold wins, not the deepest: multiples of the period match
        // about as well, and choosing one would put the pitch an octave or more too low. The inner
        // loop then walks down to the bottom of that dip.
        if (dPrime[static_cast<size_t>(t)] < 0.15)
        {
            tau = t;
            while (tau + 1 < maxLag &&
                   dPrime[static_cast<size_t>(tau)] > dPrime[static_cast<size_t>(tau) + 1])
                ++tau;
            break;
        }
    }
    if (tau < 0)
    {
        // With no clear dip the overall minimum is tried. The voicing test further down still
        // demands a value under 0.2, so this only rescues frames between 0.15 and 0.2.
        tau = minLag;
        for (int t = minLag + 1; t < maxLag; ++t)
            if (dPrime[static_cast<size_t>(t)] < dPrime[static_cast<size_t>(tau)])
                tau = t;
    }

    double refined = tau;
    // Fits a parabola through the minimum and its two neighbours to get a lag between whole
    // samples. With 0.3, 0.1 and 0.2, den is 0.3 and the shift is 0.1 * 0.5 / 0.3, about 0.17
    // towards the lower neighbour.
    if (tau >= 2 && tau < maxLag - 1)
    {
        const double before = dPrime[static_cast<size_t>(tau) - 1], here = dPrime[static_cast<size_t>(tau)],
                     after = dPrime[static_cast<size_t>(tau) + 1];
        const double den = before - 2.0 * here + after;
        if (std::abs(den) > 1e-12)
            refined = tau + (before - after) * 0.5 / den;
    }

    const float voicing = static_cast<float>(1.0 - dPrime[static_cast<size_t>(tau)]);
    // Written as a negated comparison so that a NaN is rejected too.
    if (!(voicing > 0.8f))
        return 0.0f;
    const auto f = static_cast<float>(sampleRate / refined);
    return (f > 30.0f && f < 2500.0f) ? f : 0.0f;
}

// Step 6: the time-domain detector over up to 12 frames; sets pitched and rootHz when the estimates agree.
void detectPitch(AnalyzedSample& s)
{
    const double sr = s.sampleRate;
    const auto& x = s.audio;
    const int regionEnd = s.regionEnd;

    // Lags span roughly 35 to 2500 Hz: at 44100 Hz that is 17 to 1260 samples. The cap of 2048
    // raises the lowest pitch at high rates, to about 47 Hz at 96000 Hz.
    const int maxLag = static_cast<int>(std::min(std::trunc(sr / 35.0), 2048.0));
    int minLag = static_cast<int>(std::trunc(sr / 2500.0));
    if (minLag < 3)
        minLag = 2;
    if (maxLag < 1)
        return;

    // One frame reads the 2048-sample window plus the longest lag, 3309 samples at 44100 Hz with
    // the margin of one.
    const std::int64_t frameNeed = static_cast<std::int64_t>(maxLag) + 2049;
    // Skips the first 30 ms, where an attack is least periodic, but moves back when the region is
    // short. At 44100 Hz a region of 4096 samples starts at 787 instead of 1323.
    std::int64_t start =
        std::min(static_cast<std::int64_t>(std::trunc(0.03 * sr)),
                 std::max(static_cast<std::int64_t>(regionEnd) - frameNeed, static_cast<std::int64_t>(0)));
    if (start + frameNeed > regionEnd)
        return;

    std::vector<double> d(static_cast<size_t>(maxLag) + 1, 0.0), dPrime(static_cast<size_t>(maxLag) + 1, 1.0);
    std::vector<float> estimates;
    int frames = 0;
    for (;;)
    {
        ++frames;
        const float f = pitchOfFrame(x.data() + start, minLag, maxLag, sr, d, dPrime);
        if (f > 0.0f)
            estimates.push_back(f);
        // Frames advance by 1024, half the window, and each must fit in the region completely.
        if (frames >= 12 || start + 1024 + frameNeed > regionEnd)
            break;
        start += 1024;
    }

    const int kept = static_cast<int>(estimates.size());
    // One or two frames must all give an estimate; beyond that 40 % suffice, but at least two.
    // Twelve frames need 5.
    const int required = frames <= 2 ? frames : std::max(2, static_cast<int>(std::ceil(0.4 * frames)));
    if (kept < required || kept == 0)
        return;

    std::sort(estimates.begin(), estimates.end());
    const float median = estimates[static_cast<size_t>(kept) / 2];
    int agreeing = 0;
    // Counts estimates within 60 cents of the median. An octave slip is 1200 cents away, so it
    // counts against agreement without shifting the median much.
    for (const float f : estimates)
        if (std::abs(1200.0 * std::log2(static_cast<double>(f) / static_cast<double>(median))) < 60.0)
            ++agreeing;
    // At least 60 % must agree, so 7 estimates need 5. Otherwise the record's pitch fields are
    // left untouched.
    if (agreeing >= static_cast<int>(std::ceil(0.6 * kept)))
    {
        s.pitched = true;
        s.rootHz = median;
    }
}

// A spectral peak: the frequency in Hz is interpolated between bins, while the power is that of
// the highest bin itself.
struct Peak
{
    double freq;
    double power;
};

// Step 7: the octave check of a detected pitch against a 16384-point spectrum of the loudest stretch.
void refinePitch(AnalyzedSample& s)
{
    const auto& x = s.audio;
    const auto len = static_cast<std::int64_t>(x.size());
    const double sr = s.sampleRate;

    std::int64_t bestJ = s.regionStart;
    double bestEnergy = -1.0;
    const std::int64_t stopAt =
        std::max(static_cast<std::int64_t>(s.regionEnd) - 4096, static_cast<std::int64_t>(s.regionStart) + 1);
    // Measures stretches of 4096 samples every 2048 and keeps the loudest, the earliest on a tie.
    // The first stretch is measured even when the region is shorter than that.
    for (std::int64_t j = s.regionStart;; j += 2048)
    {
        double energy = 0.0;
        for (std::int64_t i = j; i < std::min(j + 4096, len); ++i)
            energy += static_cast<double>(x[static_cast<size_t>(i)]) *
                      static_cast<double>(x[static_cast<size_t>(i)]);
        if (energy > bestEnergy)
        {
            bestEnergy = energy;
            bestJ = j;
        }
        if (j + 2048 >= stopAt)
            break;
    }

    constexpr int kOrder = 14, kSize = 1 << kOrder;
    // Centres the loudest stretch in the transform, as (16384 - 4096) / 2 is 6144. Near the start
    // of the audio the window begins at 0 instead.
    const std::int64_t q = bestJ < 6145 ? 0 : bestJ - 6144;
    // JUCE's real transform works in place and needs twice the transform size, leaving real and
    // imaginary parts interleaved. Positions past the end of the audio stay zero.
    std::vector<float> buffer(static_cast<size_t>(kSize) * 2, 0.0f);
    for (std::int64_t i = 0; i < kSize && q + i < len; ++i)
        buffer[static_cast<size_t>(i)] =
            x[static_cast<size_t>(q + i)] *
            static_cast<float>(
                0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / static_cast<double>(kSize - 1)));
    juce::dsp::FFT(kOrder).performRealOnlyForwardTransform(buffer.data(), true);

    std::vector<double> mag(kSize / 2 + 1);
    for (int k = 0; k <= kSize / 2; ++k)
        mag[static_cast<size_t>(k)] = std::sqrt(static_cast<double>(buffer[static_cast<size_t>(k) * 2]) *
                                                    buffer[static_cast<size_t>(k) * 2] +
                                                static_cast<double>(buffer[static_cast<size_t>(k) * 2 + 1]) *
                                                    buffer[static_cast<size_t>(k) * 2 + 1]);
    const double binHz = sr / kSize;

    // The peak test reads three bins to either side, so k stays between 4 and 8188, within the
    // 8193 magnitudes.
    int lo = static_cast<int>(std::trunc(40.0 / binHz));
    if (lo < 5)
        lo = 4;
    const int hi = static_cast<int>(std::min(std::trunc(std::min(0.45 * sr, 5000.0) / binHz), 8188.0));

    std::vector<Peak> peaks;
    if (lo <= hi)
    {
        const auto power = [&](int k) { return mag[static_cast<size_t>(k)] * mag[static_cast<size_t>(k)]; };
        double maxPower = 0.0;
        for (int k = lo; k <= hi; ++k)
            maxPower = std::max(maxPower, power(k));
        // Peaks more than 30 dB below the strongest bin are ignored.
        const double thr = 0.001 * maxPower;
        for (int k = lo; k <= hi; ++k)
        {
            const double p = power(k);
            if (p < thr)
                continue;
            bool isPeak = true;
            for (int o = 1; o <= 3 && isPeak; ++o)
                isPeak = p >= power(k - o) && p >= power(k + o);
            if (!isPeak)
                continue;
            // The same parabola as for the lag, here on magnitudes, since a bin is several hertz
            // wide.
            const double den = mag[static_cast<size_t>(k) - 1] - 2.0 * mag[static_cast<size_t>(k)] +
                               mag[static_cast<size_t>(k) + 1];
            const double delta =
                std::abs(den) > 1e-12
                    ? (mag[static_cast<size_t>(k) - 1] - mag[static_cast<size_t>(k) + 1]) * 0.5 / den
                    : 0.0;
            peaks.push_back({(k + delta) * binHz, p});
        }
    }

    // Strongest first; the fallback further down depends on this order. Equal powers stay in
    // ascending frequency.
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const Peak& a, const Peak& b) { return a.power > b.power; });
    if (peaks.size() > 12)
        peaks.resize(12);
    double total = 0.0;
    for (const auto& p : peaks)
        total += p.power;
    if (peaks.empty() || !(total > 0.0))
        return;

    // Sums the power of the peaks lying within 0.06 of a whole multiple of f. For f = 100, a peak
    // at 302 Hz counts as the third harmonic and one at 310 Hz does not count. A peak that rounds
    // to multiple 0 is left out.
    const auto harmonicPower = [&](double f, bool oddOnly)
    {
        double sum = 0.0;
        for (const auto& p : peaks)
        {
            const double r = p.freq / f;
            const double m = std::round(r);
            if (m > 0.0 && std::abs(r - m) < 0.06 && (!oddOnly || std::fmod(m, 2.0) == 1.0))
                sum += p.power;
        }
        return sum;
    };

    double f = s.rootHz;
    for (int i = 0; i < 3; ++i)
    {
        if (2.0 * f >= 2000.0)
            break;
        const double all = harmonicPower(f, false);
        // When the odd multiples carry under 12 % of the harmonic power, the sound really repeats
        // at twice the frequency. For f = 110 with peaks at 220, 440 and 660, the multiples are 2,
        // 4 and 6, so f becomes 220. There the first and third multiples are present and the
        // doubling stops.
        if (all > 0.0 && harmonicPower(f, true) < 0.12 * all)
            f *= 2.0;
        else
            break;
    }

    // If the root explains less than half of the peak power, the strongest peak from 50 to 2000 Hz
    // replaces it. Without such a peak f stays as it was.
    if (harmonicPower(f, false) / total < 0.5)
    {
        for (const auto& p : peaks)
        {
            if (p.freq >= 50.0 && p.freq <= 2000.0)
            {
                f = p.freq;
                break;
            }
        }
    }
    s.rootHz = static_cast<float>(f);
}

// Step 9: 32 frames of 512 harmonic amplitudes and phases on analysisHz spacing, each frame at unit energy.
void measureHarmonics(AnalyzedSample& s)
{
    constexpr int kOrder = 13, kSize = 1 << kOrder, kHalf = kSize / 2;
    constexpr int kFrames = AnalyzedSample::kFrames, kHarmonics = AnalyzedSample::kHarmonics;

    // Zeroed first because the harmonic loop stops at half the sample rate, and the slots above it
    // must read as silence.
    s.harmonicRe.assign(static_cast<size_t>(AnalyzedSample::kValues), 0.0f);
    s.harmonicIm.assign(static_cast<size_t>(AnalyzedSample::kValues), 0.0f);
    s.harmonicMag.assign(static_cast<size_t>(AnalyzedSample::kValues), 0.0f);
    s.harmonicLogMag.assign(static_cast<size_t>(AnalyzedSample::kValues), 0.0f);

    const auto& x = s.audio;
    const auto len = static_cast<std::int64_t>(x.size());
    const double sr = s.sampleRate;
    const double f0 = s.analysisHz;
    const double binHz = sr / kSize;
    // The distance the frames travel over the region. A region of 4096 samples or fewer gives 0,
    // and all frames then look at the same place.
    const std::int64_t span =
        std::max(static_cast<std::int64_t>(s.regionEnd) - s.regionStart, static_cast<std::int64_t>(4096)) -
        4096;

    const auto window = hannWindow(kSize);
    juce::dsp::FFT fft(kOrder);
    std::vector<float> buffer(static_cast<size_t>(kSize) * 2);
    double energy[kFrames] = {};

    for (int k = 0; k < kFrames; ++k)
    {
        // Frame 0 sits at the region start and frame 31 at the full span, hence 31 and not 32.
        const std::int64_t p = roundAway(static_cast<double>(k) * static_cast<double>(span) / 31.0);
        // The 8192-sample window starts 2048 early, so that it is centred on a 4096-sample
        // stretch. It can reach outside the audio at both ends, where the buffer stays zero.
        const std::int64_t o = s.regionStart + p - 2048;
        // The transform overwrites its input, so the previous frame's spectrum must be cleared.
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        for (int i = 0; i < kSize; ++i)
            if (o + i >= 0 && o + i < len)
                buffer[static_cast<size_t>(i)] =
                    x[static_cast<size_t>(o + i)] * window[static_cast<size_t>(i)];
        fft.performRealOnlyForwardTransform(buffer.data(), true);

        const auto binPower = [&](std::int64_t bin)
        {
            const double re = buffer[static_cast<size_t>(bin) * 2],
                         im = buffer[static_cast<size_t>(bin) * 2 + 1];
            return re * re + im * im;
        };

        for (int h = 1; h <= kHarmonics; ++h)
        {
            const double c = h * f0;
            // Each harmonic owns a band of one spacing centred on it; the rest are dropped once a
            // band begins at or above half the sample rate.
            if (c - 0.5 * f0 >= sr / 2.0)
                break;
            std::int64_t lo = std::min(static_cast<std::int64_t>(std::ceil((c - 0.5 * f0) / binHz)),
                                       static_cast<std::int64_t>(kHalf));
            std::int64_t hi = std::min(static_cast<std::int64_t>(std::floor((c + 0.5 * f0) / binHz)),
                                       static_cast<std::int64_t>(kHalf));
            if (hi < 2)
                hi = 1;
            // A band narrower than a bin may contain no whole bin; the nearest one then stands in.
            // Bin 0, the constant offset, is kept out in both branches.
            if (lo > hi)
                lo = hi = std::max(std::min(roundAway(c / binHz), static_cast<std::int64_t>(kHalf)),
                                   static_cast<std::int64_t>(1));
            else
                lo = std::max(lo, static_cast<std::int64_t>(1));

            double power = 0.0, peakPower = -1.0;
            std::int64_t peakBin = lo;
            for (std::int64_t bin = lo; bin <= hi; ++bin)
            {
                const double pb = binPower(bin);
                power += pb;
                if (pb > peakPower)
                {
                    peakPower = pb;
                    peakBin = bin;
                }
            }

            // The magnitude takes the power of the whole band, so energy spread over several bins
            // by the window is not lost. The phase comes from the strongest bin alone, as phases
            // cannot be summed that way.
            const double magnitude = std::sqrt(power);
            const double phase = std::atan2(static_cast<double>(buffer[static_cast<size_t>(peakBin) * 2 + 1]),
                                            static_cast<double>(buffer[static_cast<size_t>(peakBin) * 2]));
            // Frames are stored one after another, with harmonic 1 in column 0.
            const auto index = static_cast<size_t>(k * kHarmonics + h - 1);
            s.harmonicMag[index] = static_cast<float>(magnitude);
            s.harmonicRe[index] = static_cast<float>(magnitude * std::cos(phase));
            s.harmonicIm[index] = static_cast<float>(magnitude * std::sin(phase));
            energy[k] += power;
        }
    }

    double maxEnergy = 0.0;
    for (const double e : energy)
        maxEnergy = std::max(maxEnergy, e);
    // Limits the gain of very quiet frames, so that a fading tail is not raised to full level.
    // With a loudest energy of 100 the floor is 0.1, and a frame of energy 0.01 is scaled by about
    // 3.2 instead of 10.
    const double floorEnergy = 0.001 * maxEnergy;
    for (int k = 0; k < kFrames; ++k)
    {
        // The tiny constant avoids a division by zero when all frames are silent.
        const auto g = static_cast<float>(1.0 / std::sqrt(std::max(floorEnergy, energy[k]) + 1e-20));
        for (int h = 0; h < kHarmonics; ++h)
        {
            const auto index = static_cast<size_t>(k * kHarmonics + h);
            s.harmonicMag[index] *= g;
            s.harmonicRe[index] *= g;
            s.harmonicIm[index] *= g;
            // The offset keeps the logarithm finite: an empty harmonic gives about -9.2.
            s.harmonicLogMag[index] = std::log(s.harmonicMag[index] + 0.0001f);
        }
    }
}

// Stores the absolute peak of each of kOverviewSize equal slices of the audio, not just of the
// sounding region.
void buildOverview(AnalyzedSample& s)
{
    const auto len = static_cast<std::int64_t>(s.audio.size());
    constexpr int kSize = AnalyzedSample::kOverviewSize;
    s.overview.assign(static_cast<size_t>(kSize), 0.0f);
    for (int i = 0; i < kSize; ++i)
    {
        const std::int64_t a = i * len / kSize;
        // A slice holds at least one sample. Audio shorter than the overview therefore repeats
        // samples across slots instead of leaving gaps.
        const std::int64_t e = std::min(std::max(len * (i + 1) / kSize, a + 1), len);
        float peak = 0.0f;
        for (std::int64_t j = a; j < e; ++j)
            peak = std::max(peak, std::abs(s.audio[static_cast<size_t>(j)]));
        s.overview[static_cast<size_t>(i)] = peak;
    }
}
} // namespace

bool AnalyzedSample::hasHarmonicFrames() const
{
    // Tests sizes only, so that readers can index all four arrays up to kValues.
    const auto n = static_cast<size_t>(kValues);
    return harmonicRe.size() >= n && harmonicIm.size() >= n && harmonicMag.size() >= n &&
           harmonicLogMag.size() >= n;
}

juce::String AnalyzedSample::describeRoot() const
{
    if (!pitched || !(rootHz > 0.0f) || !std::isfinite(rootHz))
        return "Unpitched";
    // Fractional MIDI note number, where 440 Hz is 69. Middle C is named C3 below, so 69 reads
    // "A3".
    const double m = 69.0 + 12.0 * std::log2(static_cast<double>(rootHz) / 440.0);
    const auto n = roundAway(m);
    juce::String text;
    if (n >= 0 && n <= 127)
        text = juce::MidiMessage::getMidiNoteName(static_cast<int>(n), true, true, 3);
    const auto cents = roundAway((m - static_cast<double>(n)) * 100.0);
    // Deviations of up to 9 cents are left out. A note number of 69.3 gives "A3 +30c"; 68.7 gives
    // "A3 -30c", the number bringing its own minus.
    if (std::abs(cents) > 9)
        text << (cents > 0 ? " +" : " ") << juce::String(cents) << "c";
    return text;
}

std::shared_ptr<const AnalyzedSample> analyzeAudio(const float* samples, int numSamples, double sampleRate,
                                                   const juce::String& name)
{
    // The minimum of 64 samples also keeps the unsigned n - 32 further down from wrapping round.
    if (samples == nullptr || numSamples < 64 || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return {};

    auto s = std::make_shared<AnalyzedSample>();
    s->name = name;
    s->sampleRate = sampleRate;

    // A damaged file's NaN or infinity would otherwise poison the mean, the peak and every spectrum.
    const auto n = static_cast<size_t>(numSamples);
    std::vector<float> x(samples, samples + n);
    for (auto& v : x)
        if (!std::isfinite(v))
            v = 0.0f;

    double sum = 0.0;
    for (const float v : x)
        sum += v;
    // The constant offset goes before the peak is measured; otherwise it would distort the scaling
    // and could pass for an onset.
    const auto mean = static_cast<float>(sum / static_cast<double>(numSamples));
    float peak = 0.0f;
    for (auto& v : x)
    {
        v -= mean;
        peak = std::max(peak, std::abs(v));
    }
    // Also catches a buffer of one constant value, which is silent once its mean is removed.
    if (peak < 0.00001f)
        return {};

    // Levelling to a peak of 0.95 gives the fixed onset threshold below the same meaning for quiet
    // and loud recordings.
    const float scale = 0.95f / peak;
    for (auto& v : x)
        v *= scale;

    size_t onset = n;
    for (size_t i = 0; i < n; ++i)
    {
        if (std::abs(x[i]) >= 0.002f)
        {
            onset = i;
            break;
        }
    }
    // Keeps 32 samples ahead of the onset: an onset at 500 makes the audio start at 468. The lower
    // limit of 32 stops a - 32 from going negative.
    const size_t a = std::max(onset, static_cast<size_t>(32));
    if (a >= n - 32)
        return {};
    s->audio.assign(x.begin() + static_cast<std::ptrdiff_t>(a - 32), x.end());
    x = {};
    const auto len = static_cast<std::int64_t>(s->audio.size());

    // Sounding region: up to the last 1024-sample block above 1 % of the loudest block's RMS.
    {
        std::vector<double> rms;
        rms.reserve(static_cast<size_t>(len / 1024 + 1));
        for (std::int64_t b = 0; b < len; b += 1024)
        {
            const std::int64_t e = std::min(b + 1024, len);
            double sq = 0.0;
            for (std::int64_t i = b; i < e; ++i)
                sq += static_cast<double>(s->audio[static_cast<size_t>(i)]) *
                      static_cast<double>(s->audio[static_cast<size_t>(i)]);
            rms.push_back(std::sqrt(sq / static_cast<double>(e - b)));
        }
        const double thr = 0.01 * *std::max_element(rms.begin(), rms.end());
        std::int64_t last = 0;
        // Searches from the end, so a quiet gap in the middle does not cut the region short.
        for (size_t b = rms.size(); b-- > 0;)
        {
            if (rms[b] > thr)
            {
                last = static_cast<std::int64_t>(b);
                break;
            }
        }
        s->regionStart = 0;
        // With 10000 samples and block 5 as the last loud one, the region ends at 6144. It covers
        // at least 4096 samples, or the whole audio if that is shorter.
        s->regionEnd = static_cast<int>(
            std::max(std::min(len, static_cast<std::int64_t>(4096)), std::min((last + 1) * 1024, len)));
    }

    detectPitch(*s);
    if (s->pitched)
        refinePitch(*s);
    // An unpitched sound still gets harmonic frames, on a fixed spacing of 55 Hz. This must be set
    // before measureHarmonics reads it.
    s->analysisHz = s->pitched ? s->rootHz : 55.0f;

    measureHarmonics(*s);
    buildOverview(*s);
    return s;
}
} // namespace hx
