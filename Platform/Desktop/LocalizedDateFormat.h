#pragma once
// The user's way of writing dates and times, in the four styles settings and
// labels ask for, taken from the locale's own formats:
//   Short   the locale's short format ("12/13/26", "4:05 PM")
//   Medium  dates: the long format without the weekday and with the month
//           abbreviated ("Dec 13, 2026"); times: with seconds, without the
//           zone ("4:05:06 PM")
//   Long    the locale's long date; times with seconds and zone
//   Full    the locale's long date with the weekday; times as Long
// None leaves that part out; date and time are joined by a space.
//
// Threads: stateless; any thread.
#include "PlatformDesktopExport.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>

namespace plat {

enum class DateFormatStyle { None, Short, Medium, Long, Full };

// The Qt date pattern (QDate::toString) of the style in the locale.
PLAT_DESKTOP_EXPORT QString datePattern(DateFormatStyle style, const QLocale &locale = QLocale());
// The Qt time pattern (QTime::toString) of the style in the locale.
PLAT_DESKTOP_EXPORT QString timePattern(DateFormatStyle style, const QLocale &locale = QLocale());

// The date and time in local time, written in the styles.
PLAT_DESKTOP_EXPORT QString localizedDateString(const QDateTime &dateTime, DateFormatStyle dateStyle,
                                                DateFormatStyle timeStyle, const QLocale &locale = QLocale());

} // namespace plat
