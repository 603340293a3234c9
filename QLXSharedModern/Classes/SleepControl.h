#pragma once
// Keeps the display and the system awake while a recording may run: a list of
// power assertions (AssertionPair) taken by preventSleepOrHaveScreensaverComeOn()
// and released by allowSleepAndScreensaverAgain(). The capture session holds
// one while it records to a file, the schedule window while it waits for a
// scheduled start. When an assertion cannot be taken the user is told that
// the recording may fail (an alert, queued on the main queue; without a
// widget application the text goes to the log instead).
//
// Threads: both operations run synchronously on the serial queue
// "com.qlx.sleep.control" of the instance, so calls from different threads
// never overlap; the accessors read under the instance's mutex.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Classes/AssertionPair.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Power/PowerServices.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <mutex>
#include <vector>

class QLXSHAREDMODERN_EXPORT SleepControl
{
public:
    static const QString kSleepControlQueueName; // "com.qlx.sleep.control"
    static const QString kPreventSleepReason; // "Prevent Sleep or Screensaver"

    // Assertions on the standard services.
    SleepControl();
    // Assertions on the given services (tests hand in their own buses).
    explicit SleepControl(plat::PowerServices services);
    ~SleepControl();
    SleepControl(const SleepControl &) = delete;
    SleepControl &operator=(const SleepControl &) = delete;

    // Unless sleep is being prevented: appends a display-sleep and a
    // system-sleep pair and takes every pair of the list; sleep counts as
    // prevented only when all were taken. Pairs that failed stay in the list
    // (a later call retries them); the failures are shown to the user.
    void preventSleepOrHaveScreensaverComeOn();
    // While sleep is being prevented: releases every pair, empties the list
    // and marks sleep as allowed.
    void allowSleepAndScreensaverAgain();

    const SerializerPtr &lockyThing() const { return m_lockyThing; }
    std::vector<AssertionPairPtr> assertions() const;
    bool sleepIsBeingPrevented() const;

    // The user's message about the assertion names that failed.
    static QString failureMessage(const QStringList &failedNames);

private:
    void prevent();
    void allow();
    static void tellUserOfFailures(const QStringList &failedNames);

    const plat::PowerServices m_services;
    const SerializerPtr m_lockyThing;
    mutable std::mutex m_mutex;
    // Guarded by m_mutex; changed only on the serial queue.
    std::vector<AssertionPairPtr> m_assertions;
    bool m_sleepIsBeingPrevented = false;
};
