#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationTrackedObject.h"

#include <functional>

ObjectDeallocationTrackedObject::ObjectDeallocationTrackedObject(
    const std::shared_ptr<void> &object, Describer describer,
    const std::weak_ptr<ObjectDeallocationTrackingSession> &session)
    : m_object(object)
    , m_address(object.get())
    , m_describer(std::move(describer))
    , m_session(session)
{}

bool ObjectDeallocationTrackedObject::isEqual(const ObjectDeallocationTrackedObject &other) const
{
    if (this == &other)
        return true;
    return address() == other.address();
}

bool ObjectDeallocationTrackedObject::holdsObject(const void *object) const { return object && address() == object; }

std::size_t ObjectDeallocationTrackedObject::hash() const
{
    const void *held = address();
    return held ? std::hash<const void *>()(held) : 0;
}

QString ObjectDeallocationTrackedObject::objectDescription() const
{
    const std::shared_ptr<void> held = object();
    if (!held)
        return QStringLiteral("(null)");
    return m_describer ? m_describer(held) : plat::format("%p", held.get());
}

QString ObjectDeallocationTrackedObject::description() const
{
    return plat::format("<%@: ", QStringLiteral("ObjectDeallocationTrackedObject"))
           + plat::format("self.object=%@", objectDescription()) + QStringLiteral(">");
}
