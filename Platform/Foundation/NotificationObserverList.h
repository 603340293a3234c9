#pragma once
// Internal to PlatformFoundation (not exported): the observers of one
// notification centre, filtered by name and sender, in registration order.
// Both the in-process and the distributed centre keep their observers here.
//
// Threads: its own mutex. Callbacks run with no lock held, so observers may
// add, remove and post from inside them.
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class NotificationObserverList : public std::enable_shared_from_this<NotificationObserverList>
{
public:
    using Block = std::function<void(const Notification &)>;

    // name empty: every name; object null: every sender; queue null: the
    // thread that delivers.
    std::shared_ptr<ObservationToken::Registration> add(const QString &name, const NotificationObject &object,
                                                        DispatchQueuePtr queue, Block block);
    // Calls (or queues) every matching observer, in registration order.
    void deliver(const Notification &notification);
    bool hasObservers() const;

private:
    class Entry;

    void remove(const Entry *entry);
    std::vector<std::shared_ptr<Entry>> matching(const Notification &notification) const;

    mutable std::mutex m_mutex;
    std::uint64_t m_nextSequence = 0;
    QHash<QString, std::vector<std::shared_ptr<Entry>>> m_byName;
    std::vector<std::shared_ptr<Entry>> m_anyName;
};

} // namespace plat
