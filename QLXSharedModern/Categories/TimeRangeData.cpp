#include "QLXSharedModern/Categories/TimeRangeData.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

namespace TimeRangeData {

QByteArray dataFromCMTimeRange(const plat::MediaTimeRange &range)
{
    return plat::KeyedArchiver::archivedDataWithRootValue(range.toDictionary());
}

plat::MediaTimeRange cmTimeRangeFromData(const QByteArray &data, plat::ErrorPtr *error)
{
    const QVariant root = plat::KeyedUnarchiver::unarchivedObjectOfClasses(
        {plat::ArchiveClassRegistry::kDictionaryClassName}, data, error);
    if (root.metaType() != QMetaType::fromType<QVariantMap>()) {
        if (!root.isNull())
            plat::fail(error, plat::Error::make(plat::kPlatformErrorDomain, plat::MediaTime::kBadMediaTimeError,
                                                QStringLiteral("The data holds no time range")));
        return plat::MediaTimeRange::invalid();
    }
    return plat::MediaTimeRange::fromDictionary(root.toMap(), error).value_or(plat::MediaTimeRange::invalid());
}

} // namespace TimeRangeData
