#pragma once
// A time-sorted list of keyframes with a motion type (1 linear, 2 ease
// in-out) that answers the value at a time in seconds: the animation model
// behind segment properties, as the editing library sees it. Implemented by
// KeyframeContainerImpl.
//
// Threads: see the implementation (one thread at a time).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Keyframing/Keyframe.h"
#include "QLXSharedModern/Keyframing/QLXJSONSerialization.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <vector>

class KeyframeContainer;
using KeyframeContainerPtr = std::shared_ptr<KeyframeContainer>;

class QLXSHAREDMODERN_EXPORT KeyframeContainer : public plat::Coding, public QLXJSONSerialization
{
public:
    // Called with a keyframe and the one after it (null after the last);
    // answering false stops the walk.
    using PairVisitor = std::function<bool(const KeyframePtr &keyframe, const KeyframePtr &next)>;
    using KeyframeTest = std::function<bool(const KeyframePtr &keyframe)>;

    ~KeyframeContainer() override;

    virtual KeyframePtr addDoubleKeyframe(double seconds, double value) = 0;
    virtual KeyframePtr addDoubleKeyframeWithTime(const plat::MediaTime &time, double value) = 0;
    virtual std::vector<KeyframePtr> sortedKeyframes() const = 0;
    virtual void iterateCopyOfKeyframes(const PairVisitor &visitor) const = 0;
    virtual void removeAllKeyframes() = 0;
    virtual void optimizeOutDuplicates() = 0;
    // The value at the time when it is a number, else the number 0.
    virtual QVariant getValueForTime(double seconds) = 0;
    // The value at the time; an invalid QVariant without keyframes.
    virtual QVariant getObjectValueForTime(double seconds) = 0;
    virtual void copyKeyframesFrom(const KeyframeContainer &other) = 0;
    virtual void addKeyframe(const KeyframePtr &keyframe) = 0;
    virtual KeyframePtr firstKeyframe() const = 0;
    virtual KeyframePtr lastKeyframe() const = 0;
    virtual void removeKeyframesMatching(const KeyframeTest &test) = 0;
    virtual void removeKeyframe(const KeyframePtr &keyframe) = 0;
    virtual unsigned numberOfControlPoints() const = 0;
    // A new container of the same class sharing the keyframe objects.
    virtual KeyframeContainerPtr copyContainer() const = 0;
};
