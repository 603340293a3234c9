#include "Platform/Foundation/NotificationCenter.h"

#include "Platform/Foundation/NotificationObserverList.h"

namespace plat {

NotificationCenter::NotificationCenter()
    : m_observers(std::make_shared<NotificationObserverList>())
{}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Never destroyed: observers in other static objects may still remove
    // themselves while the process exits.
    static NotificationCenter *const center = new NotificationCenter;
    return *center;
}

void NotificationCenter::post(const Notification &notification) { m_observers->deliver(notification); }

void NotificationCenter::post(const QString &name, const NotificationObject &object, const QVariantMap &userInfo)
{
    post(Notification(name, object, userInfo));
}

ObservationToken NotificationCenter::addObserver(const QString &name, const NotificationObject &object, Block block)
{
    return addObserver(name, object, nullptr, std::move(block));
}

ObservationToken NotificationCenter::addObserver(const QString &name, const NotificationObject &object,
                                                 DispatchQueuePtr queue, Block block)
{
    if (!block)
        return ObservationToken(); // nothing to call: an inactive token
    return ObservationToken(m_observers->add(name, object, std::move(queue), std::move(block)));
}

void NotificationCenter::removeObserver(ObservationToken &token) { token.cancel(); }

} // namespace plat
