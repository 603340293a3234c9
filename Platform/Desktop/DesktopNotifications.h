#pragma once
// Notices posted to the desktop's notification server
// (org.freedesktop.Notifications on the session bus): a summary, a body and
// buttons (actions), kept until withdrawn. A pressed button runs the
// handler given with the notice, on the main thread, with the button's key;
// only signals from the server that owns the notifications name are heard.
// Without a running server (or a bus) posting does nothing and nothing
// fails; no server is started for a notice.
//
//   auto &desktop = plat::DesktopNotifications::shared();
//   const quint64 notice = desktop.post("Title", "Text", {{"open", "Open"}},
//                                       [](const QString &key) { ... });
//   desktop.withdraw(notice);
//
// Threads: the main thread.
#include "PlatformDesktopExport.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <map>

namespace plat {

class PLAT_DESKTOP_EXPORT DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    static const QString kService; // "org.freedesktop.Notifications"

    struct Action
    {
        QString key;
        QString label;
    };
    using ActionHandler = std::function<void(const QString &actionKey)>;

    static DesktopNotifications &shared();

    // Posts the notice; the answer names it for withdraw() (never 0). The
    // server's answer comes later: a notice withdrawn before it is closed as
    // soon as it arrives.
    quint64 post(const QString &summary, const QString &body, const QList<Action> &actions = {},
                 ActionHandler handler = {});
    // Takes the notice off the desktop; unknown or closed notices are ignored.
    void withdraw(quint64 notice);
    // Whether the server took the notice and it is still shown.
    bool isShown(quint64 notice) const;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    DesktopNotifications();
    void listen();

    struct Entry
    {
        uint serverId = 0;
        bool withdrawn = false;
        ActionHandler handler;
    };
    std::map<quint64, Entry> m_entries;
    quint64 m_next = 1;
    bool m_listening = false;
};

} // namespace plat
