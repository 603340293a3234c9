#pragma once
// Settings keys and names of logging. The values are the settings keys as
// the logging preferences store them; the 48 area keys are listed by
// Logging::defaultsKeyForLoggingInteger.
//
// Threads: immutable; read them from any thread once the library is loaded.
#include "QLXSharedExport.h"

#include <QtCore/QString>

// BOOL: switches logging on; no registered default (reads false).
extern QLXSHARED_EXPORT const QString kQLXLoggingEnabled; // "qlxLoggingEnabled"
// Preference level (0-4) of framework sites; registered default 2.
extern QLXSHARED_EXPORT const QString kQLXSharedLoggingLevel; // "sharedLoggingLevel"
// Preference level (0-4) of application sites; registered default 2.
extern QLXSHARED_EXPORT const QString kQLXApplicationLoggingLevel; // "applicationLoggingLevel"
// The distributed notification that carries the logging settings.
extern QLXSHARED_EXPORT const QString kLoggingOptionsChanged; // "kLoggingOptionsChanged"
// User-info keys of that notification: true and 0 in every broadcast.
extern QLXSHARED_EXPORT const QString kLoggingDistributedNotification; // "kLoggingDistributedNotification"
extern QLXSHARED_EXPORT const QString kLoggingOptionsReceiveCount; // "kLoggingOptionsReceiveCount"
// Info keys of the program: its presence asks for in-memory settings; the
// name of an extra settings domain for logging.
extern QLXSHARED_EXPORT const QString kQLXNonPersistentLogging; // "QLXNonPersistentLogging"
extern QLXSHARED_EXPORT const QString kQLXLoggingDomain; // "QLXLoggingDomain"
