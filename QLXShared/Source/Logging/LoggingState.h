#pragma once
// The process-wide state of logging, read by every log site.
//
// Threads: owned by qlx_loggingLock: every write (and every read that must
// agree with other state) is made under it, through the Logging class methods.
// Log sites read the values without the lock: they are atomics, so a site that
// races with a change sees either the old or the new value, never a torn one.
// All are constant-initialised, so sites work during load.
//
// Initial values (until the load-time set-up has read the settings):
// enabled, both masks 7 (info), no areas.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Logging/LoggingLock.h"

#include <QtCore/QVariantMap>

#include <atomic>

// The master switch: while false no site writes.
extern QLXSHARED_EXPORT std::atomic<bool> qlx_loggingEnabled;
// The recursive lock of logging.
extern QLXSHARED_EXPORT LoggingLock qlx_loggingLock;
// Level mask of framework sites (QLXSharedLog, QLXSharedLogInArea).
extern QLXSHARED_EXPORT std::atomic<qint32> sharedLogLevel;
// Level mask of application sites (QLXLog, QLXLogInArea).
extern QLXSHARED_EXPORT std::atomic<qint32> applicationLogLevel;
// The enabled areas (see LoggingAreas.h).
extern QLXSHARED_EXPORT std::atomic<quint64> additionalApplicationLogLevel;
// The last choice made through Logging::setAutomaticallySynchronizeUserDefaults.
extern QLXSHARED_EXPORT std::atomic<bool> qlx_autoSyncDefaults;
// The registered defaults of the two level keys ("sharedLoggingLevel" = 2,
// "applicationLoggingLevel" = 2), made by Logging::initialize. Guarded by
// qlx_loggingLock.
extern QLXSHARED_EXPORT QVariantMap loggingSharedDefaults;
