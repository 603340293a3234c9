#pragma once
// Writes and reads dates with fixed patterns in the Unicode date-pattern
// letters the date parsers use ("yyyy-MM-dd hh:mm:ss a zzz", "hh:mm a"):
//   y yy yyyy  year          M MM  month (MMM MMMM: names)   d dd  day
//   H HH       hour 0-23     h hh  hour 1-12                 a     AM / PM
//   m mm       minute        s ss  second                    z zzz zone name
//   E EEE EEEE weekday name (written; read and ignored)
// Text in single quotes is literal ('' is a quote); other characters are
// literal. Names are the POSIX ("C") locale's English ones.
//
// Reading: numbers take one digit or more (up to four for years, two for
// other fields); names and AM/PM are matched without regard to case. A
// 24-hour field with PM below 12 is moved to the afternoon. Missing fields
// default to 2000-01-01 00:00:00. Zones are read as GMT/UTC/Z, GMT+hh[:mm],
// +hhmm, an IANA name, or an abbreviation of the formatter's zone (else of
// any zone that used it at that date). Lenient reading also lets any run of
// blanks in the pattern match any run of blanks (or none) in the text.
//
// Threads: not shared: used by one thread at a time.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

class QLXSHAREDMODERN_EXPORT DateTimeFormatter
{
public:
    // The system time zone.
    explicit DateTimeFormatter(QString dateFormat = QString());

    const QString &dateFormat() const { return m_dateFormat; }
    void setDateFormat(const QString &dateFormat) { m_dateFormat = dateFormat; }
    bool isLenient() const { return m_lenient; }
    void setLenient(bool lenient) { m_lenient = lenient; }
    const QTimeZone &timeZone() const { return m_timeZone; }
    void setTimeZone(const QTimeZone &zone) { m_timeZone = zone; }

    // The date in the formatter's zone with the pattern.
    QString stringFromDate(const QDateTime &date) const;
    // The date the whole text spells; an invalid date when it does not match.
    QDateTime dateFromString(const QString &text) const;
    // Reads a date from the start of the text; *consumed receives the
    // characters read. False and *error when no date can be read.
    bool getObjectValue(QDateTime *date, const QString &text, qsizetype *consumed,
                        plat::ErrorPtr *error = nullptr) const;

private:
    QDateTime parse(const QString &text, qsizetype *consumed) const;

    QString m_dateFormat;
    QTimeZone m_timeZone;
    bool m_lenient = false;
};
