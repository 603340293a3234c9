#pragma once
// Dates on whole hours, in the user's local calendar: the date's local day
// and hour (minutes, seconds and fractions dropped) with a number of hours
// added to the hour, overflow carried into the day, month and year. The
// arithmetic is on the wall clock: across a change of daylight-saving time
// the result is the local hour asked for (an hour the change skips becomes
// the hour after it).
//
// Threads: stateless; any thread.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QDateTime>

namespace OnTheHour {

VORTIQKELVANEAPP_EXPORT QDateTime onTheNextHours(const QDateTime &date, qint32 hours);
VORTIQKELVANEAPP_EXPORT QDateTime onTheNextHour(const QDateTime &date);
VORTIQKELVANEAPP_EXPORT QDateTime onTheCurrentHour(const QDateTime &date);
VORTIQKELVANEAPP_EXPORT QDateTime onThePastHour(const QDateTime &date);
VORTIQKELVANEAPP_EXPORT QDateTime onThePastHours(const QDateTime &date, qint32 hours);

} // namespace OnTheHour
