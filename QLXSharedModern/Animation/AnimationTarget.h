#pragma once
// One animated object and its animated properties, by key.
//
// Threads: used from the thread that renders the scene; the table and the
// object reference are guarded by a mutex, and updates run over a snapshot
// of the table.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Animation/AnimationProperty.h"

#include "Platform/Foundation/Observable.h"

#include <QtCore/QString>

#include <map>
#include <memory>
#include <mutex>

class QLXSHAREDMODERN_EXPORT AnimationTarget
{
public:
    using PropertyTable = std::map<QString, std::shared_ptr<AnimationProperty>>;

    explicit AnimationTarget(const std::shared_ptr<plat::Observable> &target);
    ~AnimationTarget();

    static std::shared_ptr<AnimationTarget> animationTargetFor(const std::shared_ptr<plat::Observable> &target);

    // The property already made under the name, whatever its motion type;
    // otherwise a new one for the object, stored. Throws as AnimationProperty
    // for a key the object does not have.
    std::shared_ptr<AnimationProperty> animationForPropertyNamed(const QString &name, std::int32_t motionType = 1);
    // Updates every property (their answers are not used).
    void updateWithTime(double seconds);

    std::shared_ptr<plat::Observable> targetObject() const;
    void setTargetObject(const std::shared_ptr<plat::Observable> &target);
    PropertyTable properties() const;
    void setProperties(PropertyTable properties);

private:
    mutable std::mutex m_mutex; // guards m_target and m_properties
    std::weak_ptr<plat::Observable> m_target;
    PropertyTable m_properties;
};
