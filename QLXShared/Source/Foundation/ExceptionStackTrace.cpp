#include "QLXShared/Source/Foundation/ExceptionStackTrace.h"

#include "QLXShared/Source/Categories/StringAdditions.h"

#include "Platform/Foundation/Format.h"

#include <climits>

namespace ExceptionStackTrace {

namespace {

// The integer value of the leading digits (after blanks and a sign), 0 when
// there are none, as a lenient reading of a frame index.
int leadingIntegerValue(const QString &text)
{
    qsizetype position = 0;
    while (position < text.size() && text.at(position).isSpace())
        ++position;
    bool negative = false;
    if (position < text.size() && (text.at(position) == u'-' || text.at(position) == u'+')) {
        negative = text.at(position) == u'-';
        ++position;
    }
    long long value = 0;
    for (; position < text.size(); ++position) {
        const QChar character = text.at(position);
        if (character < u'0' || character > u'9')
            break;
        value = value * 10 + (character.unicode() - u'0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return int(negative ? -value : value);
}

void appendJoined(QVariantMap &map, const QString &key, const QString &piece)
{
    const QString existing = map.value(key).toString();
    map.insert(key, existing.isEmpty() ? piece : existing + QLatin1Char(' ') + piece);
}

} // namespace

QStringList backtraceSymbols(const plat::Exception &exception)
{
    QStringList lines;
    for (const QString &line : exception.callStackSymbols()) {
        if (line.isEmpty())
            break;
        lines << line;
    }
    return lines;
}

QString stackTraceForException(const plat::Exception &exception)
{
    QString text;
    for (const QString &line : backtraceSymbols(exception))
        text += line + QLatin1Char('\n');
    return text;
}

bool componentIsHexAddress(const QString &component)
{
    return StringAdditions::isMatchedByRegex(component, QStringLiteral("0x[0-9a-fA-F]+"));
}

QVariantMap parseSymbolLineToDictionary(const QString &line)
{
    enum class State { Index, Library, Address, Method };
    QVariantMap parts;
    State state = State::Index;
    for (const QString &piece : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        switch (state) {
        case State::Index:
            parts.insert(QStringLiteral("stackIndex"), leadingIntegerValue(piece));
            state = State::Library;
            break;
        case State::Library:
            if (!componentIsHexAddress(piece)) {
                appendJoined(parts, QStringLiteral("libraryName"), piece);
                break;
            }
            state = State::Address;
            [[fallthrough]];
        case State::Address:
            if (componentIsHexAddress(piece)) {
                parts.insert(QStringLiteral("address"), piece);
                state = State::Method;
            }
            break;
        case State::Method:
            if (piece == QLatin1String("+"))
                return parts;
            appendJoined(parts, QStringLiteral("methodName"), piece);
            break;
        }
    }
    return parts;
}

QString descriptionOfCaller(const char *callerName)
{
    QString stackTrace;
    try {
        throw plat::Exception(QStringLiteral("Bang"), QStringLiteral("bbooom"));
    } catch (const plat::Exception &exception) {
        stackTrace = stackTraceForException(exception);
    }
    return plat::format("%s called from: %@", callerName, stackTrace);
}

} // namespace ExceptionStackTrace
