#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"

#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"

const QString PanZoomSegment::kClassName = QStringLiteral("PanZoomSegment");
const QString PanZoomSegment::kPanZoomEffectKey = QStringLiteral("panZoomEffect");

namespace pan_zoom_segment_detail {

[[maybe_unused]] const bool kPanZoomSegmentRegistered =
    plat::ArchiveClassRegistry::shared().registerClass<PanZoomSegment>(QStringLiteral("PanZoomSegment"),
                                                                       QStringLiteral("BasicSegment"));

} // namespace pan_zoom_segment_detail

std::shared_ptr<PanZoomEffect> PanZoomSegment::panZoomEffect()
{
    auto effect = std::dynamic_pointer_cast<PanZoomEffect>(
        getOrCreateEffectNamed<PanZoomEffect>(kEffectNamePanZoom, kEffectTypePanZoom, nullptr));
    if (!effect)
        plat::Exception::raise(QStringLiteral("CantAddEffect"), "The effect %@ of %@ is no pan/zoom effect",
                               kEffectNamePanZoom, description());
    return effect;
}

void PanZoomSegment::setPanZoomEffect(const std::shared_ptr<PanZoomEffect> &effect)
{
    if (effect)
        replaceEffect(kEffectNamePanZoom, effect);
}

QVariantMap PanZoomSegment::projectIndependentDefaults()
{
    QVariantMap defaults = BasicSegment::projectIndependentDefaults();
    defaults.insert(kPanZoomEffectKey,
                    plat::variantFromObject(PanZoomEffect::effectWithName(kEffectNamePanZoom, weak_from_this())));
    return defaults;
}

void PanZoomSegment::applyDefaultValue(const QString &key, const QVariant &value)
{
    if (key == kPanZoomEffectKey)
        setPanZoomEffect(plat::objectFromVariant<PanZoomEffect>(value));
    else
        BasicSegment::applyDefaultValue(key, value);
}

QStringList PanZoomSegment::effectPropertyNames() const
{
    return BasicSegment::effectPropertyNames() << kPanZoomEffectKey;
}

QVariant PanZoomSegment::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kPanZoomEffectKey)
        return plat::variantFromObject(effectHavingName(kEffectNamePanZoom));
    return BasicSegment::valueForKey(key, error);
}

bool PanZoomSegment::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    if (key == kPanZoomEffectKey) {
        setPanZoomEffect(plat::objectFromVariant<PanZoomEffect>(value));
        return true;
    }
    return BasicSegment::setValueForKey(value, key, error);
}
