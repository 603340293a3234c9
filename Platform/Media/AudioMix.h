#pragma once
// The volumes of a composition's sound tracks over time: per track a list of
// volume ramps (a start and an end volume over a time range, interpolated
// linearly) and volumes set at a time (held until the next change). Before
// the first ramp or volume a track plays at 1.0; after a ramp it keeps the
// ramp's end volume. A ramp or volume set over time already covered replaces
// what was there.
//
// Threads: built on one thread; once handed out as an AudioMixPtr (const) it
// is read from any thread.
#include "PlatformMediaExport.h"

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace plat {

class PLAT_MEDIA_EXPORT AudioMixInputParameters
{
public:
    struct VolumeRamp
    {
        float startVolume = 1.0f;
        float endVolume = 1.0f;
        MediaTimeRange timeRange; // zero duration: a volume set at a time
    };

    explicit AudioMixInputParameters(int trackID = 0);

    int trackID() const { return m_trackID; }
    void setTrackID(int trackID) { m_trackID = trackID; }

    // Ignored for a range that is not finite or of negative duration.
    void setVolumeRamp(float startVolume, float endVolume, const MediaTimeRange &timeRange);
    // The volume from the time on; ignored for a time that is not finite.
    void setVolume(float volume, const MediaTime &time);
    // The ramp whose range holds the time (start inclusive, end exclusive;
    // a volume set at exactly that time counts too).
    std::optional<VolumeRamp> volumeRampForTime(const MediaTime &time) const;
    // The volume heard at the time.
    float volumeAtTime(const MediaTime &time) const;
    // In time order.
    const std::vector<VolumeRamp> &volumeRamps() const { return m_ramps; }

    QString description() const;

private:
    void place(const VolumeRamp &ramp);

    int m_trackID;
    std::vector<VolumeRamp> m_ramps;
};

class PLAT_MEDIA_EXPORT AudioMix
{
public:
    std::vector<AudioMixInputParameters> inputParameters;

    // The parameters of the track, or null (the track plays at 1.0).
    const AudioMixInputParameters *parametersForTrack(int trackID) const;
    // 1.0 for a track without parameters.
    float volumeAtTime(int trackID, const MediaTime &time) const;
};

using AudioMixPtr = std::shared_ptr<const AudioMix>;

} // namespace plat
