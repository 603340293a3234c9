#pragma once
// The fade shape of an effect: an in part at the segment's start going from
// one value to another over a duration, a flat middle, and an out part ending
// at the segment's end. The effect's keyframes are made from it over the
// segment's current range, so the ramp is what the inspector edits, what is
// archived and what a split divides. Values are numbers, or framings
// (PositionAndScale) in a PositionScaleRamp.
//
// Every change of a value, a duration or the enabled flag is reported to the
// owning segment (effectsPropertiesChanged) unless a bulk change is open;
// closing the outermost bulk change reports one change for all of them.
//
// Archived under "SimpleEffectRamp" (a PositionScaleRamp under its own name)
// with "self.inDuration", "self.inStartValue", "self.inEndValue",
// "self.outDuration", "self.outStartValue", "self.outEndValue",
// "self.symmetric" and "self.enabled" (absent: enabled). Values decode as
// numbers or PositionAndScale only.
//
// Threads: no lock of its own; used on the editing thread. Keyframes made
// from it are handed to the container whole (KeyframeContainerImpl::
// setKeyframes), so a reader on another thread sees the old or the new
// keyframes, never a half-built list.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Keyframing/Keyframe.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class BasicSegment;
class KeyframeContainerImpl;
class PositionAndScale;

class QLXSHAREDEDITING_EXPORT SimpleEffectRamp : public plat::Coding
{
public:
    static const QString kClassName; // "SimpleEffectRamp"
    static const QString kBadCallException; // "BadCall"
    static const QString kCantHandleMaxValueException; // "CantHandleMaxValue"

    SimpleEffectRamp();
    ~SimpleEffectRamp() override;

    // A ramp rising from start to end over the first second and falling back
    // over the last one; symmetric and enabled; the values are copies.
    template <class T = SimpleEffectRamp>
    static std::shared_ptr<T> identityWithDefaultStartValue(const QVariant &start, const QVariant &end,
                                                            const std::weak_ptr<BasicSegment> &owner)
    {
        auto ramp = std::make_shared<T>();
        ramp->initIdentity(start, end, owner);
        return ramp;
    }

    // --- Values -------------------------------------------------------------
    double inDuration() const { return m_inDuration; }
    void setInDuration(double seconds);
    double outDuration() const { return m_outDuration; }
    void setOutDuration(double seconds);
    QVariant inStartValue() const { return m_inStartValue; }
    void setInStartValue(const QVariant &value);
    QVariant inEndValue() const { return m_inEndValue; }
    void setInEndValue(const QVariant &value);
    QVariant outStartValue() const { return m_outStartValue; }
    void setOutStartValue(const QVariant &value);
    QVariant outEndValue() const { return m_outEndValue; }
    void setOutEndValue(const QVariant &value);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool symmetric() const { return m_symmetric; }
    void setSymmetric(bool symmetric) { m_symmetric = symmetric; }
    // The owner is guarded by its own mutex: every read of an effect by name
    // sets it again, also from the scene and encoder threads.
    std::shared_ptr<BasicSegment> owner() const;
    void setOwner(const std::weak_ptr<BasicSegment> &owner);

    // The values as doubles (0 when a value is not a number).
    double inStartDoubleValue() const;
    double inEndDoubleValue() const;
    double outStartDoubleValue() const;
    double outEndDoubleValue() const;

    // Sets the six values in this order, each through its setter.
    void setRamp(double inDuration, const QVariant &inStart, const QVariant &inEnd, double outDuration,
                 const QVariant &outStart, const QVariant &outEnd);
    // In start for 0, in end for 1, out start for 2, out end otherwise.
    QVariant getRampObjectValueForIndex(int index) const;

    // Counts every stored change of a value, a duration or the enabled flag,
    // so effects can tell whether keyframes made from the ramp are current.
    quint64 changeCount() const { return m_changeCount.load(std::memory_order_acquire); }

