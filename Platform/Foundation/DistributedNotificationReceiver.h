#pragma once
// Internal to PlatformFoundation (not exported): the Qt object that receives
// the distributed-notification signals of the session bus and hands them to
// the observers.
//
// Threads: lives on the main thread, so observers are called there.
#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

namespace plat {

class NotificationObserverList;

class DistributedNotificationReceiver : public QObject
{
    Q_OBJECT

public:
    explicit DistributedNotificationReceiver(std::shared_ptr<NotificationObserverList> observers);

public Q_SLOTS:
    void posted(const QString &name, const QString &object, const QByteArray &userInfo);

private:
    std::shared_ptr<NotificationObserverList> m_observers;
};

} // namespace plat
