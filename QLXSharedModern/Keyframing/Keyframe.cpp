#include "QLXSharedModern/Keyframing/Keyframe.h"

#include "Platform/Foundation/VariantNumber.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/Vector/PositionAndScale.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiveError.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/MediaTimeCoding.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cmath>
#include <optional>
#include <typeinfo>

const QString Keyframe::kClassName = QStringLiteral("Keyframe");
const QString Keyframe::kTimeKey = QStringLiteral("self.cmTime");
const QString Keyframe::kValueKey = QStringLiteral("self.value");
const QString Keyframe::kJSONTimeKey = QStringLiteral("t");
const QString Keyframe::kJSONValueKey = QStringLiteral("v");

namespace {

[[maybe_unused]] const bool kKeyframeRegistered = plat::registerArchiveClassWhenLoaded<Keyframe>(Keyframe::kClassName);

// The JSON time: seconds cut toward zero to five decimals. The step count is
// a 64-bit integer, so times of any length stay exact to 10 µs; times too
// long even for that are written as they are, times that are not numbers as
// null.
QJsonValue jsonTime(double seconds)
{
    if (!std::isfinite(seconds))
        return QJsonValue(QJsonValue::Null);
    const double steps = std::trunc(seconds * Keyframe::kTimescale);
    constexpr double kLimit = 9.2e18; // below 2^63
    if (std::fabs(steps) >= kLimit)
        return QJsonValue(seconds);
    return QJsonValue(static_cast<double>(static_cast<std::int64_t>(steps)) / Keyframe::kTimescale);
}

// The double value of a JSON member as the reader takes it: numbers as they
// are, text read as a decimal number, booleans as 0 or 1, a missing or null
// member as 0. Arrays and objects have none.
std::optional<double> jsonDouble(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double: return value.toDouble();
    case QJsonValue::String: return QLXVector3::nonLocaleAwareDoubleFromString(value.toString());
    case QJsonValue::Bool: return value.toBool() ? 1.0 : 0.0;
    case QJsonValue::Null:
    case QJsonValue::Undefined: return 0.0;
    default: return std::nullopt;
    }
}

} // namespace

Keyframe::Keyframe() = default;

Keyframe::Keyframe(const QVariant &value, double seconds)
    : m_value(value)
    , m_time(plat::MediaTime::makeWithSeconds(seconds, kTimescale))
{}

Keyframe::~Keyframe() = default;

MutableKeyframePtr Keyframe::doubleKeyframe(double value, double seconds)
{
    return std::make_shared<Keyframe>(QVariant(value), seconds);
}

MutableKeyframePtr Keyframe::objectKeyframe(const QVariant &value, double seconds)
{
    return std::make_shared<Keyframe>(value, seconds);
}

MutableKeyframePtr Keyframe::objectFromQLXJSONRepresentation(const QJsonValue &json)
{
    if (!json.isObject())
        return nullptr;
    const QJsonObject object = json.toObject();
    const std::optional<double> value = jsonDouble(object.value(kJSONValueKey));
    const std::optional<double> seconds = jsonDouble(object.value(kJSONTimeKey));
    if (!value || !seconds || !std::isfinite(*seconds)) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Left out a keyframe with an unreadable time or value: %@",
               QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        return nullptr;
    }
    return doubleKeyframe(*value, *seconds);
}

QJsonValue Keyframe::qlxJSONRepresentation() const
{
    QJsonObject object;
    object.insert(kJSONTimeKey, jsonTime(timeInSeconds()));
    object.insert(kJSONValueKey, KeyframeValues::description(value()));
    return object;
}

MutableKeyframePtr Keyframe::copy() const
{
    auto copy = std::make_shared<Keyframe>();
    std::lock_guard lock(m_mutex);
    copy->m_value = KeyframeValues::copy(m_value);
    copy->m_time = m_time;
    return copy;
}

void Keyframe::copyValuesFrom(const Keyframe &other)
{
    if (&other == this)
        return;
    const QVariant value = other.value();
    const plat::MediaTime time = other.cmTime();
    setValue(value);
    setCmTime(time);
}

QVariant Keyframe::value() const
{
    std::lock_guard lock(m_mutex);
    return m_value;
}

void Keyframe::setValue(const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    m_value = value;
}

plat::MediaTime Keyframe::cmTime() const
{
    std::lock_guard lock(m_mutex);
    return m_time;
}

void Keyframe::setCmTime(const plat::MediaTime &time)
{
    std::lock_guard lock(m_mutex);
    m_time = time;
}

double Keyframe::timeInSeconds() const { return cmTime().seconds(); }

QVariant Keyframe::numberValue() const
{
    const QVariant current = value();
    return plat::variantIsNumber(current) ? current : QVariant();
}

void Keyframe::setNumberValue(const QVariant &number) { setValue(number); }

double Keyframe::doubleValue() const
{
    const QVariant number = numberValue();
    return number.isValid() ? number.toDouble() : 0.0;
}

void Keyframe::setDoubleValue(double value) { setValue(QVariant(value)); }

bool Keyframe::isEqual(const Keyframe *other) const
{
    if (other == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToKeyframe(other);
}

bool Keyframe::isEqualToKeyframe(const Keyframe *other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    const plat::MediaTime mine = cmTime();
    const plat::MediaTime theirs = other->cmTime();
    if (mine.value() != theirs.value() || mine.timescale() != theirs.timescale() || mine.flags() != theirs.flags()
        || mine.epoch() != theirs.epoch())
        return false;
    return KeyframeValues::isEqual(value(), other->value());
}

std::uint64_t Keyframe::hash() const
{
    const plat::MediaTime time = cmTime();
    std::uint64_t h = std::uint64_t(time.value());
    h = h * 31u + std::uint64_t(std::int64_t(time.timescale()));
    h = h * 31u + std::uint64_t(time.flags());
    h = h * 31u + std::uint64_t(time.epoch());
    return h * 31u + KeyframeValues::hash(value());
}

QString Keyframe::description() const
{
    return QStringLiteral("<") + plat::format("t:%2.6fs,v=%@", timeInSeconds(), KeyframeValues::description(value()))
           + QStringLiteral(">");
}

void Keyframe::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    plat::encodeMediaTime(coder, cmTime(), kTimeKey);
    coder.encodeVariant(value(), kValueKey);
}

bool Keyframe::initWithCoder(plat::KeyedUnarchiver &coder)
{
    const plat::MediaTime time = plat::decodeMediaTime(coder, kTimeKey);
    const QVariant value = coder.decodeObjectOfClasses(kValueKey,
                                                       {QLXVector3::kClassName, PositionAndScale::kClassName});
    if (coder.error())
        return false;
    // Only values an interpolator takes: anything else would first fail when
    // the keyframe is drawn, far from the archive that held it.
    if (KeyframeValues::kindOf(value) == KeyframeValues::Kind::None) {
        const QString reason = value.isValid() ? plat::format("A keyframe holds %@, which cannot be animated",
                                                              KeyframeValues::className(value))
                                               : QStringLiteral("A keyframe holds no value");
        coder.failWithError(plat::makeKeyedArchiveError(plat::KeyedArchiveError::WrongValueType, reason));
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_time = time;
        m_value = value;
    }
    return true;
}
