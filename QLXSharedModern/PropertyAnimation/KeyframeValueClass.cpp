#include "QLXSharedModern/PropertyAnimation/KeyframeValueClass.h"

#include "Platform/Foundation/VariantNumber.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

KeyframeValueClass::KeyframeValueClass() = default;

KeyframeValueClass::KeyframeValueClass(QString name, std::function<bool(const QVariant &)> test)
    : m_name(std::move(name))
    , m_test(std::move(test))
{}

KeyframeValueClass KeyframeValueClass::number()
{
    return KeyframeValueClass(QStringLiteral("number"),
                              [](const QVariant &value) { return plat::variantIsNumber(value); });
}

KeyframeValueClass KeyframeValueClass::plainValue()
{
    return KeyframeValueClass(QStringLiteral("value"), [](const QVariant &value) {
        return value.isValid() && value.metaType() != QMetaType::fromType<plat::CodingPtr>();
    });
}

KeyframeValueClass KeyframeValueClass::mediaTime()
{
    return KeyframeValueClass(QStringLiteral("MediaTime"), [](const QVariant &value) {
        return value.metaType() == QMetaType::fromType<plat::MediaTime>();
    });
}

KeyframeValueClass KeyframeValueClass::mediaTimeRange()
{
    return KeyframeValueClass(QStringLiteral("MediaTimeRange"), [](const QVariant &value) {
        return value.metaType() == QMetaType::fromType<plat::MediaTimeRange>();
    });
}
