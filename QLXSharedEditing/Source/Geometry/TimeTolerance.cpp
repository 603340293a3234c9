#include "QLXSharedEditing/Source/Geometry/TimeTolerance.h"

#include "QLXShared/Source/Logging/QLXLog.h"

using plat::MediaTime;
using plat::MediaTimeRange;

MediaTime timeTolerance() { return MediaTime::make(1, 1000); }

bool CMTimeLessThanWithTolerance(const MediaTime &a, const MediaTime &b)
{
    return (a - b).compare(timeTolerance()) < 0;
}

bool CMTimeLessThanOrEqualToWithTolerance(const MediaTime &a, const MediaTime &b)
{
    return (a - b).compare(timeTolerance()) < 1;
}

bool CMTimeGreaterThanWithTolerance(const MediaTime &a, const MediaTime &b)
{
    return (b - a).compare(timeTolerance()) < 0;
}

bool CMTimeGreaterThanOrEqualToWithTolerance(const MediaTime &a, const MediaTime &b)
{
    return (b - a).compare(timeTolerance()) < 1;
}

bool CMTimeEqualWithTolerance(const MediaTime &a, const MediaTime &b)
{
    return (b - a).absoluteValue().compare(timeTolerance()) < 0;
}

bool CMTimeNotEqualWithTolerance(const MediaTime &a, const MediaTime &b) { return !CMTimeEqualWithTolerance(a, b); }

MediaTime CMTimeClampToRangeWithoutProducingInvalid(const MediaTime &time, const MediaTimeRange &range)
{
    if (range.isValid() && range.duration().compare(MediaTime::zero()) == 0)
        return range.start();
    if (!time.isValid() || !range.isValid())
        return range.clampTime(time);
    // Times at or after the end give the end (the platform clamp's rule).
    if (time.compare(range.start()) < 0)
        return range.start();
    const MediaTime end = range.end();
    if (end.isValid() && time.compare(end) > 0)
        return end;
    return time;
}

MediaTimeRange CMTimeRangeClampToRange(const MediaTimeRange &range, const MediaTimeRange &bounds)
{
    MediaTimeRange result = MediaTimeRange::makeFromTimeToTime(
        CMTimeClampToRangeWithoutProducingInvalid(range.start(), bounds),
        CMTimeClampToRangeWithoutProducingInvalid(range.end(), bounds));
    if (bounds.containsTimeRange(result))
        return result;
    result.setStart(MediaTime::maximum(result.start(), bounds.start()));
    if (bounds.containsTimeRange(result))
        return result;
    // Trim exactly what sticks out past the bounds' end in one step (rather
    // than shortening by 1 ms at a time).
    const MediaTime excess = result.end() - bounds.end();
    if (excess.isNumeric() && excess.compare(MediaTime::zero()) > 0) {
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Clamping range end back by %@", excess.description());
        result.setDuration(result.duration() - excess);
    }
    return result;
}
