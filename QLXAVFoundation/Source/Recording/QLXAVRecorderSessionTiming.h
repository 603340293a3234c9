#pragma once
// The per-track timing record a capture session keeps for the movie writer:
// where each track's next sample is expected and how much silence was
// inserted. The capture session's record implements it; the writer only
// calls these three operations.
//
// Threads: implementations guard their own state; any thread may call.
#include "QLXAVFoundationExport.h"

#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>

class QLXAVFOUNDATION_EXPORT QLXAVRecorderSessionTiming
{
public:
    virtual ~QLXAVRecorderSessionTiming();
    // Invalid when nothing was recorded for the track.
    virtual plat::MediaTime nextExpectedSampleTime(const QString &trackName) = 0;
    virtual void recordNextExpectedSampleTime(const plat::MediaTime &time, const QString &trackName) = 0;
    virtual void silencePadding(const plat::MediaTime &duration, const QString &addedToTrackName) = 0;
};
