#pragma once
// One object registered with a deallocation-tracking session: a weak
// reference to it (null once it is freed), the session it belongs to, and
// how to describe it in the session's report.
//
// Threads: immutable once made, apart from the object going away; any thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Classes/ObjectClassName.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QString>

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>

class ObjectDeallocationTrackingSession;

class QLXSHAREDMODERN_EXPORT ObjectDeallocationTrackedObject
{
public:
    // Describes the object for reports.
    using Describer = std::function<QString(const std::shared_ptr<void> &object)>;

    ObjectDeallocationTrackedObject(const std::shared_ptr<void> &object, Describer describer,
                                    const std::weak_ptr<ObjectDeallocationTrackingSession> &session);

    // A record of the object for the session; the object's description() when
    // it has one, else "<ClassName: 0xADDRESS>".
    template <typename T>
    static std::shared_ptr<ObjectDeallocationTrackedObject> trackedObjectForSession(
        const std::weak_ptr<ObjectDeallocationTrackingSession> &session, const std::shared_ptr<T> &object)
    {
        return std::make_shared<ObjectDeallocationTrackedObject>(object, describerFor<T>(), session);
    }

    // The object while it exists, else null.
    std::shared_ptr<void> object() const { return m_object.lock(); }
    // Whether the object still exists (takes no reference to it).
    bool isAlive() const { return !m_object.expired(); }
    std::weak_ptr<ObjectDeallocationTrackingSession> session() const { return m_session; }

    // Equal when this is the same record, or when both hold the same object
    // (also when both objects are gone).
    bool isEqual(const ObjectDeallocationTrackedObject &other) const;
    bool isEqualToObject(const ObjectDeallocationTrackedObject &other) const { return isEqual(other); }
    // Whether the record holds exactly this object.
    bool holdsObject(const void *object) const;
    // The hash of the object's address; 0 once it is gone.
    std::size_t hash() const;

    // The object's description; "(null)" once it is gone.
    QString objectDescription() const;
    // "<ObjectDeallocationTrackedObject: self.object=<object description>>"
    QString description() const;

private:
    template <typename T> static Describer describerFor()
    {
        return [](const std::shared_ptr<void> &object) -> QString {
            const T *typed = static_cast<const T *>(object.get());
            if constexpr (requires(const T &value) {
                              {
                                  value.description()
                                  } -> std::convertible_to<QString>;
                          })
                return QString(typed->description());
            else
                return plat::format("<%@: %p>", ObjectClassName::nameOfObject(*typed), typed);
        };
    }

    // The object's address, or null once it is gone; read without taking a
    // reference, so a comparison never ends up freeing the object.
    const void *address() const { return m_object.expired() ? nullptr : m_address; }

    std::weak_ptr<void> m_object;
    const void *m_address = nullptr;
    Describer m_describer;
    std::weak_ptr<ObjectDeallocationTrackingSession> m_session;
};

using ObjectDeallocationTrackedObjectPtr = std::shared_ptr<ObjectDeallocationTrackedObject>;
