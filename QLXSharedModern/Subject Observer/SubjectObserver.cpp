#include "QLXSharedModern/Subject Observer/SubjectObserver.h"

#include <algorithm>

const QString SubjectObserver::kObserverQueueName = QStringLiteral("com.qlx.v3.observers");

namespace {

// The instances whose notifications the calling thread is running, innermost
// last; lets a nested notification of the same instance run in place even
// when another instance's notification runs in between.
thread_local std::vector<const SubjectObserver *> t_notifyingInstances;

// Keeps the thread's list of notifying instances balanced, also when a block throws.
class NotifyingScope
{
public:
    explicit NotifyingScope(const SubjectObserver *instance) { t_notifyingInstances.push_back(instance); }
    ~NotifyingScope() { t_notifyingInstances.pop_back(); }
    NotifyingScope(const NotifyingScope &) = delete;
    NotifyingScope &operator=(const NotifyingScope &) = delete;
};

// Compares ownership without locking the entry, so no observer is ever freed
// while the list's mutex is held.
bool sameObject(const std::weak_ptr<void> &entry, const std::shared_ptr<void> &observer)
{
    return !entry.owner_before(observer) && !observer.owner_before(entry);
}

} // namespace

SubjectObserver::SubjectObserver()
    : m_observerSeralizer(Serializer::serializerWithQueueName(kObserverQueueName))
{}

SubjectObserver::~SubjectObserver() = default;

bool SubjectObserver::isNotifyingOnThisThread() const
{
    return std::find(t_notifyingInstances.begin(), t_notifyingInstances.end(), this) != t_notifyingInstances.end();
}

void SubjectObserver::notifyObserversWithBlock(const NotificationBlock &block)
{
    if (!block)
        return;
    const auto notify = [this, &block] {
        const NotifyingScope scope(this);
        for (const ObserverPtr &observer : observers())
            block(observer);
    };
    if (isNotifyingOnThisThread())
        notify();
    else
        m_observerSeralizer->serialize(notify);
}

void SubjectObserver::addSubjectObserver(const ObserverPtr &observer)
{
    if (!observer)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Entries of freed observers go; their places are free for new ones.
    std::erase_if(m_observerMapping, [](const std::weak_ptr<void> &entry) { return entry.expired(); });
    const bool present = std::any_of(m_observerMapping.begin(), m_observerMapping.end(),
                                     [&](const std::weak_ptr<void> &entry) { return sameObject(entry, observer); });
    if (!present)
        m_observerMapping.push_back(observer);
}

void SubjectObserver::removeSubjectObserver(const ObserverPtr &observer)
{
    if (!observer)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_observerMapping,
                  [&](const std::weak_ptr<void> &entry) { return entry.expired() || sameObject(entry, observer); });
}

std::vector<SubjectObserver::ObserverPtr> SubjectObserver::observers() const
{
    std::vector<ObserverPtr> alive;
    const std::lock_guard<std::mutex> lock(m_mutex);
    alive.reserve(m_observerMapping.size());
    for (const std::weak_ptr<void> &entry : m_observerMapping) {
        if (ObserverPtr observer = entry.lock())
            alive.push_back(std::move(observer));
    }
    return alive;
}

void SubjectObserver::addObserversOf(const SubjectObserver &other)
{
    for (const ObserverPtr &observer : other.observers())
        addSubjectObserver(observer);
}
