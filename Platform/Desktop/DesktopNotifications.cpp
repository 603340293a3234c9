#include "Platform/Desktop/DesktopNotifications.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

namespace plat {

const QString DesktopNotifications::kService = QStringLiteral("org.freedesktop.Notifications");

namespace {

const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage desktopNotificationsCall(const QString &method)
{
    return QDBusMessage::createMethodCall(DesktopNotifications::kService, kNotificationsPath,
                                          DesktopNotifications::kService, method);
}

} // namespace

DesktopNotifications::DesktopNotifications() = default;

DesktopNotifications &DesktopNotifications::shared()
{
    // Kept to the end of the process: the bus may still deliver after exit.
    static auto *notifications = new DesktopNotifications();
    return *notifications;
}

void DesktopNotifications::listen()
{
    if (m_listening)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Connecting through the service name hears only its owner.
    bus.connect(kService, kNotificationsPath, kService, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kNotificationsPath, kService, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
    m_listening = true;
}

quint64 DesktopNotifications::post(const QString &summary, const QString &body, const QList<Action> &actions,
                                   ActionHandler handler)
{
    const quint64 notice = m_next++;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return notice;
    listen();
    m_entries[notice].handler = std::move(handler);
    QStringList actionList;
    for (const Action &action : actions)
        actionList << action.key << action.label;
    QDBusMessage call = desktopNotificationsCall(QStringLiteral("Notify"));
    call << QStringLiteral("Vortiq Kelvane") << uint(0) << QString() << summary << body << actionList
         << QVariantMap {{QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}} << int(0);
    // Only a running server shows it: none is started for it.
    call.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notice](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        const auto it = m_entries.find(notice);
        if (it == m_entries.end())
            return;
        if (reply.isError() || reply.value() == 0) {
            // No server, or it refused: nothing is shown.
            m_entries.erase(it);
            return;
        }
        it->second.serverId = reply.value();
        if (it->second.withdrawn) {
            QDBusMessage close = desktopNotificationsCall(QStringLiteral("CloseNotification"));
            close << it->second.serverId;
            QDBusConnection::sessionBus().call(close, QDBus::NoBlock);
            m_entries.erase(it);
        }
    });
    return notice;
}

void DesktopNotifications::withdraw(quint64 notice)
{
    const auto it = m_entries.find(notice);
    if (it == m_entries.end())
        return;
    if (it->second.serverId == 0) {
        // The server has not answered yet: closed when it does.
        it->second.withdrawn = true;
        it->second.handler = {};
        return;
    }
    QDBusMessage close = desktopNotificationsCall(QStringLiteral("CloseNotification"));
    close << it->second.serverId;
    QDBusConnection::sessionBus().call(close, QDBus::NoBlock);
    m_entries.erase(it);
}

bool DesktopNotifications::isShown(quint64 notice) const
{
    const auto it = m_entries.find(notice);
    return it != m_entries.end() && it->second.serverId != 0 && !it->second.withdrawn;
}

void DesktopNotifications::onActionInvoked(uint id, const QString &actionKey)
{
    for (const auto &[notice, entry] : m_entries) {
        if (entry.serverId != id || entry.withdrawn || !entry.handler)
            continue;
        const ActionHandler handler = entry.handler; // the handler may withdraw the notice
        handler(actionKey);
        return;
    }
}

void DesktopNotifications::onNotificationClosed(uint id, uint)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->second.serverId == id) {
            m_entries.erase(it);
            return;
        }
    }
}

} // namespace plat
