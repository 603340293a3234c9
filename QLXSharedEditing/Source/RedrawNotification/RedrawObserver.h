#pragma once
// One registration with the redraw queue: the observer (held weakly, so a
// registration never keeps a view alive), the flags it wants and its
// priority (lower first).
//
// Threads: the observer and the description are fixed at creation; flags
// and priority are atomics (the queue merges them under its own lock).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"

#include <QtCore/QString>

#include <atomic>
#include <memory>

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

    // Made once at registration; later merges do not change it.
    const QString &staticDescription() const { return m_staticDescription; }
    QString description() const { return m_staticDescription; }
    // The observed object's identity.
    quint64 hash() const { return quint64(reinterpret_cast<quintptr>(m_identity)); }

private:
    std::weak_ptr<RedrawQueueObserver> m_observer;
    const RedrawQueueObserver *m_identity;
    std::atomic<RedrawFlags> m_flags;
    std::atomic<int> m_priority;
    QString m_staticDescription;
};
