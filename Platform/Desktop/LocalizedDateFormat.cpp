#include "Platform/Desktop/LocalizedDateFormat.h"

#include <QtCore/QRegularExpression>

namespace plat {

namespace {

// Removes the weekday (d repeated 3 or 4 times) with the separator after it.
QString withoutWeekday(QString pattern)
{
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[,.\\s\u060C\u3001]*"));
    pattern.remove(weekday);
    return pattern.trimmed();
}

// Removes the time zone (t repeated) with the blanks before it.
QString withoutZone(QString pattern)
{
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?"));
    pattern.remove(zone);
    return pattern.trimmed();
}

} // namespace

QString datePattern(DateFormatStyle style, const QLocale &locale)
{
    switch (style) {
    case DateFormatStyle::None: return QString();
    case DateFormatStyle::Short: return locale.dateFormat(QLocale::ShortFormat);
    case DateFormatStyle::Medium: {
        QString pattern = withoutWeekday(locale.dateFormat(QLocale::LongFormat));
        pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
        return pattern;
    }
    case DateFormatStyle::Long: return withoutWeekday(locale.dateFormat(QLocale::LongFormat));
    case DateFormatStyle::Full: return locale.dateFormat(QLocale::LongFormat);
    }
    return QString();
}

QString timePattern(DateFormatStyle style, const QLocale &locale)
{
    switch (style) {
    case DateFormatStyle::None: return QString();
    case DateFormatStyle::Short: return locale.timeFormat(QLocale::ShortFormat);
    case DateFormatStyle::Medium: return withoutZone(locale.timeFormat(QLocale::LongFormat));
    case DateFormatStyle::Long:
    case DateFormatStyle::Full: return locale.timeFormat(QLocale::LongFormat);
    }
    return QString();
}

QString localizedDateString(const QDateTime &dateTime, DateFormatStyle dateStyle, DateFormatStyle timeStyle,
                            const QLocale &locale)
{
    if (!dateTime.isValid())
        return QString();
    const QDateTime local = dateTime.toLocalTime();
    const QString date = dateStyle == DateFormatStyle::None
                             ? QString()
                             : locale.toString(local.date(), datePattern(dateStyle, locale));
    const QString time = timeStyle == DateFormatStyle::None ? QString()
                                                            : locale.toString(local, timePattern(timeStyle, locale));
    if (date.isEmpty() || time.isEmpty())
        return date.isEmpty() ? time : date;
    return date + QLatin1Char(' ') + time;
}

} // namespace plat
