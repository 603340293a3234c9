#pragma once
// One point of an animated value: a time and the value at that time (see
// KeyframeValues.h for the kinds of value). Keyframes made from seconds hold
// their time at timescale 100000 (10 µs steps), rounded to the nearest step.
//
// Archived under "Keyframe" with the keys "self.cmTime" (the time, as an
// archived plat::MediaTime) and "self.value" (a number, a media time or
// range, or an archived QLXVector3 / PositionAndScale).
//
// JSON form (touch-gesture files): {"t": seconds, "v": "value text"}, where
// t is the time truncated toward zero to five decimals and v the value's
// description. Read back, every keyframe holds a number (v read as a decimal
// number, t as seconds; a missing member reads as 0).
//
// A keyframe is set up while it is made and then never changes: containers
// hold and hand out const keyframes (KeyframePtr) and share them freely. To
// change a keyframe in a container, replace it by a changed copy.
//
// Threads: value and time are each read and written whole under the
// keyframe's mutex.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Keyframing/QLXJSONSerialization.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <cstdint>
#include <memory>
#include <mutex>

class Keyframe;
// A keyframe as containers hold it: never changed again.
using KeyframePtr = std::shared_ptr<const Keyframe>;
// A keyframe being made, before any container holds it.
using MutableKeyframePtr = std::shared_ptr<Keyframe>;

class QLXSHAREDMODERN_EXPORT Keyframe : public plat::Coding, public QLXJSONSerialization
{
public:
    static const QString kClassName; // "Keyframe"
    static const QString kTimeKey; // "self.cmTime"
    static const QString kValueKey; // "self.value"
    static const QString kJSONTimeKey; // "t"
    static const QString kJSONValueKey; // "v"
    static constexpr std::int32_t kTimescale = 100000;

    // No value, the invalid time (for decoding).
    Keyframe();
    // The value at `seconds` (timescale 100000).
    Keyframe(const QVariant &value, double seconds);
    ~Keyframe() override;

    // A keyframe holding the number `value` (a double).
    static MutableKeyframePtr doubleKeyframe(double value, double seconds);
    static MutableKeyframePtr objectKeyframe(const QVariant &value, double seconds);

    // Reads the JSON form: null unless it is an object.
    static MutableKeyframePtr objectFromQLXJSONRepresentation(const QJsonValue &json);
    QJsonValue qlxJSONRepresentation() const override;

    // A new keyframe of this class with a copy of the value and the same time.
    virtual MutableKeyframePtr copy() const;
    // Takes the other keyframe's value (the same object, not a copy) and time.
    void copyValuesFrom(const Keyframe &other);

    // --- Value and time ------------------------------------------------------
    QVariant value() const;
    void setValue(const QVariant &value);
    plat::MediaTime cmTime() const;
    void setCmTime(const plat::MediaTime &time);
    // The time in seconds (NaN for an invalid time).
    double timeInSeconds() const;
    // The value when it is a number, else an invalid QVariant.
    QVariant numberValue() const;
    void setNumberValue(const QVariant &number);
    // The number as a double; 0 when the value is not a number.
    double doubleValue() const;
    // Replaces the value by a number holding the double.
    void setDoubleValue(double value);

    // --- Equality and text ----------------------------------------------------
    // True for the same object; false for null or an object of another class;
    // otherwise isEqualToKeyframe().
    bool isEqual(const Keyframe *other) const;
    // The four fields of the times each equal (1 s at timescale 100000 and 1 s
    // at timescale 1000 differ) and the values equal (KeyframeValues).
    bool isEqualToKeyframe(const Keyframe *other) const;
    // ((((value x 31 + timescale) x 31 + flags) x 31 + epoch) x 31 + value's
    // hash), in unsigned 64-bit arithmetic.
    std::uint64_t hash() const;
    // "<t:1.500000s,v=0.5>".
    QString description() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    mutable std::mutex m_mutex; // guards m_value and m_time
    QVariant m_value;
    plat::MediaTime m_time;
};
