#pragma once
// One registration with the redraw queue: the observer (held weakly, so a
// registration never keeps a view alive), the flags it wants and its
// priority (lower first).
//
// Threads: the observer and what the description says are fixed at
// creation (the text is made once, under a once flag); flags and priority
// are atomics (the queue merges them under its own lock).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"

#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <typeinfo>

class RedrawQueueObserver;
class RedrawObserver;
using RedrawObserverPtr = std::shared_ptr<RedrawObserver>;

class QLXSHAREDEDITING_EXPORT RedrawObserver
{
public:
    RedrawObserver(const std::shared_ptr<RedrawQueueObserver> &observer, int priority, RedrawFlags flags);

    static RedrawObserverPtr observerWith(const std::shared_ptr<RedrawQueueObserver> &observer, int priority,
                                          RedrawFlags flags);

    std::shared_ptr<RedrawQueueObserver> observer() const { return m_observer.lock(); }
    // Whether the registration is for this very object.
    bool isFor(const RedrawQueueObserver *observer) const;
    // Whether the observer has gone (or none was given).
    bool hasVanished() const { return m_observer.expired(); }

    RedrawFlags flags() const { return m_flags.load(); }
    void setFlags(RedrawFlags flags) { m_flags.store(flags); }
    int priority() const { return m_priority.load(); }
    void setPriority(int priority) { m_priority.store(priority); }

    // What the registration was made with; later merges do not change it.
    // Written out on first use (a layer per shown segment registers, and
    // few registrations are ever described).
    const QString &staticDescription() const;
    QString description() const { return staticDescription(); }
    // The observed object's address (also after it has gone; null for none).
    const RedrawQueueObserver *identity() const { return m_identity; }
    // The observed object's identity.
    quint64 hash() const { return quint64(reinterpret_cast<quintptr>(m_identity)); }

private:
    std::weak_ptr<RedrawQueueObserver> m_observer;
    const RedrawQueueObserver *m_identity;
    std::atomic<RedrawFlags> m_flags;
    std::atomic<int> m_priority;
    const std::type_info *m_observerType; // null without an observer
    const int m_initialPriority;
    const RedrawFlags m_initialFlags;
    mutable std::once_flag m_describeOnce;
    mutable QString m_staticDescription; // written once under m_describeOnce
};
