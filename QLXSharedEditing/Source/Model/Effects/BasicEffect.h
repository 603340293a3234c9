#pragma once
// An effect animates one property of a segment over its duration: the
// opacity of every segment, the volume of audio-visual segments, the camera
// framing of pan/zoom segments. It is a keyframe container with a name (its
// key in the segment), a type, a default value and a ramp; the keyframes are
// generated from the ramp over the segment's (snapped) target range.
//
// Archived under "BasicEffect" (a PanZoomEffect under its own name) with the
// container's keys, then "_name", "_ramp", "self.type" and "_defaultValue".
// Decoding sets no owner; the segment sets itself when it hands the effect out.
//
// Threads: the keyframe list is immutable and replaced whole by every change
// (KeyframeContainerImpl.h), so the scene and encoder threads may read
// values while the editing thread changes or regenerates it; name, type, default value,
// ramp and owner are guarded by the effect's own mutex. The ramp itself is
// changed on the editing thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include "Platform/Foundation/Observable.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <mutex>

class BasicSegment;
class SimpleEffectRamp;
class PositionScaleRamp;

// Effect names (the dictionary keys inside a segment) and types.
QLXSHAREDEDITING_EXPORT extern const QString kEffectNameOpacity; // "kEffectNameOpacity"
QLXSHAREDEDITING_EXPORT extern const QString kEffectTypeOpacity; // "opacity"
QLXSHAREDEDITING_EXPORT extern const QString kEffectNameVolume; // "kEffectNameVolume"
QLXSHAREDEDITING_EXPORT extern const QString kEffectTypeVolume; // "volumeEffect"
QLXSHAREDEDITING_EXPORT extern const QString kEffectNamePanZoom; // "kEffectNamePanZoom"
QLXSHAREDEDITING_EXPORT extern const QString kEffectTypePanZoom; // "panZoom"

class QLXSHAREDEDITING_EXPORT BasicEffect : public KeyframeContainerImpl, public plat::Observable
{
public:
    static const QString kClassName; // "BasicEffect"
    static const QString kCantConvertException; // "CantConvert"
    static const QString kCantTakeValuesException; // "CantTakeValues"

    // An effect named "Unknown", linear motion, no ramp (for decoding).
    BasicEffect();
    ~BasicEffect() override;

    // A new effect of class T: ease-in-out motion, the default value added as
    // the first keyframe, an identity ramp at the default value.
    template <class T = BasicEffect>
    static std::shared_ptr<T> effectWithName(const QString &name, const QString &type,
                                             const std::weak_ptr<BasicSegment> &owner, const KeyframePtr &defaultValue)
    {
        auto effect = std::make_shared<T>();
        effect->initWithEffectName(name, type, owner, defaultValue);
        return effect;
    }
    void initWithEffectName(const QString &name, const QString &type, const std::weak_ptr<BasicSegment> &owner,
                            const KeyframePtr &defaultValue);
    // Adds the default value as a keyframe (kinds add more).
    virtual void setDefaultValues();

    QString name() const;
    void setName(const QString &name);
    QString type() const;
    void setType(const QString &type);
    KeyframePtr defaultValue() const;
    void setDefaultValue(const KeyframePtr &value);
    std::shared_ptr<SimpleEffectRamp> ramp() const;
    void setRamp(const std::shared_ptr<SimpleEffectRamp> &ramp);
    std::shared_ptr<BasicSegment> owner() const;
    // Whether owner() is that segment (without taking a reference to it).
    bool isOwnedBy(const BasicSegment *segment) const;
    // Also makes the segment the ramp's owner.
    void setOwner(const std::weak_ptr<BasicSegment> &owner);
    void reassignToNewOwner(const std::weak_ptr<BasicSegment> &owner) { setOwner(owner); }

    // Name, type, default value, the ramp's values and the keyframes of
    // another effect of this class (or a kind of it); throws "CantTakeValues"
    // otherwise. Announces the keys of keysChangesByTakingValues() once.
    virtual void takeValuesFrom(const BasicEffect &other);
    virtual QStringList keysChangesByTakingValues() const;

