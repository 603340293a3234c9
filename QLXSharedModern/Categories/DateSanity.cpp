#include "QLXSharedModern/Categories/DateSanity.h"

#include <cmath>

namespace DateSanity {

bool hasTimedOut(const QDateTime &date, float seconds)
{
    const double distanceSeconds = std::fabs(double(QDateTime::currentDateTimeUtc().msecsTo(date.toUTC())) / 1000.0);
    return distanceSeconds > double(seconds);
}

bool isLessThanDate(const QDateTime &date, const QDateTime &other) { return date <= other; }

bool isGreaterThanDate(const QDateTime &date, const QDateTime &other) { return other < date; }

} // namespace DateSanity
