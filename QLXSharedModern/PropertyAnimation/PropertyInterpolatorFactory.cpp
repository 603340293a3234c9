#include "QLXSharedModern/PropertyAnimation/PropertyInterpolatorFactory.h"

#include "Platform/Foundation/VariantNumber.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/PropertyAnimation/PositionAndScaleInterpolator.h"
#include "QLXSharedModern/PropertyAnimation/PropertyCMTimeRangeInterpolator.h"
#include "QLXSharedModern/PropertyAnimation/PropertyQLXVector3Interpolator.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

const QString PropertyInterpolatorFactory::kDunnoHowException = QStringLiteral("DunnoHow");

QByteArray PropertyInterpolatorFactory::typeEncodingOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<plat::MediaTime>())
        return PropertyInvocation::kMediaTimeTypeEncoding;
    if (value.metaType() == QMetaType::fromType<plat::MediaTimeRange>())
        return PropertyInvocation::kMediaTimeRangeTypeEncoding;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar: return QByteArrayLiteral("c");
    case QMetaType::UChar: return QByteArrayLiteral("C");
    case QMetaType::Short: return QByteArrayLiteral("s");
    case QMetaType::UShort: return QByteArrayLiteral("S");
    case QMetaType::Int: return QByteArrayLiteral("i");
    case QMetaType::UInt: return QByteArrayLiteral("I");
    case QMetaType::Long:
    case QMetaType::LongLong: return QByteArrayLiteral("q");
    case QMetaType::ULong:
    case QMetaType::ULongLong: return QByteArrayLiteral("Q");
    case QMetaType::Float: return QByteArrayLiteral("f");
    case QMetaType::Double: return QByteArrayLiteral("d");
    default: return {};
    }
}

bool PropertyInterpolatorFactory::valueObject(const QVariant &value, const QByteArray &typeEncoding)
{
    const QByteArray encoding = typeEncodingOf(value);
    return !encoding.isEmpty() && encoding == typeEncoding;
}

std::shared_ptr<PropertyInterpolator> PropertyInterpolatorFactory::interpolatorFor(const QVariant &value)
{
    if (plat::variantIsNumber(value))
        return std::make_shared<PropertyInterpolator>();
    if (KeyframeValues::vectorValue(value))
        return std::make_shared<PropertyQLXVector3Interpolator>();
    if (KeyframeValues::positionAndScaleValue(value))
        return std::make_shared<PositionAndScaleInterpolator>();
    if (valueObject(value, PropertyInvocation::kMediaTimeTypeEncoding))
        return std::make_shared<PropertyCMTimeInterpolator>();
    if (valueObject(value, PropertyInvocation::kMediaTimeRangeTypeEncoding))
        return std::make_shared<PropertyCMTimeRangeInterpolator>();
    plat::Exception::raise(kDunnoHowException, "Dont know how to interpolate values of type %@",
                           KeyframeValues::className(value));
}
