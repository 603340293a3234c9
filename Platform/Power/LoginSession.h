#pragma once
// This process's login session as the login manager (logind, on the system
// bus of the given services) keeps it: whether it is the active session of
// its seat (the user at the screen, not switched away to another user or
// console) and whether it is locked (its LockedHint).
//
// The session is the one logind gives for this process
// (Manager.GetSessionByPID), else the caller's own ("auto"). The object
// subscribes to the session's property changes first and reads the
// properties then, so no change is missed; activeChanged and lockedChanged
// are emitted on the object's thread only when the value changes.
//
// Without a system bus, without a login manager or without a session of
// ours, isWatching() is false and the session counts as active and unlocked
// (nothing is held back for want of a login manager).
//
// Threads: a QObject of the thread that made it (normally the main thread):
// the reads are made there, blocking for at most the services' reply
// time-out each, while no lock is held; the signals arrive on that thread's
// event loop.
#include "PlatformPowerExport.h"

#include "Platform/Power/PowerServices.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

namespace plat {

class PLAT_POWER_EXPORT LoginSession : public QObject
{
    Q_OBJECT

public:
    explicit LoginSession(const PowerServices &services, QObject *parent = nullptr);
    ~LoginSession() override;

    bool isWatching() const { return m_watching; }
    // The session's object path on the login manager; empty when not watching.
    const QString &sessionPath() const { return m_sessionPath; }
    bool isActive() const { return m_active; }
    bool isLocked() const { return m_locked; }

Q_SIGNALS:
    void activeChanged(bool active);
    void lockedChanged(bool locked);

private Q_SLOTS:
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    QString findSessionPath() const;
    void readProperties(const QStringList &names);
    void apply(const QVariantMap &values);

    PowerServices m_services;
    QString m_sessionPath;
    bool m_watching = false;
    bool m_active = true;
    bool m_locked = false;
};

} // namespace plat
