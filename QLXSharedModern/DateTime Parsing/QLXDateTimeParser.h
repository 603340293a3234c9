#pragma once
// Formats the times scheduled recordings show (time left until a start, the
// clock time of a start) and reads a free-form time text typed by a user
// into a date. Reading is done by an outside script of ours (Python 3, run
// as `python3`): this class starts the script "ParseTime" once per request
// with command-line arguments; FasterQLXDateTimeParser keeps one process of
// "ParseTime2" running; FixedQLXDateTimeParser reads in-process with a fixed
// list of patterns.
//
// Failures are reported through the error out-parameter with an invalid
// date as the result; nothing throws. A date text the formatter cannot read
// gives an invalid date without an error.
//
// Threads: not shared: a parser is used from one thread at a time. Parsing
// blocks the calling thread while the script runs (at most kScriptTimeoutMs
// here).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/DateTime Parsing/DateTimeFormatter.h"
#include "QLXSharedModern/DateTime Parsing/DateTimeParserBundle.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

class QLXSHAREDMODERN_EXPORT QLXDateTimeParser
{
public:
    static constexpr int kScriptTimeoutMs = 10000;
    // Longer texts are refused: nobody types a time this long.
    static constexpr int kMaxTimeTextLength = 1000;

    QLXDateTimeParser();
    virtual ~QLXDateTimeParser();
    QLXDateTimeParser(const QLXDateTimeParser &) = delete;
    QLXDateTimeParser &operator=(const QLXDateTimeParser &) = delete;

    static QLocale posixLocale();
    // The current offset of the system time zone from GMT.
    static std::int64_t secondsFromGMT();
    // The system time zone's short name now (its daylight-saving name while
    // that is in force).
    static QString currentTimeZoneAbbreviation();

    // secondsRemainingFrom() as "%02d:%02d:%02d".
    QString formattedHHMMSSDurationFrom(const QDateTime &from, const QDateTime &to) const;
    // Whole seconds from one date to the other; 0 when not positive.
    std::int32_t secondsRemainingFrom(const QDateTime &from, const QDateTime &to) const;
    // "45 seconds" under a minute, else "1 hours and 2 mins" (translated when
    // a translation is installed).
    QString formattedDurationFrom(const QDateTime &from, const QDateTime &to) const;
    // As in 04:05 PM, whatever the user's locale.
    QString hoursMinutesAMPMForDate(const QDateTime &date) const;

    // The date the text names; an invalid date for a null text, on failure
    // (with *error) or when the script's answer cannot be read.
    virtual QDateTime parseStringToNSDate(const QString &text, plat::ErrorPtr *error = nullptr);

    DateTimeFormatter &cocoaFormatter() { return m_cocoaFormatter; }
    DateTimeFormatter &timeFormatter() { return m_timeFormatter; }

    // Where the scripts are found (the library's own bundle by default).
    std::shared_ptr<const DateTimeParserBundle> bundle() const { return m_bundle; }
    void setBundle(std::shared_ptr<const DateTimeParserBundle> bundle) { m_bundle = std::move(bundle); }

protected:
    // The python3 interpreter on PATH, or a null text.
    static QString pythonPath();
    // A refusal of texts longer than kMaxTimeTextLength (false and *error).
    static bool checkTextLength(const QString &text, plat::ErrorPtr *error);

private:
    DateTimeFormatter m_cocoaFormatter;
    DateTimeFormatter m_timeFormatter;
    std::shared_ptr<const DateTimeParserBundle> m_bundle;
};
