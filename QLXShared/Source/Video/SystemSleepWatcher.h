#pragma once
// Announces system sleep and wake to the process: logind's PrepareForSleep
// signal (system bus) becomes kSystemWillSleepNotification before sleep and
// kSystemDidWakeNotification after wake, posted on the default notification
// centre without object or user info. Without a system bus nothing is posted.
//
// Owned by: the main thread (made there on first use of shared(); its
// signal arrives on the main event loop).
#include "QLXSharedExport.h"

#include <QtCore/QObject>
#include <QtCore/QString>

QLXSHARED_EXPORT extern const QString kSystemWillSleepNotification; // "QLXSystemWillSleepNotification"
QLXSHARED_EXPORT extern const QString kSystemDidWakeNotification;   // "QLXSystemDidWakeNotification"

class QLXSHARED_EXPORT SystemSleepWatcher : public QObject
{
    Q_OBJECT

public:
    // Made on first use; lives for the rest of the process. Call on the main thread.
    static SystemSleepWatcher &shared();
    // Whether logind's signal is being received.
    bool isWatching() const { return m_watching; }

private Q_SLOTS:
    void prepareForSleep(bool goingToSleep);

private:
    SystemSleepWatcher();
    bool m_watching = false;
};