    // Regenerates the keyframes from the ramp over the segment's snapped
    // target range, replacing the list in one step. Answers false when the
    // keyframes were already made from the same ramp state, range and maximum
    // (and nobody replaced them since): they are kept.
    bool createKeyframesFromRampOverTime(const BasicSegment &segment, const QVariant &max);
    // Fills the animation property with the keyframes in real project time;
    // a disabled ramp gives one keyframe of 1.0 at 0. Throws "CantConvert"
    // without an owner or a valid owner start.
    void replaceKeyframesOnAnimationProperty(KeyframeContainer &property) const;
    static KeyframePtr defaultValueWhenDisabled();

    // With keyframes the interpolated value; without, the default value's number.
    QVariant getValueForTime(double seconds) override;

    using ControlPointVisitor = std::function<bool(const KeyframePtr &left, const KeyframePtr &right)>;
    void iterateControlPoints(const ControlPointVisitor &visitor) const;
    std::vector<KeyframePtr> controlPointsInRange(const plat::MediaTimeRange &range) const;
    KeyframePtr keyframeImmediatelyLeftOf(const plat::MediaTime &time) const;
    KeyframePtr keyframeImmediatelyRightOf(const plat::MediaTime &time) const;

    // Gives right re-timed copies (from t) of the keyframes at or after t and
    // keeps those before it, both meeting at the value at t; both padded to
    // four keyframes. Each effect gets one new list; lists shared with copies
    // (undo snapshots among them) stay as they are. Answers that value.
    QVariant splitAtTime(const plat::MediaTime &time, BasicEffect &right);
    void padEffectToFourKeyframes();

    QString effectTypeDescription() const;
    QString describeEffectKeyframes() const;
    QString description() const override;

    // Whether this effect's class is expected's class or a kind of it.
    bool segmentKindMatches(const BasicEffect &expected) const;

    std::shared_ptr<BasicEffect> copyEffect() const;
    // Same class (or a kind of it), equal names and equal sorted keyframes.
    bool isEqualToEffect(const BasicEffect *other) const;
    std::uint64_t effectHash() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

protected:
    std::shared_ptr<KeyframeContainerImpl> makeEmptyContainer() const override;
    const plat::PropertyTable *propertyTable() const override;
    // Announces "keyframes" around every edit of the keyframes (not around
    // keyframes made again from the ramp: the ramp and the range announce).
    void changingKeyframes(const std::function<void()> &change) override;
    double ownerDurationSeconds() const;
    // Sorted keyframes padded as padEffectToFourKeyframes() pads them.
    std::vector<KeyframePtr> paddedToFour(std::vector<KeyframePtr> sorted) const;

private:
    // What the keyframes were last made from; a read with the same ramp
    // state, range and maximum keeps them (the result would be equal).
    struct GeneratedFrom
    {
        // Weak: a later ramp can never be taken for a freed one at its address.
        std::weak_ptr<SimpleEffectRamp> ramp;
        quint64 rampChange = 0;
        plat::MediaTimeRange range;
        QVariant max;
        ListPtr list; // the list stored, while nothing replaced it
    };
    GeneratedFrom m_generatedFrom; // guarded by m_fieldsMutex

    mutable std::mutex m_fieldsMutex;
    QString m_name = QStringLiteral("Unknown");
    KeyframePtr m_defaultValue;
    std::shared_ptr<SimpleEffectRamp> m_ramp;
    std::weak_ptr<BasicSegment> m_owner;
    const BasicSegment *m_ownerAddress = nullptr; // m_owner's object while it lives
    QString m_type;
};

// The pan/zoom segment's effect: its ramp holds framings.
class QLXSHAREDEDITING_EXPORT PanZoomEffect : public BasicEffect
{
public:
    static const QString kClassName; // "PanZoomEffect"

    static std::shared_ptr<PanZoomEffect> effectWithName(const QString &name, const std::weak_ptr<BasicSegment> &owner);

    // The base's, then a ramp zooming to scale 2 at (0.1, 0.1) over the first
    // second and back over the last.
    void setDefaultValues() override;
    std::shared_ptr<PositionScaleRamp> positionAndScaleRamp() const;
    plat::MediaTime inDuration() const;
    void setInDuration(const plat::MediaTime &duration);
    plat::MediaTime outDuration() const;
    void setOutDuration(const plat::MediaTime &duration);

    void takeValuesFrom(const BasicEffect &other) override;
    QStringList keysChangesByTakingValues() const override;
    QString description() const override;

protected:
    std::shared_ptr<KeyframeContainerImpl> makeEmptyContainer() const override;
};
