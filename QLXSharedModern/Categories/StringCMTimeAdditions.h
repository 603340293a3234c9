#pragma once
// The texts the system makes of media times and time ranges: in logs and
// error messages (the nice texts), in the control panel and menu-bar item
// (hours, minutes and seconds), in the recent-recordings list and on the
// timeline's playhead (the compact duration text and the breakdown).
//
// Threads: stateless; every function may be called from any thread.
#include "QLXSharedModernExport.h"

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QString>

#include <cstdint>

// A media time broken into days, hours, minutes and seconds.
struct CMTimeBreakdown
{
    std::int32_t days = 0;
    std::int32_t hours = 0; // within the day, 0-23
    std::int32_t minutes = 0; // within the hour, 0-59
    // From 60 s on the whole seconds within the minute (0-59); under 60 s the
    // full seconds value with its fraction.
    double seconds = 0;
    // The seconds value minus its whole part (for negative times: negative).
    double fraction = 0;
};

namespace StringCMTimeAdditions {

// The time's own description, as "{1001/30000 = 0.033}".
QLXSHAREDMODERN_EXPORT QString stringForCMTime(const plat::MediaTime &time);
// The range's own description.
QLXSHAREDMODERN_EXPORT QString stringForCMTimeRange(const plat::MediaTimeRange &range);

// The seconds with `decimals` decimals (minimum width 2) and "s", followed by
// " (attrs: ...)" naming Indefinite, +ve Infinity, -ve Infinity or Invalid
// when they apply: "1.50s", "nans (attrs: Invalid)". Negative decimals count as 0.
QLXSHAREDMODERN_EXPORT QString niceStringForCMTime(const plat::MediaTime &time, int decimals);
QLXSHAREDMODERN_EXPORT QString niceStringForCMTime(const plat::MediaTime &time);

// The breakdown of the time's seconds; all zero for invalid, indefinite and
// infinite times. Fields beyond the 32-bit range are clamped.
QLXSHAREDMODERN_EXPORT CMTimeBreakdown breakdownCMTime(const plat::MediaTime &time);

// "%02d:%02d:%02ds" (or without the "s") of hours, minutes and whole seconds;
// days are not shown.
QLXSHAREDMODERN_EXPORT QString formattedHHMMSSForCMTime(const plat::MediaTime &time, bool includeSecondsAtEnd);
QLXSHAREDMODERN_EXPORT QString formattedHHMMSSForCMTime(const plat::MediaTime &time);

// The compact duration text: "+∞" / "-∞" for the infinities; with showHMS
// "01:02:05s" from one second on; without it "1d1h", "2h1m", "1m30s", "45s";
// under a second "500ms" (steps of 100 ms) or "0s" below 0.01 s.
QLXSHAREDMODERN_EXPORT QString formattedStringForCMTime(const plat::MediaTime &time, bool showHMS);
QLXSHAREDMODERN_EXPORT QString formattedStringForCMTime(const plat::MediaTime &time);

// "s:<start>,d:<duration>" with the nice texts.
QLXSHAREDMODERN_EXPORT QString niceStringForCMTimeRange(const plat::MediaTimeRange &range, int decimals);
QLXSHAREDMODERN_EXPORT QString niceStringForCMTimeRange(const plat::MediaTimeRange &range);

// "s:<start>,e:<end>" with the nice texts.
QLXSHAREDMODERN_EXPORT QString niceStringTimeToTimeWithRange(const plat::MediaTimeRange &range, int decimals);
QLXSHAREDMODERN_EXPORT QString niceStringTimeToTimeWithRange(const plat::MediaTimeRange &range);

} // namespace StringCMTimeAdditions
