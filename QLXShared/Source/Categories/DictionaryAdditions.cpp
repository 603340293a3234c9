#include "QLXShared/Source/Categories/DictionaryAdditions.h"

#include "Platform/Foundation/VariantNumber.h"

#include <QtCore/QMetaType>
#include <QtCore/QVariant>

#include <cmath>
#include <limits>
#include <optional>

namespace DictionaryAdditions {

namespace {

bool isText(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QString>();
}

// A number's value as a 32-bit integer: integers keep their low 32 bits,
// reals are truncated towards zero and clamped.
qint32 int32ValueOfNumber(const QVariant &value)
{
    const int id = value.metaType().id();
    if (id == QMetaType::Double || id == QMetaType::Float) {
        const double real = value.toDouble();
        if (std::isnan(real))
            return 0;
        if (real >= double(std::numeric_limits<qint32>::max()))
            return std::numeric_limits<qint32>::max();
        if (real <= double(std::numeric_limits<qint32>::min()))
            return std::numeric_limits<qint32>::min();
        return qint32(real);
    }
    if (id == QMetaType::ULongLong || id == QMetaType::ULong)
        return qint32(quint32(value.toULongLong()));
    return qint32(quint32(quint64(value.toLongLong())));
}

qsizetype skipWhitespace(const QString &text, qsizetype at)
{
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at;
}

} // namespace

qint64 integerValueOfText(const QString &text)
{
    qsizetype at = skipWhitespace(text, 0);
    bool negative = false;
    if (at < text.size() && (text.at(at) == QLatin1Char('-') || text.at(at) == QLatin1Char('+'))) {
        negative = text.at(at) == QLatin1Char('-');
        ++at;
    }
    constexpr quint64 kPositiveLimit = quint64(std::numeric_limits<qint64>::max());
    const quint64 limit = negative ? kPositiveLimit + 1 : kPositiveLimit;
    quint64 magnitude = 0;
    for (; at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9'); ++at) {
        const quint64 digit = quint64(text.at(at).unicode() - u'0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (negative)
        return magnitude > kPositiveLimit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

bool boolValueOfText(const QString &text)
{
    qsizetype at = skipWhitespace(text, 0);
    if (at < text.size() && (text.at(at) == QLatin1Char('-') || text.at(at) == QLatin1Char('+')))
        ++at;
    while (at < text.size() && text.at(at) == QLatin1Char('0'))
        ++at;
    if (at >= text.size())
        return false;
    const QChar first = text.at(at);
    return first == QLatin1Char('Y') || first == QLatin1Char('y') || first == QLatin1Char('T')
           || first == QLatin1Char('t') || (first >= QLatin1Char('1') && first <= QLatin1Char('9'));
}

qint64 integerValueForKey(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (plat::variantIsNumber(value))
        return qint64(int32ValueOfNumber(value));
    if (isText(value))
        return integerValueOfText(value.toString());
    return 0;
}

bool boolValueForKey(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (plat::variantIsNumber(value))
        return value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float
                   ? value.toDouble() != 0
                   : value.toLongLong() != 0 || value.toULongLong() != 0;
    if (isText(value))
        return boolValueOfText(value.toString());
    return false;
}

} // namespace DictionaryAdditions
