#pragma once
// The segment that carries a project's pan-and-zoom camera animation. It
// always lives on the special track 12500 and is extended with freeze frames.
// Its framing is the pan/zoom effect ("kEffectNamePanZoom" among its
// effects, a PanZoomEffect whose ramp zooms in and out); a new segment gets
// one with the effect's default values, and the effect is archived, copied
// and split with the segment's other effects.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

class PanZoomEffect;

class QLXSHAREDEDITING_EXPORT PanZoomSegment : public BasicSegment
{
public:
    static const QString kClassName; // "PanZoomSegment"
    static const QString kPanZoomEffectKey; // "panZoomEffect"

    // Track 12500, whatever the bag holds.
    int zOrder() const override { return kSpecialSegmentIDStart; }
    bool isSpecial() const override { return true; }
    bool isExtendedInFreezeFrame() const override { return true; }

    // The segment's pan/zoom effect, made on first use. Throws
    // "CantAddEffect" when an effect of another class holds the name.
    std::shared_ptr<PanZoomEffect> panZoomEffect();
    // The segment's effect takes the given one's values (a first one is stored).
    void setPanZoomEffect(const std::shared_ptr<PanZoomEffect> &effect);

    QVariantMap projectIndependentDefaults() override;
    QStringList effectPropertyNames() const override;
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;

protected:
    void applyDefaultValue(const QString &key, const QVariant &value) override;
};
