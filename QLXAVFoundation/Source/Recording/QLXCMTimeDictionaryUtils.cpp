#include "QLXAVFoundation/Source/Recording/QLXCMTimeDictionaryUtils.h"

#include "Platform/Media/MediaTime.h"

#include <QtCore/QMetaType>

const QString QLXCMTimeDictionaryUtils::kValueKey = QStringLiteral("value");
const QString QLXCMTimeDictionaryUtils::kIsTimeKey = QStringLiteral("isTime");

namespace {

// Values held by value in a box: numbers and geometry (but not strings,
// data, dates, lists or dictionaries).
bool timeDictionaryIsBoxedValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QLine:
    case QMetaType::QLineF: return true;
    default: return false;
    }
}

} // namespace

QVariantMap QLXCMTimeDictionaryUtils::convertCMTimesToDictionaryRep(const QVariantMap &dictionary)
{
    QVariantMap result;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        const QVariant &value = it.value();
        if (value.metaType() == QMetaType::fromType<plat::MediaTime>()) {
            result.insert(it.key(), QVariantMap {{kValueKey, value.value<plat::MediaTime>().toDictionary()},
                                                 {kIsTimeKey, QStringLiteral("YES")}});
        } else if (!timeDictionaryIsBoxedValue(value)) {
            result.insert(it.key(), value);
        }
    }
    return result;
}

QVariantMap QLXCMTimeDictionaryUtils::convertDictionaryRepToCMTimes(const QVariantMap &dictionary)
{
    QVariantMap result;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        const QVariant &value = it.value();
        if (value.metaType() != QMetaType::fromType<QVariantMap>()) {
            result.insert(it.key(), value);
            continue;
        }
        const QVariantMap entry = value.toMap();
        const QVariant mark = entry.value(kIsTimeKey);
        if (mark.metaType() != QMetaType::fromType<QString>() || mark.toString() != QStringLiteral("YES"))
            continue;
        // A time whose dictionary form cannot be read is left out too, rather
        // than turned into some other time.
        if (const std::optional<plat::MediaTime> time = plat::MediaTime::fromDictionary(entry.value(kValueKey).toMap()))
            result.insert(it.key(), QVariant::fromValue(*time));
    }
    return result;
}

QVariantMap QLXCMTimeDictionaryUtils::convertFromCMTimeBasedToDictionaryBased(const QVariantMap &dictionary)
{
    QVariantMap result;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
        result.insert(it.key(), convertCMTimesToDictionaryRep(it.value().toMap()));
    return result;
}

QVariantMap QLXCMTimeDictionaryUtils::convertFromDictionaryBasedToCMTimeBased(const QVariantMap &dictionary)
{
    QVariantMap result;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
        result.insert(it.key(), convertDictionaryRepToCMTimes(it.value().toMap()));
    return result;
}
