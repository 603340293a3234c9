// Archiving of the segment base.
#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

namespace {
const QString kUIDKey = QStringLiteral("kSegmentUIDKey");
const QString kNameKey = QStringLiteral("kSegmentNameKey");
const QString kPropertiesKey = QStringLiteral("kPropertiesKey");

[[maybe_unused]] const bool kRegistered = plat::registerArchiveClassWhenLoaded<BasicSegment>(
    QStringLiteral("BasicSegment"));
} // namespace

void BasicSegment::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeString(uid(), kUIDKey);
    coder.encodeString(name(), kNameKey);
    coder.encodeVariantMap(copyOfProperties(), kPropertiesKey);
}

bool BasicSegment::initWithCoder(plat::KeyedUnarchiver &coder)
{
    commonInit();
    const QString archivedUid = coder.decodeString(kUIDKey);
    if (!archivedUid.isEmpty())
        setUid(archivedUid);
    setName(coder.decodeString(kNameKey));
    const QVariantMap bag = coder.decodeVariantMap(kPropertiesKey);
    {
        std::lock_guard lock(m_bagLock);
        for (auto it = bag.cbegin(); it != bag.cend(); ++it)
            m_properties.insert(it.key(), it.value());
    }
    return true;
}
