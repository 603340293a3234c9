#pragma once
// The key-press label of the live recording scene (the "keys" segment): a
// key-press caption whose scene item fades it out by itself, `fadeDuration`
// seconds long (1.5 by default), kept in the segment's property bag under
// "fadeDuration". Its largest uniform scale is 2.
//
// Archived as "KelvaneRealtimeKeypressSegment" (the key-press caption's keys).
//
// Threads: as the segment base.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedEditing/Source/Model/KeypressSegment.h"

VORTIQKELVANEAPP_EXPORT extern const QString kKelvaneKeypressFadeDuration; // "fadeDuration"

class VORTIQKELVANEAPP_EXPORT KelvaneRealtimeKeypressSegment : public GenericKeypressSegment
{
public:
    static const QString kClassName; // "KelvaneRealtimeKeypressSegment"
    static constexpr double kDefaultFadeDuration = 1.5;

    KelvaneRealtimeKeypressSegment();
    ~KelvaneRealtimeKeypressSegment() override;

    double fadeDuration() const;
    void setFadeDuration(double seconds);

    QVariantMap projectIndependentDefaults() override;
    static int uniformScaleMultiplier() { return 2; }

    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;

protected:
    void applyDefaultValue(const QString &key, const QVariant &value) override;
};
