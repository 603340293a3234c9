#pragma once
// The set-up of logging: the loggers, the settings that drive the log calls
// (QLXLog.h), their observation, and their broadcast to other processes.
//
// Settings (in the settings store of QLXDefaultsFactory, see LoggingKeys.h):
// "qlxLoggingEnabled" switches logging on (off when absent);
// "sharedLoggingLevel" and "applicationLoggingLevel" hold preference levels
// 0-4 (registered default 2: errors and warnings); the 48 area keys
// (defaultsKeyForLoggingInteger) switch the areas (registered default off).
// When a level key changes, "<key>Text" is written with the level's name.
//
// Load: the library's load-time constructor LoggerStart calls initialize(),
// which reads the settings before any other code of the program runs.
// Before that, logging is on with both masks at info and no areas.
//
// Broadcast: a burst of settings changes made in this process is sent once,
// 0.25 s after the last change, as the distributed notification
// "kLoggingOptionsChanged" on the session bus, carrying the logging keys
// only. Processes that registered a LoggingChangeHandler receive it; applying
// it (updateLoggingPreferencesBecauseOfNotification) takes over only the
// logging keys, and does not broadcast again.
//
// Threads: the state of logging (LoggingState.h) and of the default logger is
// owned by qlx_loggingLock; every method that reads or writes it takes the
// lock for its whole operation. Every method may be called from any thread.
// Lock order: qlx_loggingLock, then the settings store's class lock
// (QLXDefaultsFactory), then a store's own lock; the loggers' thread takes
// none of them. The persistent store's synchronize() waits for the settings
// file queue ("plat.userdefaults.file"), so it is made only after the lock is
// released (before the outermost call returns). Observation registrations are
// ended only after the lock is released too, so a callback waiting for the
// lock never holds up their removal. The broadcast is scheduled on the main queue (it needs the
// application's bus connection) and only once a QCoreApplication exists.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Logging/LoggingKeys.h"
#include "QLXShared/Source/Logging/LoggingLevels.h"
#include "QLXShared/Source/Logging/LoggingState.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <map>
#include <memory>
#include <vector>

class LoggingChangeHandler;
class QLXDefaults;

namespace plat {
class Notification;
}

class QLXSHARED_EXPORT Logging : public std::enable_shared_from_this<Logging>
{
public:
    // --- Loggers ----------------------------------------------------------
    // Waits until the lines queued so far are written, then detaches every logger.
    static void removeAllLoggers();
    // Rebuilds the console logger (with date) and the system-log logger
    // (without), each with a ThreadLogger that follows the class-and-method switch.
    static void resetLoggingFormatters();
    // Clears the areas, rebuilds the loggers, re-registers the default
    // logger's settings observation and reads every setting again.
    static void setupLoggersFromScratch();
    // Waits until every line queued before the call has been written.
    static void flush();

    // --- Set-up -----------------------------------------------------------
    // Whether the program's info keys (plat::Bundle::main(): the Info.plist
    // in its resource folder) contain "QLXNonPersistentLogging", whatever its
    // value.
    static bool bundleSaysSetupAsNonPersistent();
    // Takes the logging keys of an extra settings domain named by
    // "-QLXLoggingDomain <name>" on the command line, else by the info key
    // "QLXLoggingDomain": registers them as defaults of the settings store and
    // reads the settings again. Nothing without either.
    static void registerAlternateSuites();
    // The load-time set-up (once per process; LoggerStart calls it).
    static void initialize();
    // The default logger; null before set-up.
    static std::shared_ptr<Logging> defaultLogger();

    // --- Broadcast ----------------------------------------------------------
    // Sends the logging settings to other processes now.
    static void kick();
    static void registerLoggingChangeHandler(const std::shared_ptr<LoggingChangeHandler> &handler);

    // --- Levels -------------------------------------------------------------
    static qint32 sharedLoggingLevel();
    // A change of mask also writes the matching preference level under
    // "sharedLoggingLevel" and synchronises the store.
    static void setSharedLoggingLevel(qint32 mask);
    static qint32 applicationLoggingLevel();
    // A change of mask also writes the matching preference level under
    // "applicationLoggingLevel" (without synchronising).
    static void setApplicationLoggingLevel(qint32 mask);
    static bool loggingEnabled();
    // A change writes "Logging now: Enabled" or "… Disabled" to the console.
    // The setting "qlxLoggingEnabled" is not written.
    static void setLoggingEnabled(bool enabled);

