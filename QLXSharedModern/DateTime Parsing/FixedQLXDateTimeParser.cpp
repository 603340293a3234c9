#include "QLXSharedModern/DateTime Parsing/FixedQLXDateTimeParser.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QTimeZone>

QStringList FixedQLXDateTimeParser::formatsToTry()
{
    QStringList formats;
    for (const char *base : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH", "yyyy-MM-dd mm"}) {
        formats << plat::format("%@ a", QString::fromLatin1(base));
        formats << plat::format("%@a", QString::fromLatin1(base));
    }
    return formats;
}

QDateTime FixedQLXDateTimeParser::parseStringToNSDate(const QString &text, plat::ErrorPtr *error)
{
    if (text.isNull() || !checkTextLength(text, error))
        return QDateTime();
    DateTimeFormatter &formatter = cocoaFormatter();
    const QDateTime startOfToday(QDate::currentDate(), QTime(0, 0), formatter.timeZone());
    formatter.setDateFormat(QStringLiteral("yyyy-MM-dd"));
    const QString input = plat::format("%@ %@", formatter.stringFromDate(startOfToday), text);
    formatter.setLenient(true);
    for (const QString &format : formatsToTry()) {
        formatter.setDateFormat(format);
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Trying %@ ", format);
        const QDateTime date = formatter.dateFromString(input);
        if (date.isValid()) {
            QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "YAY: %@ = %@", input, date);
            return date;
        }
        QDateTime partial;
        qsizetype consumed = 0;
        if (formatter.getObjectValue(&partial, input, &consumed, error))
            QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Success with getObject: %@ for %@", partial, input);
    }
    return QDateTime();
}
