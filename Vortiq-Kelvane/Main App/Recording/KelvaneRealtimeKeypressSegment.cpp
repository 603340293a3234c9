#include "Recording/KelvaneRealtimeKeypressSegment.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/ChangeScope.h"

const QString kKelvaneKeypressFadeDuration = QStringLiteral("fadeDuration");
const QString KelvaneRealtimeKeypressSegment::kClassName = QStringLiteral("KelvaneRealtimeKeypressSegment");

namespace {
[[maybe_unused]] const bool kRealtimeKeypressRegistered =
    plat::registerArchiveClassWhenLoaded<KelvaneRealtimeKeypressSegment>(
        QStringLiteral("KelvaneRealtimeKeypressSegment"), QStringLiteral("GenericKeypressSegment"));
} // namespace

KelvaneRealtimeKeypressSegment::KelvaneRealtimeKeypressSegment() = default;
KelvaneRealtimeKeypressSegment::~KelvaneRealtimeKeypressSegment() = default;

double KelvaneRealtimeKeypressSegment::fadeDuration() const { return getDoubleProperty(kKelvaneKeypressFadeDuration); }

void KelvaneRealtimeKeypressSegment::setFadeDuration(double seconds)
{
    const plat::ChangeScope change(*this, kKelvaneKeypressFadeDuration);
    setProperty(kKelvaneKeypressFadeDuration, seconds);
}

QVariantMap KelvaneRealtimeKeypressSegment::projectIndependentDefaults()
{
    QVariantMap values = GenericKeypressSegment::projectIndependentDefaults();
    values.insert(kKelvaneKeypressFadeDuration, kDefaultFadeDuration);
    return values;
}

void KelvaneRealtimeKeypressSegment::applyDefaultValue(const QString &key, const QVariant &value)
{
    if (key == kKelvaneKeypressFadeDuration)
        setFadeDuration(value.toDouble());
    else
        GenericKeypressSegment::applyDefaultValue(key, value);
}

QVariant KelvaneRealtimeKeypressSegment::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kKelvaneKeypressFadeDuration)
        return fadeDuration();
    return GenericKeypressSegment::valueForKey(key, error);
}

bool KelvaneRealtimeKeypressSegment::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    if (key == kKelvaneKeypressFadeDuration) {
        setFadeDuration(value.toDouble());
        return true;
    }
    return GenericKeypressSegment::setValueForKey(value, key, error);
}
