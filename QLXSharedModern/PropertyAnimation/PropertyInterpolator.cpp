#include "QLXSharedModern/PropertyAnimation/PropertyInterpolator.h"

#include "Platform/Foundation/VariantNumber.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/PropertyAnimation/PropertyInterpolatorFactory.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

const QString PropertyInterpolator::kCantSupportException = QStringLiteral("CantSupport");
const QString PropertyInterpolator::kBadTypeException = QStringLiteral("BadType");
const QString PropertyInterpolator::kBadValueTypeException = QStringLiteral("BadValueType");

namespace {

// A number as the integer type T: floating values truncated toward zero and
// saturated (NaN gives 0), integer values converted as the number's own
// integer conversion does.
template <class T> T integerOf(const QVariant &number)
{
    const QMetaType type = number.metaType();
    if (type == QMetaType::fromType<double>() || type == QMetaType::fromType<float>()) {
        const double value = number.toDouble();
        if (std::isnan(value))
            return T(0);
        if (value <= double(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (value >= double(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return static_cast<T>(value);
    }
    if constexpr (std::is_signed_v<T>)
        return static_cast<T>(number.toLongLong());
    else
        return static_cast<T>(number.toULongLong());
}

template <class T> QVariant variantOf(const QVariant &number) { return QVariant::fromValue(integerOf<T>(number)); }

} // namespace

PropertyInterpolator::PropertyInterpolator() = default;

PropertyInterpolator::~PropertyInterpolator() = default;

std::shared_ptr<PropertyInterpolator> PropertyInterpolator::copy() const
{
    return std::make_shared<PropertyInterpolator>();
}

float PropertyInterpolator::limitedFraction(float percentage)
{
    if (std::isnan(percentage))
        return 1.0f;
    return std::clamp(percentage, 0.0f, 1.0f);
}

void PropertyInterpolator::validateObject(const QVariant &value, const KeyframeValueClass &expected) const
{
    if (!expected.matches(value))
        plat::Exception::raise(kCantSupportException,
                               "Don't know how to handle types of %@. Expected objects to be of type %@",
                               KeyframeValues::className(value), expected.name());
}

void PropertyInterpolator::validateNSValueObject(const QVariant &value, const QByteArray &typeEncoding) const
{
    if (!PropertyInterpolatorFactory::valueObject(value, typeEncoding))
        plat::Exception::raise(kBadTypeException, "Cant interpolate %@ (type %s). It's not of type CMTime.",
                               KeyframeValues::className(value), PropertyInterpolatorFactory::typeEncodingOf(value));
}

void PropertyInterpolator::validateReturnType(const PropertyInvocation &invocation, const QByteArray &expecting) const
{
    if (invocation.methodReturnType() != expecting)
        plat::Exception::raise(kBadTypeException,
                               "Can't process invocation %s - return type %s. Expected a return type of %s.",
                               invocation.selectorName(), invocation.methodReturnType(), expecting);
}

QVariant PropertyInterpolator::interpolateBetween(const QVariant &first, const QVariant &second, float percentage) const
{
    validateObject(first, KeyframeValueClass::number());
    validateObject(second, KeyframeValueClass::number());
    const double a = first.toDouble();
    const double b = second.toDouble();
    return QVariant(a + (b - a) * static_cast<double>(limitedFraction(percentage)));
}

void PropertyInterpolator::setReturnValueOf(PropertyInvocation &invocation, const QVariant &currentValue) const
{
    if (!plat::variantIsNumber(currentValue))
        plat::Exception::raise(kBadValueTypeException,
                               "Trying to get return value of type %@. Only support NSNumber types",
                               KeyframeValues::className(currentValue));
    const QByteArray &type = invocation.methodReturnType();
    const char kind = type.isEmpty() ? 'v' : type.front();
    switch (kind) {
    case 'B': invocation.setReturnValue(QVariant(currentValue.toDouble() != 0.0)); return;
    case 'c': invocation.setReturnValue(variantOf<signed char>(currentValue)); return;
    case 'C': invocation.setReturnValue(variantOf<unsigned char>(currentValue)); return;
    case 's': invocation.setReturnValue(variantOf<short>(currentValue)); return;
    case 'S': invocation.setReturnValue(variantOf<unsigned short>(currentValue)); return;
    case 'i': invocation.setReturnValue(variantOf<int>(currentValue)); return;
    case 'I': invocation.setReturnValue(variantOf<unsigned int>(currentValue)); return;
    case 'l': invocation.setReturnValue(variantOf<long>(currentValue)); return;
    case 'L': invocation.setReturnValue(variantOf<unsigned long>(currentValue)); return;
    case 'q': invocation.setReturnValue(variantOf<long long>(currentValue)); return;
    case 'Q': invocation.setReturnValue(variantOf<unsigned long long>(currentValue)); return;
    case 'f': invocation.setReturnValue(QVariant(currentValue.toFloat())); return;
    case 'd': invocation.setReturnValue(QVariant(currentValue.toDouble())); return;
    case '@': invocation.setReturnValue(currentValue); return;
    default:
        plat::Exception::raise(kBadTypeException, "Can't process object %@ - type %c. Don't know how",
                               KeyframeValues::description(currentValue), kind);
    }
}

bool PropertyInterpolator::canInterpolateValue(const QVariant &value) const { return plat::variantIsNumber(value); }
