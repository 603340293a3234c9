#include "Platform/Foundation/NotificationObserverList.h"

#include "Platform/Foundation/CallbackGate.h"

#include <algorithm>

namespace plat {

class NotificationObserverList::Entry final : public ObservationToken::Registration
{
public:
    Entry(std::weak_ptr<NotificationObserverList> list, std::uint64_t sequence, QString name, NotificationObject filter,
          DispatchQueuePtr queue, Block block)
        : m_list(std::move(list))
        , m_sequence(sequence)
        , m_name(std::move(name))
        , m_filter(std::move(filter))
        , m_queue(std::move(queue))
        , m_block(std::move(block))
    {}

    void cancel() override
    {
        m_gate.close();
        if (const auto list = m_list.lock())
            list->remove(this);
    }

    bool isActive() const override { return m_gate.isOpen() && !m_list.expired(); }

    std::uint64_t sequence() const { return m_sequence; }
    const QString &name() const { return m_name; }
    bool accepts(const Notification &notification) const { return notification.object().matches(m_filter); }

    static void deliver(const std::shared_ptr<Entry> &entry, const Notification &notification)
    {
        if (!entry->m_queue) {
            entry->m_gate.run([&] { entry->m_block(notification); });
            return;
        }
        entry->m_queue->async([entry, notification] { entry->m_gate.run([&] { entry->m_block(notification); }); });
    }

private:
    const std::weak_ptr<NotificationObserverList> m_list;
    const std::uint64_t m_sequence;
    const QString m_name;
    const NotificationObject m_filter;
    const DispatchQueuePtr m_queue;
    const Block m_block;
    CallbackGate m_gate;
};

std::shared_ptr<ObservationToken::Registration> NotificationObserverList::add(const QString &name,
                                                                              const NotificationObject &object,
                                                                              DispatchQueuePtr queue, Block block)
{
    std::lock_guard lock(m_mutex);
    auto entry = std::make_shared<Entry>(weak_from_this(), m_nextSequence++, name, object.filterForm(),
                                         std::move(queue), std::move(block));
    if (name.isEmpty())
        m_anyName.push_back(entry);
    else
        m_byName[name].push_back(entry);
    return entry;
}

void NotificationObserverList::deliver(const Notification &notification)
{
    for (const auto &entry : matching(notification))
        Entry::deliver(entry, notification);
}

bool NotificationObserverList::hasObservers() const
{
    std::lock_guard lock(m_mutex);
    return !m_anyName.empty() || !m_byName.isEmpty();
}

void NotificationObserverList::remove(const Entry *entry)
{
    std::lock_guard lock(m_mutex);
    auto eraseFrom = [entry](std::vector<std::shared_ptr<Entry>> &list) {
        list.erase(std::remove_if(list.begin(), list.end(), [entry](const auto &e) { return e.get() == entry; }),
                   list.end());
    };
    if (entry->name().isEmpty()) {
        eraseFrom(m_anyName);
        return;
    }
    const auto it = m_byName.find(entry->name());
    if (it == m_byName.end())
        return;
    eraseFrom(it.value());
    if (it.value().empty())
        m_byName.erase(it);
}

std::vector<std::shared_ptr<NotificationObserverList::Entry>> NotificationObserverList::matching(
    const Notification &notification) const
{
    std::vector<std::shared_ptr<Entry>> result;
    std::lock_guard lock(m_mutex);
    const auto named = m_byName.constFind(notification.name());
    if (named != m_byName.constEnd()) {
        for (const auto &entry : named.value()) {
            if (entry->accepts(notification))
                result.push_back(entry);
        }
    }
    const auto namedCount = static_cast<std::ptrdiff_t>(result.size());
    for (const auto &entry : m_anyName) {
        if (entry->accepts(notification))
            result.push_back(entry);
    }
    // Both runs are in registration order; merge them into one.
    std::inplace_merge(result.begin(), result.begin() + namedCount, result.end(),
                       [](const auto &a, const auto &b) { return a->sequence() < b->sequence(); });
    return result;
}

} // namespace plat
