#pragma once
// A set of observers held without owning them, told of a change through a
// block, synchronously, on a serial queue of the instance's own (labelled
// "com.qlx.v3.observers"). The project model's groups keep one for their
// media-group observers, the dark windows one for their right-mouse-button
// observers; the timeline's scroll-to-selection manager derives from it.
//
// Observers are any objects held by std::shared_ptr; the block given to
// notifyObserversWithBlock() knows what to tell them (cast with
// std::static_pointer_cast or dynamic_pointer_cast). An observer that is
// freed without being removed drops out by itself. Order is the order in
// which observers were first added.
//
// Threads: the observer list is guarded by the instance's mutex, which is
// never held while a block runs. Notifications of one instance run on its
// serial queue and never overlap; a notification made from inside one of the
// same instance's notification blocks (on the same thread) runs in place. A
// block may add and remove observers of this or any other instance and
// notify other instances: each instance keeps its own serialisation. A
// notification waits for the instance's queue, so two instances must not
// notify each other from blocks on two threads at once.
#include "QLXSharedModernExport.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QLXSHAREDMODERN_EXPORT SubjectObserver
{
public:
    using ObserverPtr = std::shared_ptr<void>;
    using NotificationBlock = std::function<void(const ObserverPtr &observer)>;

    static const QString kObserverQueueName; // "com.qlx.v3.observers"

    SubjectObserver();
    virtual ~SubjectObserver();
    SubjectObserver(const SubjectObserver &) = delete;
    SubjectObserver &operator=(const SubjectObserver &) = delete;

    // Calls the block with every observer still alive, in order, on this
    // instance's queue, and returns when done. An empty block does nothing.
    void notifyObserversWithBlock(const NotificationBlock &block);
    // Adds the observer (a second add keeps one entry); null is ignored.
    void addSubjectObserver(const ObserverPtr &observer);
    void removeSubjectObserver(const ObserverPtr &observer);
    // The observers still alive, in order.
    std::vector<ObserverPtr> observers() const;
    // Adds every observer of the other instance.
    void addObserversOf(const SubjectObserver &other);

    const SerializerPtr &observerSeralizer() const { return m_observerSeralizer; }

private:
    // Whether the calling thread is inside a notification of this instance.
    bool isNotifyingOnThisThread() const;

    const SerializerPtr m_observerSeralizer;
    mutable std::mutex m_mutex;
    // Guarded by m_mutex: weak references in the order of their first add.
    std::vector<std::weak_ptr<void>> m_observerMapping;
};
