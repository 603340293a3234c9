#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QStringList>

#include <cmath>
#include <limits>

namespace StringCMTimeAdditions {

namespace {

constexpr int kDefaultDecimals = 2;
// More decimals than a double holds only print noise.
constexpr int kMaxDecimals = 17;

QString attributeWords(const plat::MediaTime &time)
{
    QStringList words;
    if (time.isIndefinite())
        words << QStringLiteral("Indefinite");
    if (time.isPositiveInfinity())
        words << QStringLiteral("+ve Infinity");
    if (time.isNegativeInfinity())
        words << QStringLiteral("-ve Infinity");
    if (!time.isValid())
        words << QStringLiteral("Invalid");
    return words.join(QLatin1Char(','));
}

std::int32_t clampToInt32(std::int64_t value)
{
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(value);
}

// The whole part of a finite double as a 64-bit integer, clamped.
std::int64_t wholePart(double value)
{
    const double whole = std::trunc(value);
    if (whole >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (whole <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(whole);
}

} // namespace

QString stringForCMTime(const plat::MediaTime &time) { return time.description(); }

QString stringForCMTimeRange(const plat::MediaTimeRange &range) { return range.description(); }

QString niceStringForCMTime(const plat::MediaTime &time, int decimals)
{
    const int places = decimals < 0 ? 0 : (decimals > kMaxDecimals ? kMaxDecimals : decimals);
    const QString words = attributeWords(time);
    // The number format is built from our own integer only.
    const QString numberFormat = words.isEmpty() ? plat::format("%%2.%dfs", places)
                                                 : plat::format("%%2.%dfs (attrs: %%@)", places);
    return plat::format(numberFormat, time.seconds(), words);
}

QString niceStringForCMTime(const plat::MediaTime &time) { return niceStringForCMTime(time, kDefaultDecimals); }

CMTimeBreakdown breakdownCMTime(const plat::MediaTime &time)
{
    CMTimeBreakdown breakdown;
    const double seconds = time.seconds();
    if (!std::isfinite(seconds))
        return breakdown;
    breakdown.fraction = seconds - std::trunc(seconds);
    if (seconds < 60) {
        breakdown.seconds = seconds;
        return breakdown;
    }
    const std::int64_t wholeSeconds = wholePart(seconds);
    const std::int64_t totalMinutes = wholeSeconds / 60;
    breakdown.seconds = double(wholeSeconds % 60);
    std::int64_t hours = 0;
    if (totalMinutes >= 60) {
        hours = totalMinutes / 60;
        breakdown.minutes = std::int32_t(totalMinutes % 60);
    } else {
        breakdown.minutes = std::int32_t(totalMinutes);
    }
    if (hours >= 24) {
        breakdown.days = clampToInt32(hours / 24);
        breakdown.hours = std::int32_t(hours % 24);
    } else {
        breakdown.hours = std::int32_t(hours);
    }
    return breakdown;
}

QString formattedHHMMSSForCMTime(const plat::MediaTime &time, bool includeSecondsAtEnd)
{
    const CMTimeBreakdown breakdown = breakdownCMTime(time);
    const std::int64_t wholeSeconds = wholePart(breakdown.seconds);
    return includeSecondsAtEnd ? plat::format("%02d:%02d:%02ds", breakdown.hours, breakdown.minutes, wholeSeconds)
                               : plat::format("%02d:%02d:%02d", breakdown.hours, breakdown.minutes, wholeSeconds);
}

QString formattedHHMMSSForCMTime(const plat::MediaTime &time) { return formattedHHMMSSForCMTime(time, true); }

namespace {

// The text of times under a second.
QString subSecondText(double seconds)
{
    if (seconds < 0.01)
        return QStringLiteral("0s");
    return plat::format("%dms", wholePart(seconds * 10) * 100);
}

QString compactWithoutHMS(const CMTimeBreakdown &b)
{
    const std::int64_t wholeSeconds = wholePart(b.seconds);
    if (b.days > 0)
        return b.hours > 0 ? plat::format("%dd%dh", b.days, b.hours) : plat::format("%dd", b.days);
    if (b.hours > 0)
        return b.minutes > 0 ? plat::format("%dh%dm", b.hours, b.minutes) : plat::format("%dh", b.hours);
    if (b.minutes > 0)
        return b.seconds > 0 ? plat::format("%dm%ds", b.minutes, wholeSeconds) : plat::format("%dm", b.minutes);
    if (b.seconds >= 1)
        return plat::format("%ds", wholeSeconds);
    return subSecondText(b.seconds);
}

} // namespace

QString formattedStringForCMTime(const plat::MediaTime &time, bool showHMS)
{
    if (time.isPositiveInfinity())
        return QStringLiteral("+∞");
    if (time.isNegativeInfinity())
        return QStringLiteral("-∞");
    const CMTimeBreakdown b = breakdownCMTime(time);
    if (!showHMS)
        return compactWithoutHMS(b);
    if (b.seconds >= 1 || b.minutes > 0 || b.hours > 0)
        return plat::format("%02d:%02d:%02ds", b.hours, b.minutes, wholePart(b.seconds));
    return subSecondText(b.seconds);
}

QString formattedStringForCMTime(const plat::MediaTime &time) { return formattedStringForCMTime(time, true); }

QString niceStringForCMTimeRange(const plat::MediaTimeRange &range, int decimals)
{
    return plat::format("s:%@,d:%@", niceStringForCMTime(range.start(), decimals),
                        niceStringForCMTime(range.duration(), decimals));
}

QString niceStringForCMTimeRange(const plat::MediaTimeRange &range)
{
    return niceStringForCMTimeRange(range, kDefaultDecimals);
}

QString niceStringTimeToTimeWithRange(const plat::MediaTimeRange &range, int decimals)
{
    return plat::format("s:%@,e:%@", niceStringForCMTime(range.start(), decimals),
                        niceStringForCMTime(range.end(), decimals));
}

QString niceStringTimeToTimeWithRange(const plat::MediaTimeRange &range)
{
    return niceStringTimeToTimeWithRange(range, kDefaultDecimals);
}

} // namespace StringCMTimeAdditions
