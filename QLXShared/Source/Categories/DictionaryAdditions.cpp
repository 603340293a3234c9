#include "QLXShared/Source/Categories/DictionaryAdditions.h"

#include "Platform/Foundation/TextNumbers.h"
#include "Platform/Foundation/VariantNumber.h"

#include <QtCore/QMetaType>
#include <QtCore/QVariant>

#include <cmath>
#include <limits>
#include <optional>

namespace DictionaryAdditions {

namespace {

bool isText(const QVariant &value) { return value.metaType() == QMetaType::fromType<QString>(); }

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

} // namespace

qint64 integerValueForKey(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (plat::variantIsNumber(value))
        return qint64(int32ValueOfNumber(value));
    if (isText(value))
        return plat::leadingInteger(value.toString());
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
        return plat::leadingTextReadsAsTrue(value.toString());
    return false;
}

} // namespace DictionaryAdditions
