#include "QLXSharedModern/DateTime Parsing/DateTimeFormatter.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include <QtCore/QList>
#include <QtCore/QLocale>

#include <optional>

namespace {

// One element of a pattern: a run of one pattern letter, or literal text.
struct Token
{
    QChar letter; // null for literal text
    int count = 0;
    QString literal;
};

QList<Token> tokenize(const QString &pattern)
{
    QList<Token> tokens;
    auto addLiteral = [&tokens](QChar c) {
        if (tokens.isEmpty() || !tokens.last().letter.isNull())
            tokens.append(Token {});
        tokens.last().literal += c;
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                addLiteral(c);
                ++i;
                continue;
            }
            for (++i; i < pattern.size() && pattern.at(i) != QLatin1Char('\''); ++i)
                addLiteral(pattern.at(i));
            continue;
        }
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            int count = 1;
            while (i + 1 < pattern.size() && pattern.at(i + 1) == c) {
                ++count;
                ++i;
            }
            tokens.append(Token {c, count, QString()});
            continue;
        }
        addLiteral(c);
    }
    return tokens;
}

QString padded(int value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

QString zoneText(const QDateTime &date, const QTimeZone &zone)
{
    const QString abbreviation = zone.abbreviation(date);
    if (!abbreviation.isEmpty())
        return abbreviation;
    const int offset = zone.offsetFromUtc(date);
    return QStringLiteral("GMT%1%2:%3")
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(padded(qAbs(offset) / 3600, 2))
        .arg(padded(qAbs(offset) % 3600 / 60, 2));
}

QString fieldText(const Token &token, const QDateTime &local, const QTimeZone &zone)
{
    const QLocale c = QLocale::c();
    const QDate date = local.date();
    const QTime time = local.time();
    switch (token.letter.unicode()) {
    case 'y': return token.count == 2 ? padded(date.year() % 100, 2) : padded(date.year(), token.count);
    case 'M':
        if (token.count >= 4)
            return c.monthName(date.month(), QLocale::LongFormat);
        if (token.count == 3)
            return c.monthName(date.month(), QLocale::ShortFormat);
        return padded(date.month(), token.count);
    case 'd': return padded(date.day(), token.count);
    case 'H': return padded(time.hour(), token.count);
    case 'h': return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, token.count);
    case 'm': return padded(time.minute(), token.count);
    case 's': return padded(time.second(), token.count);
    case 'a': return time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    case 'z': return zoneText(local, zone);
    case 'E': return c.dayName(date.dayOfWeek(), token.count >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
    default: return QString();
    }
}

// Reading state: the fields found so far.
struct Fields
{
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool twelveHour = false;
    std::optional<bool> pm;
    QString zone;
};

bool readNumber(const QString &text, qsizetype &pos, int maxDigits, int *value)
{
    qsizetype end = pos;
    while (end < text.size() && end - pos < maxDigits && text.at(end).isDigit())
        ++end;
    if (end == pos)
        return false;
    *value = text.mid(pos, end - pos).toInt();
    pos = end;
    return true;
}

bool readWord(const QString &text, qsizetype &pos, const QString &word)
{
    if (text.mid(pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    pos += word.size();
    return true;
}

bool readName(const QString &text, qsizetype &pos, bool months, QLocale::FormatType format, int *index)
{
    const QLocale c = QLocale::c();
    const int count = months ? 12 : 7;
    for (int i = 1; i <= count; ++i) {
        const QString name = months ? c.monthName(i, format) : c.dayName(i, format);
        if (readWord(text, pos, name)) {
            *index = i;
            return true;
        }
    }
    return false;
}

bool readZone(const QString &text, qsizetype &pos, QString *zone)
{
    qsizetype end = pos;
    while (end < text.size() && !text.at(end).isSpace())
        ++end;
    if (end == pos)
        return false;
    *zone = text.mid(pos, end - pos);
    pos = end;
    return true;
}

bool readField(const Token &token, const QString &text, qsizetype &pos, Fields &f)
{
    int ignored = 0;
    switch (token.letter.unicode()) {
    case 'y':
        if (!readNumber(text, pos, token.count == 2 ? 2 : 4, &f.year))
            return false;
        if (token.count == 2)
            f.year += 2000;
        return true;
    case 'M':
        if (token.count >= 3)
            return readName(text, pos, true, token.count >= 4 ? QLocale::LongFormat : QLocale::ShortFormat, &f.month);
        return readNumber(text, pos, 2, &f.month);
    case 'd': return readNumber(text, pos, 2, &f.day);
    case 'H': return readNumber(text, pos, 2, &f.hour);
    case 'h': f.twelveHour = true; return readNumber(text, pos, 2, &f.hour);
    case 'm': return readNumber(text, pos, 2, &f.minute);
    case 's': return readNumber(text, pos, 2, &f.second);
    case 'a':
        if (readWord(text, pos, QStringLiteral("AM")))
            f.pm = false;
        else if (readWord(text, pos, QStringLiteral("PM")))
            f.pm = true;
        return f.pm.has_value();
    case 'z': return readZone(text, pos, &f.zone);
    case 'E':
        return readName(text, pos, false, token.count >= 4 ? QLocale::LongFormat : QLocale::ShortFormat, &ignored);
    default: return false;
    }
}

bool readLiteral(const QString &literal, const QString &text, qsizetype &pos, bool lenient)
{
    for (qsizetype i = 0; i < literal.size(); ++i) {
        const QChar c = literal.at(i);
        if (lenient && c.isSpace()) {
            while (pos < text.size() && text.at(pos).isSpace())
                ++pos;
            continue;
        }
        if (pos >= text.size() || text.at(pos) != c)
            return false;
        ++pos;
    }
    return true;
}

std::optional<int> offsetFromText(const QString &zone)
{
    QString rest = zone;
    if (rest.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0)
        return 0;
    for (const char *prefix : {"GMT", "UTC"}) {
        if (rest.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) {
            rest = rest.mid(3);
            if (rest.isEmpty())
                return 0;
            break;
        }
    }
    if (rest.isEmpty() || (rest.at(0) != QLatin1Char('+') && rest.at(0) != QLatin1Char('-')))
        return std::nullopt;
    const int sign = rest.at(0) == QLatin1Char('-') ? -1 : 1;
    QString digits = rest.mid(1);
    digits.remove(QLatin1Char(':'));
    bool ok = false;
    const int number = digits.toInt(&ok);
    if (!ok || digits.size() > 4)
        return std::nullopt;
    const int hours = digits.size() <= 2 ? number : number / 100;
    const int minutes = digits.size() <= 2 ? 0 : number % 100;
    if (hours > 18 || minutes > 59)
        return std::nullopt;
    return sign * (hours * 3600 + minutes * 60);
}

std::optional<QTimeZone> zoneFromText(const QString &text, const QTimeZone &ownZone, const QDateTime &near)
{
    if (const auto offset = offsetFromText(text))
        return QTimeZone(*offset);
    if (text.contains(QLatin1Char('/')) && QTimeZone::isTimeZoneIdAvailable(text.toUtf8()))
        return QTimeZone(text.toUtf8());
    if (ownZone.abbreviation(near) == text
        || ownZone.displayName(QTimeZone::StandardTime, QTimeZone::ShortName, QLocale::c()) == text
        || ownZone.displayName(QTimeZone::DaylightTime, QTimeZone::ShortName, QLocale::c()) == text)
        return ownZone;
    for (const QByteArray &id : QTimeZone::availableTimeZoneIds()) {
        const QTimeZone candidate(id);
        if (candidate.abbreviation(near) == text)
            return QTimeZone(candidate.offsetFromUtc(near));
    }
    return std::nullopt;
}

QDateTime dateFromFields(Fields f, const QTimeZone &ownZone)
{
    if (f.pm.has_value()) {
        if (f.twelveHour) {
            if (f.hour < 1 || f.hour > 12)
                return QDateTime();
            f.hour = f.hour % 12 + (*f.pm ? 12 : 0);
        } else if (*f.pm && f.hour < 12) {
            f.hour += 12;
        }
    } else if (f.twelveHour && (f.hour < 1 || f.hour > 12)) {
        return QDateTime();
    }
    const QDate date(f.year, f.month, f.day);
    const QTime time(f.hour, f.minute, f.second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    QTimeZone zone = ownZone;
    if (!f.zone.isEmpty()) {
        const auto found = zoneFromText(f.zone, ownZone, QDateTime(date, time, ownZone));
        if (!found)
            return QDateTime();
        zone = *found;
    }
    return QDateTime(date, time, zone);
}

} // namespace

DateTimeFormatter::DateTimeFormatter(QString dateFormat)
    : m_dateFormat(std::move(dateFormat))
    , m_timeZone(QTimeZone::systemTimeZone())
{}

QString DateTimeFormatter::stringFromDate(const QDateTime &date) const
{
    if (!date.isValid())
        return QString();
    const QDateTime local = date.toTimeZone(m_timeZone);
    QString text;
    for (const Token &token : tokenize(m_dateFormat))
        text += token.letter.isNull() ? token.literal : fieldText(token, local, m_timeZone);
    return text;
}

QDateTime DateTimeFormatter::parse(const QString &text, qsizetype *consumed) const
{
    Fields fields;
    qsizetype pos = 0;
    for (const Token &token : tokenize(m_dateFormat)) {
        const bool ok = token.letter.isNull() ? readLiteral(token.literal, text, pos, m_lenient)
                                              : readField(token, text, pos, fields);
        if (!ok)
            return QDateTime();
    }
    *consumed = pos;
    return dateFromFields(fields, m_timeZone);
}

QDateTime DateTimeFormatter::dateFromString(const QString &text) const
{
    qsizetype consumed = 0;
    const QString input = m_lenient ? text.trimmed() : text;
    const QDateTime date = parse(input, &consumed);
    return date.isValid() && consumed == input.size() ? date : QDateTime();
}

bool DateTimeFormatter::getObjectValue(QDateTime *date, const QString &text, qsizetype *consumed,
                                       plat::ErrorPtr *error) const
{
    qsizetype read = 0;
    const QDateTime found = parse(text, &read);
    if (!found.isValid()) {
        ErrorDomain::setError(error, "The value \"%@\" is invalid.", text);
        return false;
    }
    if (date)
        *date = found;
    if (consumed)
        *consumed = read;
    return true;
}
