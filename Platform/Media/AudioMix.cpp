#include "Platform/Media/AudioMix.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace plat {

namespace {

bool isFiniteRange(const MediaTimeRange &range)
{
    return range.isValid() && range.start().isNumeric() && range.duration().isNumeric()
           && range.duration() >= MediaTime::zero();
}

} // namespace

AudioMixInputParameters::AudioMixInputParameters(int trackID)
    : m_trackID(trackID)
{}

void AudioMixInputParameters::place(const VolumeRamp &ramp)
{
    const MediaTime start = ramp.timeRange.start();
    const MediaTime end = ramp.timeRange.end();
    const bool point = ramp.timeRange.duration() == MediaTime::zero();
    // What the new entry covers goes; a point replaces a point at its time.
    std::erase_if(m_ramps, [&](const VolumeRamp &old) {
        const MediaTime oldStart = old.timeRange.start();
        const MediaTime oldEnd = old.timeRange.end();
        const bool oldPoint = old.timeRange.duration() == MediaTime::zero();
        if (point || oldPoint) {
            if (point && oldPoint)
                return oldStart == start;
            if (point)
                return false;
            return oldStart >= start && oldStart < end;
        }
        return oldStart < end && start < oldEnd;
    });
    m_ramps.push_back(ramp);
    std::stable_sort(m_ramps.begin(), m_ramps.end(), [](const VolumeRamp &a, const VolumeRamp &b) {
        return a.timeRange.start() < b.timeRange.start();
    });
}

void AudioMixInputParameters::setVolumeRamp(float startVolume, float endVolume, const MediaTimeRange &timeRange)
{
    if (!isFiniteRange(timeRange))
        return;
    place(VolumeRamp {startVolume, endVolume, timeRange});
}

void AudioMixInputParameters::setVolume(float volume, const MediaTime &time)
{
    if (!time.isNumeric())
        return;
    place(VolumeRamp {volume, volume, MediaTimeRange(time, MediaTime::zero())});
}

std::optional<AudioMixInputParameters::VolumeRamp> AudioMixInputParameters::volumeRampForTime(
    const MediaTime &time) const
{
    if (!time.isNumeric())
        return std::nullopt;
    for (const VolumeRamp &ramp : m_ramps) {
        if (ramp.timeRange.containsTime(time)
            || (ramp.timeRange.duration() == MediaTime::zero() && ramp.timeRange.start() == time))
            return ramp;
    }
    return std::nullopt;
}

float AudioMixInputParameters::volumeAtTime(const MediaTime &time) const
{
    if (!time.isNumeric())
        return 1.0f;
    float volume = 1.0f;
    for (const VolumeRamp &ramp : m_ramps) {
        if (ramp.timeRange.start() > time)
            break;
        if (ramp.timeRange.containsTime(time)) {
            const double fraction = (time - ramp.timeRange.start()).seconds() / ramp.timeRange.duration().seconds();
            return static_cast<float>(ramp.startVolume + (ramp.endVolume - ramp.startVolume) * fraction);
        }
        volume = ramp.endVolume;
    }
    return volume;
}

QString AudioMixInputParameters::description() const
{
    QStringList ramps;
    for (const VolumeRamp &ramp : m_ramps)
        ramps.append(format("%.3f->%.3f over %@", ramp.startVolume, ramp.endVolume, ramp.timeRange.description()));
    return format("<AudioMixInputParameters track %@: %@>", QString::number(m_trackID),
                  ramps.join(QStringLiteral("; ")));
}

const AudioMixInputParameters *AudioMix::parametersForTrack(int trackID) const
{
    for (const AudioMixInputParameters &parameters : inputParameters) {
        if (parameters.trackID() == trackID)
            return &parameters;
    }
    return nullptr;
}

float AudioMix::volumeAtTime(int trackID, const MediaTime &time) const
{
    const AudioMixInputParameters *parameters = parametersForTrack(trackID);
    return parameters ? parameters->volumeAtTime(time) : 1.0f;
}

} // namespace plat
