#pragma once
// Stands in for a model object: every message goes on to the object, except
// the getters of properties that have keyframes registered here, which are
// answered with the keyframed value at the time context's current animation
// time instead of the stored value (the object's getter is not called).
// Segments make one for themselves with their project's user-interface state
// as time context.
//
// Messages are key-value accesses: valueForKey() asks a getter,
// setValueForKey() and validateValueForKey() go to the object; any
// PropertyInvocation can be answered through forwardInvocation(). The proxy
// holds its object weakly: once the object is gone, messages are logged and
// dropped (getters answer an invalid QVariant).
//
// A registration names the class the getter's values must have; a keyframed
// value of another class answers nil (an invalid QVariant).
//
// Threads: the registration table is guarded by the proxy's mutex; messages
// are answered on the caller's thread, and the container is queried as its
// own rules allow (one thread at a time).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Keyframing/KeyframeContainer.h"
#include "QLXSharedModern/PropertyAnimation/KeyframeValueClass.h"
#include "QLXSharedModern/PropertyAnimation/PropertyAnimationTime.h"
#include "QLXSharedModern/PropertyAnimation/PropertyInvocation.h"

#include "Platform/Foundation/Observable.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <mutex>

class QLXSHAREDMODERN_EXPORT PropertyAnimationProxy : public plat::Observable
{
public:
    // One registration: the keyframes of a property and the class its values
    // must have.
    struct KeyframeMapping
    {
        KeyframeContainerPtr container;
        KeyframeValueClass expectedReturnTypeClass;
    };
    // Property name (the getter's name) to its registration.
    using KeyframeMappingTable = QHash<QString, KeyframeMapping>;

    PropertyAnimationProxy(const std::shared_ptr<plat::Observable> &instance,
                           std::shared_ptr<PropertyAnimationTime> timeContext);
    ~PropertyAnimationProxy() override;

    static std::shared_ptr<PropertyAnimationProxy> proxyFor(const std::shared_ptr<plat::Observable> &instance,
                                                            std::shared_ptr<PropertyAnimationTime> timeContext);

    // --- Registrations ---------------------------------------------------------
    // Registers (or replaces) the keyframes of a property. False when the
    // container, the name or the class is missing, or when the object (gone
    // or present) has no such key.
    bool setKeyframes(const KeyframeContainerPtr &container, const QString &propertyName,
                      const KeyframeValueClass &expectedClass);
    KeyframeValueClass expectedTypesFor(const PropertyInvocation &invocation) const;
    KeyframeContainerPtr keyframeContainerFor(const PropertyInvocation &invocation) const;
    KeyframeContainerPtr keyframeContainerForPropertyNamed(const QString &propertyName) const;
    // A container is registered under the name and holds a keyframe.
    bool hasKeyframesForPropertyNamed(const QString &propertyName) const;
    // Removes the registration; false when there was none.
    bool removeKeyframesForPropertyNamed(const QString &propertyName);

    // --- Messages -----------------------------------------------------------------
    // Answers the message: with the object gone, logs "Didn't forward
    // invocation %@ to original object - object is now dead" (warning) and
    // drops it (true, no return value); a keyframed getter answers its value
    // at the current animation time (nil when of another class than
    // registered); any other message is sent to the object (false with
    // *error when the object has no such key).
    bool forwardInvocation(PropertyInvocation &invocation, plat::ErrorPtr *error = nullptr) const;

    // Getters as forwardInvocation() answers them. With the object gone, logs
    // "Didn't return method sig for original object - object is now dead"
    // (warning) and answers an invalid QVariant.
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;
    bool validateValueForKey(QVariant &ioValue, const QString &key, plat::ErrorPtr *error = nullptr) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;

    // --- Properties -------------------------------------------------------------------
    std::shared_ptr<PropertyAnimationTime> timeContext() const;
    void setTimeContext(std::shared_ptr<PropertyAnimationTime> timeContext);
    std::shared_ptr<plat::Observable> targetObject() const;
    void setTargetObject(const std::shared_ptr<plat::Observable> &target);
    KeyframeMappingTable propertiesKeyframeMapping() const;
    void setPropertiesKeyframeMapping(KeyframeMappingTable mapping);

private:
    // The registration of a name; an empty mapping when there is none.
    KeyframeMapping mappingFor(const QString &propertyName) const;

    mutable std::mutex m_mutex; // guards the three fields below
    std::weak_ptr<plat::Observable> m_target;
    std::shared_ptr<PropertyAnimationTime> m_timeContext;
    KeyframeMappingTable m_mapping;
};
