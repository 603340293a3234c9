#include "QLXSharedModern/Keyframing/KeyframeValues.h"

#include "Platform/Foundation/Demangle.h"
#include "Platform/Foundation/VariantNumber.h"
#include "QLXSharedModern/Vector/PositionAndScale.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroGeometry.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <cstdlib>
#include <typeinfo>

namespace {

plat::CodingPtr objectOf(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<plat::CodingPtr>())
        return nullptr;
    return value.value<plat::CodingPtr>();
}

QString demangledName(const std::type_info &type) { return plat::demangledName(type); }

bool isMediaTime(const QVariant &value) { return value.metaType() == QMetaType::fromType<plat::MediaTime>(); }

bool isMediaTimeRange(const QVariant &value) { return value.metaType() == QMetaType::fromType<plat::MediaTimeRange>(); }

} // namespace

namespace KeyframeValues {

Kind kindOf(const QVariant &value)
{
    if (plat::variantIsNumber(value))
        return Kind::Number;
    if (isMediaTime(value))
        return Kind::MediaTime;
    if (isMediaTimeRange(value))
        return Kind::MediaTimeRange;
    if (vectorValue(value))
        return Kind::Vector;
    if (positionAndScaleValue(value))
        return Kind::PositionAndScale;
    return Kind::None;
}

std::shared_ptr<QLXVector3> vectorValue(const QVariant &value)
{
    return std::dynamic_pointer_cast<QLXVector3>(objectOf(value));
}

std::shared_ptr<PositionAndScale> positionAndScaleValue(const QVariant &value)
{
    return std::dynamic_pointer_cast<PositionAndScale>(objectOf(value));
}

QVariant fromVector(const std::shared_ptr<QLXVector3> &vector) { return plat::variantFromObject(vector); }

QVariant fromPositionAndScale(const std::shared_ptr<PositionAndScale> &value) { return plat::variantFromObject(value); }

bool isEqual(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    if (plat::variantIsNumber(a) || plat::variantIsNumber(b))
        return plat::variantIsNumber(a) && plat::variantIsNumber(b)
               && QVariant::compare(a, b) == QPartialOrdering::Equivalent;
    if (isMediaTime(a) || isMediaTime(b))
        return isMediaTime(a) && isMediaTime(b) && a.value<plat::MediaTime>() == b.value<plat::MediaTime>();
    if (isMediaTimeRange(a) || isMediaTimeRange(b))
        return isMediaTimeRange(a) && isMediaTimeRange(b)
               && a.value<plat::MediaTimeRange>() == b.value<plat::MediaTimeRange>();
    const plat::CodingPtr objectA = objectOf(a);
    const plat::CodingPtr objectB = objectOf(b);
    if (objectA || objectB) {
        if (objectA == objectB)
            return true;
        if (const auto vector = vectorValue(a))
            return vector->isEqual(vectorValue(b).get());
        if (const auto position = positionAndScaleValue(a))
            return position->isEqual(positionAndScaleValue(b).get());
        return false;
    }
    return a == b;
}

std::uint64_t hash(const QVariant &value)
{
    if (!value.isValid())
        return 0;
    if (plat::variantIsNumber(value))
        return zephro_detail::hashDouble(value.toDouble());
    if (isMediaTime(value))
        return value.value<plat::MediaTime>().hash();
    if (isMediaTimeRange(value))
        return value.value<plat::MediaTimeRange>().hash();
    if (const auto vector = vectorValue(value))
        return vector->hash();
    if (const auto position = positionAndScaleValue(value))
        return position->hash();
    if (const plat::CodingPtr object = objectOf(value))
        return std::hash<const void *>()(object.get());
    return qHash(plat::describe(value));
}

QString description(const QVariant &value)
{
    if (isMediaTime(value))
        return value.value<plat::MediaTime>().description();
    if (isMediaTimeRange(value))
        return value.value<plat::MediaTimeRange>().description();
    if (const auto vector = vectorValue(value))
        return vector->description();
    if (const auto position = positionAndScaleValue(value))
        return position->description();
    if (const plat::CodingPtr object = objectOf(value))
        return plat::format("<%@: %p>", className(value), object.get());
    return plat::describe(value);
}

QString className(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    if (const plat::CodingPtr object = objectOf(value)) {
        const QString registered = plat::ArchiveClassRegistry::shared().classNameForType(typeid(*object));
        return registered.isEmpty() ? demangledName(typeid(*object)) : registered;
    }
    return QString::fromLatin1(value.metaType().name());
}

QVariant copy(const QVariant &value)
{
    if (const auto vector = vectorValue(value))
        return fromVector(vector->copy());
    if (const auto position = positionAndScaleValue(value))
        return fromPositionAndScale(position->copy());
    return value;
}

} // namespace KeyframeValues
