#include "QLXShared/Source/Foundation/ExceptionStackTrace.h"

#include "QLXShared/Source/Categories/StringAdditions.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/TextNumbers.h"

#include <climits>

namespace ExceptionStackTrace {

namespace {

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
            parts.insert(QStringLiteral("stackIndex"), plat::leadingInteger32(piece));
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
