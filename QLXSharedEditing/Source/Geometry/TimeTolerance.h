#pragma once
// Tolerant comparison and clamping of media times and ranges, shared by
// groups, segments, assets and the timeline. Every comparison allows one
// fixed tolerance of 1 ms (1/1000 s): the difference of the two times is
// compared with it exactly (rational arithmetic, no doubles).
//
// Stateless; any thread.
#include "QLXSharedEditingExport.h"

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

// The tolerance: 1/1000 s.
QLXSHAREDEDITING_EXPORT plat::MediaTime timeTolerance();

// a - b < 1 ms (so equal times, and a up to just under 1 ms after b, count).
QLXSHAREDEDITING_EXPORT bool CMTimeLessThanWithTolerance(const plat::MediaTime &a, const plat::MediaTime &b);
// a - b <= 1 ms.
QLXSHAREDEDITING_EXPORT bool CMTimeLessThanOrEqualToWithTolerance(const plat::MediaTime &a, const plat::MediaTime &b);
// b - a < 1 ms.
QLXSHAREDEDITING_EXPORT bool CMTimeGreaterThanWithTolerance(const plat::MediaTime &a, const plat::MediaTime &b);
// b - a <= 1 ms.
QLXSHAREDEDITING_EXPORT bool CMTimeGreaterThanOrEqualToWithTolerance(const plat::MediaTime &a,
                                                                     const plat::MediaTime &b);
// |b - a| < 1 ms.
QLXSHAREDEDITING_EXPORT bool CMTimeEqualWithTolerance(const plat::MediaTime &a, const plat::MediaTime &b);
QLXSHAREDEDITING_EXPORT bool CMTimeNotEqualWithTolerance(const plat::MediaTime &a, const plat::MediaTime &b);

// The time clamped into the range; a valid empty range gives its start
// (never an invalid time).
QLXSHAREDEDITING_EXPORT plat::MediaTime CMTimeClampToRangeWithoutProducingInvalid(const plat::MediaTime &time,
                                                                                  const plat::MediaTimeRange &range);
// The range clamped into the bounds: both ends clamped; when that still does
// not fit, the start is moved into the bounds and then the end trimmed by
// exactly what sticks out. May answer an empty range (at the bounds' end for
// a range wholly after them).
QLXSHAREDEDITING_EXPORT plat::MediaTimeRange CMTimeRangeClampToRange(const plat::MediaTimeRange &range,
                                                                     const plat::MediaTimeRange &bounds);