    // --- Change reporting ------------------------------------------------------
    void sendEffectRampChangedNotification();
    void bulkChangeBegin();
    void bulkChangeEnd();
    // The four values, both durations and the owner (not symmetric or
    // enabled), inside one bulk change.
    void takeValuesFrom(const SimpleEffectRamp &other);

    // --- Keyframes ----------------------------------------------------------------
    // Fits wanted in and out durations into a duration (see the .cpp); throws
    // "BadCall" without both out pointers.
    static void clampWantedIn(double wantedIn, double wantedOut, const plat::MediaTime &duration, double *inOut,
                              double *outOut);
    // The keyframes of the ramp over the range (times from the range's start).
    // Throws "CantHandleMaxValue" when max is not a number.
    virtual std::vector<KeyframePtr> keyframesOverTimeRange(const plat::MediaTimeRange &range,
                                                            const QVariant &max) const;
    // Replaces the container's keyframes by keyframesOverTimeRange(), in one step.
    void createKeyframesOnRamp(KeyframeContainerImpl &container, const plat::MediaTimeRange &range,
                               const QVariant &max) const;
    // One keyframe of value at time 0.
    static void createSimpleFlatKeyframes(KeyframeContainerImpl &container, const QVariant &value);
    // Divides this ramp's shape at splitTime (from the segment start) between
    // left and right (copies of this ramp; left may be this ramp), meeting at
    // value; originalDuration is the segment's duration before the split.
    void adjustRampsWithSplitTime(const plat::MediaTime &splitTime, const QVariant &value, SimpleEffectRamp &left,
                                  SimpleEffectRamp &right, const plat::MediaTime &originalDuration) const;

    // --- Copies, equality, text ------------------------------------------------------
    virtual std::shared_ptr<SimpleEffectRamp> copy() const;
    // Same class and equal values, flags and durations (NaN never equal).
    bool isEqual(const SimpleEffectRamp *other) const;
    bool isEqualToRamp(const SimpleEffectRamp &other) const;
    std::uint64_t hash() const;
    virtual QString description() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

protected:
    void initIdentity(const QVariant &start, const QVariant &end, const std::weak_ptr<BasicSegment> &owner);
    virtual std::shared_ptr<SimpleEffectRamp> makeEmpty() const;
    QString className() const;

private:
    void setValue(QVariant &field, const QVariant &value);
    void setDuration(double &field, double seconds);

    std::atomic<quint64> m_changeCount {0};
    int m_bulkChangeCounter = 0;
    bool m_haveReceivedChangeInBulkChangeMode = false;
    bool m_symmetric = false;
    bool m_enabled = false;
    double m_inDuration = 0;
    QVariant m_inStartValue;
    QVariant m_inEndValue;
    double m_outDuration = 0;
    QVariant m_outStartValue;
    QVariant m_outEndValue;
    mutable std::mutex m_ownerMutex;
    std::weak_ptr<BasicSegment> m_owner; // guarded by m_ownerMutex
};

// A ramp of framings for the pan/zoom effect.
class QLXSHAREDEDITING_EXPORT PositionScaleRamp : public SimpleEffectRamp
{
public:
    static const QString kClassName; // "PositionScaleRamp"

    std::shared_ptr<PositionAndScale> inStartPS() const;
    std::shared_ptr<PositionAndScale> inEndPS() const;
    std::shared_ptr<PositionAndScale> outStartPS() const;
    std::shared_ptr<PositionAndScale> outEndPS() const;
    void setInStartPS(const std::shared_ptr<PositionAndScale> &value);
    void setInEndPS(const std::shared_ptr<PositionAndScale> &value);
    void setOutStartPS(const std::shared_ptr<PositionAndScale> &value);
    void setOutEndPS(const std::shared_ptr<PositionAndScale> &value);

    // The framings at their times; the maximum is ignored and nothing is clamped.
    std::vector<KeyframePtr> keyframesOverTimeRange(const plat::MediaTimeRange &range,
                                                    const QVariant &max) const override;

protected:
    std::shared_ptr<SimpleEffectRamp> makeEmpty() const override;
};
