#pragma once
// Test signals and measurements for audio-unit tests: a sine source usable as
// a render callback (float or 16-bit, interleaved or not), a frequency
// estimate from zero crossings (and the starved silences to leave out of it), Goertzel power, RMS and the longest stretch
// free of dropouts.
#include "Platform/Audio/Units/UnitTypes.h"
#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Audio/Util/AudioPlaneStorage.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace unittest {

// A sine of `frequency` Hz at `amplitude`, written in the format it is told;
// counts the frames it has been asked for.
struct SineSource
{
    plat::AudioStreamFormat format;
    double frequency = 1000.0;
    float amplitude = 0.5f;
    quint64 framesPulled = 0;
    int calls = 0;

    float next()
    {
        const double t = double(framesPulled) / format.sampleRate;
        return amplitude * float(std::sin(2.0 * std::numbers::pi * frequency * t));
    }

    void fill(quint32 frames, plat::AudioPlaneList &data)
    {
        const quint32 channels = format.channelsPerFrame;
        for (quint32 i = 0; i < frames; ++i) {
            const float value = next();
            ++framesPulled;
            for (quint32 c = 0; c < channels; ++c) {
                const quint32 plane = format.isInterleaved() ? 0 : c;
                const quint32 index = format.isInterleaved() ? i * channels + c : i;
                if (format.isFloat())
                    static_cast<float *>(data[plane].data)[index] = value;
                else
                    static_cast<std::int16_t *>(data[plane].data)[index] = std::int16_t(std::lround(value * 32767));
            }
        }
    }

    static plat::UnitStatus render(void *refCon, plat::UnitRenderFlags *, const plat::UnitRenderTime *, quint32,
                                   quint32 frames, plat::AudioPlaneList *data)
    {
        auto *source = static_cast<SineSource *>(refCon);
        ++source->calls;
        source->fill(frames, *data);
        return plat::kUnitNoError;
    }
};

// The samples less each whole millisecond in which none is louder than
// `threshold`: the silences a playback stream plays when the machine starves
// the sound server (the sound resumes after them, late but whole), which a
// frequency estimate would otherwise count as missing periods.
inline std::vector<float> withoutSilentMilliseconds(const std::vector<float> &samples, double sampleRate,
                                                    float threshold = 0.02f)
{
    std::vector<float> kept;
    const std::size_t millisecond = std::size_t(sampleRate / 1000.0);
    for (std::size_t from = 0; millisecond > 0 && from + millisecond <= samples.size(); from += millisecond) {
        const auto begin = samples.begin() + std::ptrdiff_t(from);
        const auto end = begin + std::ptrdiff_t(millisecond);
        for (auto i = begin; i != end; ++i) {
            if (std::abs(*i) > threshold) {
                kept.insert(kept.end(), begin, end);
                break;
            }
        }
    }
    return kept;
}

// Frequency of a (mostly) pure tone from its rising zero crossings.
inline double estimateFrequency(const std::vector<float> &samples, double sampleRate)
{
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            const double position = double(i - 1) + samples[i - 1] / double(samples[i - 1] - samples[i]);
            if (first < 0)
                first = position;
            last = position;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * sampleRate / (last - first);
}

inline double tonePower(const std::vector<float> &samples, double frequency, double sampleRate)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return power / (double(samples.size()) * double(samples.size()));
}

inline double rms(const std::vector<float> &samples)
{
    double sum = 0;
    for (float x : samples)
        sum += double(x) * x;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// The longest stretch of `samples` in which every piece of `pieceFrames`
// samples has an RMS of at least `minimumRms`: a played tone with the
// dropouts of an underrun (stretches of silence) cut away. Answers an empty
// vector when no piece sounds.
inline std::vector<float> longestSoundingStretch(const std::vector<float> &samples, size_t pieceFrames,
                                                 double minimumRms)
{
    size_t bestStart = 0, bestLength = 0, runStart = 0;
    for (size_t at = 0; at + pieceFrames <= samples.size(); at += pieceFrames) {
        const std::vector<float> piece(samples.begin() + qsizetype(at), samples.begin() + qsizetype(at + pieceFrames));
        if (rms(piece) < minimumRms) {
            runStart = at + pieceFrames;
        } else if (at + pieceFrames - runStart > bestLength) {
            bestStart = runStart;
            bestLength = at + pieceFrames - runStart;
        }
    }
    return std::vector<float>(samples.begin() + qsizetype(bestStart),
                              samples.begin() + qsizetype(bestStart + bestLength));
}

// Channel `channel` of `frames` frames of float data in `format`.
inline std::vector<float> channelSamples(const plat::AudioStreamFormat &format, const plat::AudioPlaneList &data,
                                         quint32 channel, quint32 frames)
{
    std::vector<float> samples(frames);
    for (quint32 i = 0; i < frames; ++i) {
        if (format.isInterleaved())
            samples[i] = static_cast<const float *>(data[0].data)[i * format.channelsPerFrame + channel];
        else
            samples[i] = static_cast<const float *>(data[channel].data)[i];
    }
    return samples;
}

} // namespace unittest
