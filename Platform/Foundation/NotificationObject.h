#pragma once
// The object a notification is about (its sender), and the sender filter of
// an observer. Three kinds:
//   - none (a null object): as a filter it matches every sender;
//   - an object of ours, by address or as a shared_ptr: compared by identity
//     (the address of the most-derived object, so a base-class pointer and a
//     derived-class pointer to one object are the same sender). Posted as a
//     shared_ptr, the object is kept alive until every observer (also on
//     other queues) has had the notification, and objectAs<T>() hands it back;
//   - a value (a string, a number): compared by value. Distributed
//     notifications always carry a string.
// An observer's filter never keeps an object alive: only its identity is
// kept.
//
// Threads: immutable value type; safe to share between threads.
#include "PlatformFoundationExport.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <any>
#include <memory>
#include <type_traits>

namespace plat {

class PLAT_FOUNDATION_EXPORT NotificationObject
{
public:
    NotificationObject() = default;
    NotificationObject(std::nullptr_t) {}

    // An object by address; whoever posts keeps it alive during delivery.
    template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>) NotificationObject(T *object)
        : m_identity(identityOf(object))
    {}

    // A shared object; kept alive while the notification is delivered.
    template <class T>
    NotificationObject(const std::shared_ptr<T> &object)
        : m_identity(identityOf(object.get()))
    {
        if (object) {
            auto mutableObject = std::const_pointer_cast<std::remove_const_t<T>>(object);
            m_keepAlive = mutableObject;
            m_shared = mutableObject;
        }
    }

    // A text sender (compared by value).
    NotificationObject(const QString &text);
    NotificationObject(const char *text);
    // Any other value sender: a number, an address as a number, … (compared by value).
    static NotificationObject fromValue(const QVariant &value);

    bool isNull() const { return !m_identity && !m_value.isValid(); }

    // The identity of an object sender; null for values and for none.
    const void *identity() const { return m_identity; }
    // Whether this is the given object.
    template <class T> bool is(const T *object) const { return object && m_identity == identityOf(object); }
    // The object, when it was posted as std::shared_ptr<T> (exactly that T).
    template <class T> std::shared_ptr<T> objectAs() const
    {
        const auto *shared = std::any_cast<std::shared_ptr<std::remove_const_t<T>>>(&m_shared);
        return shared ? *shared : nullptr;
    }
    // The value of a value sender (invalid otherwise); toString() of a text sender.
    const QVariant &value() const { return m_value; }
    QString string() const { return m_value.toString(); }

    // Whether this sender passes the given filter (a null filter passes all).
    bool matches(const NotificationObject &filter) const;
    // This object as a filter: the same identity or value, nothing kept alive.
    NotificationObject filterForm() const;

    bool operator==(const NotificationObject &other) const;

    // The address that identifies an object: that of its most-derived part.
    template <class T> static const void *identityOf(const T *object)
    {
        if constexpr (std::is_polymorphic_v<T>)
            return object ? dynamic_cast<const void *>(object) : nullptr;
        else
            return static_cast<const void *>(object);
    }

private:
    const void *m_identity = nullptr;
    std::shared_ptr<void> m_keepAlive;
    std::any m_shared; // std::shared_ptr<T> as posted
    QVariant m_value;
};

} // namespace plat
