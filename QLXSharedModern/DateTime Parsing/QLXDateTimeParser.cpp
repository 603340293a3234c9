#include "QLXSharedModern/DateTime Parsing/QLXDateTimeParser.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Categories/StringPascal.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimeZone>

#include <limits>

namespace {

const char *const kCocoaFormat = "yyyy-MM-dd hh:mm:ss a zzz";
const char *const kTimeFormat = "hh:mm a";

} // namespace

QLXDateTimeParser::QLXDateTimeParser()
    : m_cocoaFormatter(QString::fromLatin1(kCocoaFormat))
    , m_timeFormatter(QString::fromLatin1(kTimeFormat))
    , m_bundle(DateTimeParserBundle::libraryBundle())
{}

QLXDateTimeParser::~QLXDateTimeParser() = default;

QLocale QLXDateTimeParser::posixLocale() { return QLocale::c(); }

std::int64_t QLXDateTimeParser::secondsFromGMT()
{
    return QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::currentDateTime());
}

QString QLXDateTimeParser::currentTimeZoneAbbreviation()
{
    return QTimeZone::systemTimeZone().abbreviation(QDateTime::currentDateTime());
}

std::int32_t QLXDateTimeParser::secondsRemainingFrom(const QDateTime &from, const QDateTime &to) const
{
    const qint64 seconds = from.secsTo(to);
    if (seconds <= 0)
        return 0;
    return seconds > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                              : std::int32_t(seconds);
}

QString QLXDateTimeParser::formattedHHMMSSDurationFrom(const QDateTime &from, const QDateTime &to) const
{
    const std::int64_t milliseconds = std::int64_t(secondsRemainingFrom(from, to)) * 1000;
    return StringCMTimeAdditions::formattedHHMMSSForCMTime(plat::MediaTime::make(milliseconds, 1000), false);
}

QString QLXDateTimeParser::formattedDurationFrom(const QDateTime &from, const QDateTime &to) const
{
    const unsigned long seconds = static_cast<unsigned long>(secondsRemainingFrom(from, to));
    unsigned long hours = 0;
    unsigned long minutes = 0;
    unsigned long rest = seconds;
    if (seconds >= 60) {
        minutes = seconds / 60;
        rest = seconds % 60;
        if (seconds >= 3600) {
            hours = seconds / 3600;
            minutes %= 60;
        }
    }
    // The English format is the key of the translation tables.
    if (rest >= 1 && minutes == 0 && hours == 0)
        return plat::format(QCoreApplication::translate("QLXDateTimeParser", "%lu seconds"), rest);
    return plat::format(QCoreApplication::translate("QLXDateTimeParser", "%lu hours and %lu mins"), hours, minutes);
}

QString QLXDateTimeParser::hoursMinutesAMPMForDate(const QDateTime &date) const
{
    return m_timeFormatter.stringFromDate(date);
}

QString QLXDateTimeParser::pythonPath() { return QStandardPaths::findExecutable(QStringLiteral("python3")); }

bool QLXDateTimeParser::checkTextLength(const QString &text, plat::ErrorPtr *error)
{
    if (text.size() <= kMaxTimeTextLength)
        return true;
    ErrorDomain::setError(error, "The time text is too long (%d characters, at most %d)", text.size(),
                          kMaxTimeTextLength);
    return false;
}

QDateTime QLXDateTimeParser::parseStringToNSDate(const QString &text, plat::ErrorPtr *error)
{
    if (text.isNull() || !checkTextLength(text, error))
        return QDateTime();
    const QString script = m_bundle ? m_bundle->pathForResource(QStringLiteral("ParseTime"), QStringLiteral("py"))
                                    : QString();
    if (script.isEmpty()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "No script found");
        ErrorDomain::setError(error, "Python script to parse date/time not found");
        return QDateTime();
    }
    QProcess process;
    // Arguments go to the program as they are: no shell reads them.
    process.start(pythonPath().isEmpty() ? QStringLiteral("python3") : pythonPath(),
                  {script, QStringLiteral("--time"), text, QStringLiteral("--timezone"), currentTimeZoneAbbreviation(),
                   QStringLiteral("--offset"), QString::number(secondsFromGMT())});
    if (!process.waitForStarted(kScriptTimeoutMs)) {
        ErrorDomain::setError(error, "Cannot run python3: %@", process.errorString());
        return QDateTime();
    }
    if (!process.waitForFinished(kScriptTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        ErrorDomain::setError(error, "The parser script did not answer within %d seconds", kScriptTimeoutMs / 1000);
        return QDateTime();
    }
    const QByteArray output = process.readAllStandardOutput();
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (status != 0) {
        const QString errorText = QString::fromUtf8(process.readAllStandardError());
        ErrorDomain::setError(error, "Error returned by parser script: %@", errorText);
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Exit code %li, Error parsing '%@', %@", status, text, errorText);
        return QDateTime();
    }
    return m_cocoaFormatter.dateFromString(StringPascal::trimWhitespace(QString::fromUtf8(output)));
}
