#pragma once
// Announces system sleep and wake to the process: the login manager's
// announcement (plat::SystemSleepSignal) becomes kSystemWillSleepNotification
// before sleep and kSystemDidWakeNotification after wake, posted on the
// default notification centre without object or user info. Without a system
// bus nothing is posted.
//
// Threads: owned by the thread that made it (shared(): the main thread, made
// there on first use); the announcement arrives on that thread's event loop.
#include "QLXSharedExport.h"

#include "Platform/Power/PowerServices.h"

#include <QtCore/QObject>
#include <QtCore/QString>

QLXSHARED_EXPORT extern const QString kSystemWillSleepNotification; // "QLXSystemWillSleepNotification"
QLXSHARED_EXPORT extern const QString kSystemDidWakeNotification; // "QLXSystemDidWakeNotification"

namespace plat {
class SystemSleepSignal;
}

class QLXSHARED_EXPORT SystemSleepWatcher : public QObject
{
    Q_OBJECT

public:
    // Made on first use; lives for the rest of the process. Call on the main thread.
    static SystemSleepWatcher &shared();
    // Follows the login manager of `services` (shared() uses the standard ones).
    explicit SystemSleepWatcher(const plat::PowerServices &services, QObject *parent = nullptr);

    // Whether the login manager's announcements are being received.
    bool isWatching() const;

private Q_SLOTS:
    void prepareForSleep(bool goingToSleep);

private:
    plat::SystemSleepSignal *m_signal; // a child of this object
};
