#pragma once
// Change announcements for observable model objects, and two small object
// helpers.
//
// changedValueForKey() is how a model object tells its observers that the
// value behind a property changed although no setter ran: it announces the
// change (will-change, then did-change, back to back) on the calling thread;
// observers read the new value from the object.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Observable.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <concepts>
#include <memory>
#include <typeinfo>

namespace ObjectAdditions {

// Queues changedValueForKey() for the key on the main thread and returns at
// once; the object is kept alive until then.
QLXSHARED_EXPORT void changedValueForKeyOnMainThread(const std::shared_ptr<plat::Observable> &object,
                                                     const QString &key);

// willChange(key) and then didChange(key) on the calling thread.
QLXSHARED_EXPORT void changedValueForKey(plat::Observable &object, const QString &key);

// willChange() for each key, in list order.
QLXSHARED_EXPORT void willChangeValueForKeys(plat::Observable &object, const QStringList &keys);

// didChange() for each key, in list order.
QLXSHARED_EXPORT void didChangeValueForKeys(plat::Observable &object, const QStringList &keys);

// For a value that may be a list (a selection of one or more objects): the
// list's first element (an invalid QVariant for an empty list); any other
// value as it is.
QLXSHARED_EXPORT QVariant firstObjectFromPossibleArray(const QVariant &value);

// Writes the warning of releaseAndCheckReleased(); not for other use.
QLXSHARED_EXPORT void reportReleaseThatWillNotFree(const QString &objectText, long referenceCount);

namespace detail {
template <typename T>
concept Describable = requires(const T &value)
{
    {
        value.description()
        } -> std::convertible_to<QString>;
};

QLXSHARED_EXPORT QString describeUntypedObject(const std::type_info &type, const void *address);
} // namespace detail

// Drops the caller's reference. When other references remain (so this does
// not free the object), first writes a warning naming the object and the
// number of references: a debugging aid for objects expected to go away.
template <typename T> void releaseAndCheckReleased(std::shared_ptr<T> &reference)
{
    if (reference && reference.use_count() > 1) {
        QString text;
        if constexpr (detail::Describable<T>)
            text = reference->description();
        else
            text = detail::describeUntypedObject(typeid(*reference), reference.get());
        reportReleaseThatWillNotFree(text, reference.use_count());
    }
    reference.reset();
}

} // namespace ObjectAdditions
