#include "QLXSharedModern/MetadataRecorder/MetadataRecorderAbstractEvent.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

const QString MetadataRecorderAbstractEvent::kClassName = QStringLiteral("MetadataRecorderAbstractEvent");
const QString MetadataRecorderAbstractEvent::kTimestampKey = QStringLiteral("self.timestamp");

namespace {
[[maybe_unused]] const bool kMetadataRecorderAbstractEventRegistered =
    plat::registerArchiveClassWhenLoaded<MetadataRecorderAbstractEvent>(MetadataRecorderAbstractEvent::kClassName);
} // namespace

MetadataRecorderAbstractEvent::~MetadataRecorderAbstractEvent() = default;

std::shared_ptr<MetadataRecorderAbstractEvent> MetadataRecorderAbstractEvent::copyEvent() const
{
    return std::shared_ptr<MetadataRecorderAbstractEvent>(new MetadataRecorderAbstractEvent(*this));
}

QString MetadataRecorderAbstractEvent::description() const
{
    return plat::format("<%@: self.timestamp=%f>", kClassName, m_timestamp);
}

void MetadataRecorderAbstractEvent::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeDouble(m_timestamp, kTimestampKey);
}

bool MetadataRecorderAbstractEvent::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_timestamp = coder.decodeDouble(kTimestampKey);
    return true;
}
