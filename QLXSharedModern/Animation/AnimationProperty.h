#pragma once
// One keyframed numeric property of a live object: a keyframe container
// whose value at a time is set on the object's key by key-value access.
//
// Creating one reads the object's value for the key and sets it again, so a
// key the object does not have fails at once (kUndefinedKeyException) and
// observers of the key see a change.
//
// The object is held weakly: once it is gone the property answers 0 and
// sets nothing.
//
// Threads: used from the thread that renders the scene (see
// KeyframeContainerImpl); the object reference is guarded by a mutex.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include "Platform/Foundation/Observable.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <mutex>

class QLXSHAREDMODERN_EXPORT AnimationProperty : public KeyframeContainerImpl
{
public:
    // Thrown when the object has no such key (the reason names the key and
    // the object's class).
    static const QString kUndefinedKeyException; // "UndefinedKey"

    // No object and no key (as copies are made).
    AnimationProperty();
    AnimationProperty(const std::shared_ptr<plat::Observable> &target, const QString &property,
                      std::int32_t motionType);
    ~AnimationProperty() override;

    static std::shared_ptr<AnimationProperty> propertyOn(const std::shared_ptr<plat::Observable> &target,
                                                         const QString &property, std::int32_t motionType = 1);

    // 0 when the object is gone; otherwise the container's number at the time
    // (0 for an empty container or a value that is not a number).
    QVariant getValueForTime(double seconds) override;
    // getValueForTime(), set on the object; answers the number.
    QVariant updateWithTime(double seconds);
    // Sets the value on the object's key (nothing when the object is gone).
    void sendValueToTarget(const QVariant &value);

    std::shared_ptr<plat::Observable> targetObject() const;
    void setTargetObject(const std::shared_ptr<plat::Observable> &target);
    QString property() const;
    void setProperty(const QString &property);

    // "<AnimationProperty: self.property=opacity, self.keyframes=<t:…>, …>".
    QString description() const override;

protected:
    std::shared_ptr<KeyframeContainerImpl> makeEmptyContainer() const override;

private:
    mutable std::mutex m_targetMutex; // guards m_target and m_property
    std::weak_ptr<plat::Observable> m_target;
    QString m_property;
};