    // "None", "Errors", "Warnings", "Info", "Verbose" for the masks 0, 1, 3,
    // 7, 15 (translated through Qt's translation system, context "Logging"),
    // else "Unknown".
    static QString descriptionForLoggingLevel(qint32 mask);
    // The same names for preference levels 0-4; any other level writes a
    // console line naming it and gives "Unknown".
    static QString descriptionForPreferencesLoggingLevel(qint64 level);
    // The level table: masks 0, 1, 3, 7, 15 <-> preference levels 0-4; any
    // other value maps to 0.
    static qint64 preferencesLevelForLogLevel(qint32 mask);
    static qint32 logLevelForPreferencesLevel(qint64 level);

    // --- Areas --------------------------------------------------------------
    static void enableApplicationContext(quint64 mask);
    // Whether every bit of the mask is enabled.
    static bool isCategoryEnabled(quint64 mask);
    // Removes the bits when every one of them is enabled; otherwise nothing.
    static void disableApplicationContext(quint64 mask);
    // Whether formatters print the source file and function; a change
    // rebuilds the loggers.
    static void setEnableClassAndMethodLogging(bool enabled);
    // Moves logging to the persistent settings store (true) or a new
    // in-memory one (false), re-registering its observation there.
    static void setAutomaticallySynchronizeUserDefaults(bool automatically);

    // --- The default logger -------------------------------------------------
    Logging();
    ~Logging();
    Logging(const Logging &) = delete;
    Logging &operator=(const Logging &) = delete;

    // The 32-bit value as 32 "0"/"1" characters, most significant bit first.
    QString integerToBinary(qint64 value) const;
    // The settings key of an area bit; a null QString for bits without one.
    QString defaultsKeyForLoggingInteger(quint64 bit) const;

    // Applies levels, areas (but not the switch) from a settings dictionary:
    // absent or malformed levels read as 0 (off), areas as off.
    void pushPreferencesLoggingLevelsToLoggerUsing(const QVariantMap &settings);
    // The same from the settings store.
    void pushPreferencesLoggingLevelsToLogger();
    // Applies another process's broadcast (its logging keys only) without
    // broadcasting in turn.
    void updateLoggingPreferencesBecauseOfNotification(const plat::Notification &notification);
    // Reacts to a change of one settings key of the store (the store's
    // observers call it).
    void observeSettingsChange(const QString &key);
    // Broadcasts the settings (kick()).
    void propagateChanges();
    void removeDefaultsObservers();
    // Registers the defaults with the store, observes its logging keys (once)
    // and takes the switch from it.
    void addDefaultsObservers();
    // On "QLXDefaultsBeingDeallocated" and at application exit: ends the
    // broadcast handlers' registrations and the store observation.
    void removeObservers(const plat::Notification &notification);
    void addObserver(const std::shared_ptr<LoggingChangeHandler> &handler);

    bool observersAdded() const;
    void setObserversAdded(bool added);
    bool performingRemoteUpdate() const;
    void setPerformingRemoteUpdate(bool performing);
    // The defaults it registers: both level keys with 2, every area key with false.
    QVariantMap appLogLevelUserDefaults() const;
    void setAppLogLevelUserDefaults(const QVariantMap &defaults);
    // Area bit -> settings key, 48 entries.
    std::map<quint64, QString> appLogLevelDefaultsMapping() const;
    void setAppLogLevelDefaultsMapping(const std::map<quint64, QString> &mapping);
    // The registered change handlers still alive.
    std::vector<std::shared_ptr<LoggingChangeHandler>> notificationRegister() const;

    // "<Logging: 0x… pid N>": the sender of this process's broadcasts.
    QString description() const;

private:
    struct Private;

    void attachNotifications();
    void observeStore(const std::shared_ptr<QLXDefaults> &store);
    void retireStoreObservation();
    void storeReportedChange(quint64 generation, const QString &key);
    bool handlerIsRegistered(quint64 handlerId) const;
    void schedulePropagation();
    static void applicationWillTerminate();

    std::unique_ptr<Private> d;
};
