#pragma once
// Facts about one run of the application (start and end, application and
// system versions, locale, screens, sound, video and mobile devices) kept in
// named sections and written to a file of their own when the application
// quits. The first use of the class in a later run reads the files of earlier
// runs and removes them; nothing is sent anywhere, and the log says so.
//
// The session file is a keyed archive whose root is the whole statistics map
// (section key -> QVariantMap), named by the session's UUID, in
// "<application data folder>/<application name>/Statistics" (the data folder
// being $XDG_DATA_HOME). The statistics folder is made only inside an
// existing application folder; without it nothing is written.
//
// Threads: the statistics, uuid and ended flag are guarded by the session's
// mutex. Making a session reads Qt's screen list: do it on the main thread.
// The quit notification (QCoreApplication::aboutToQuit) arrives on the main
// thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QMetaObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <mutex>

// The key of the application-level section: "APP".
QLXSHAREDMODERN_EXPORT extern const QString kAppLevelStatistics;

class QLXSHAREDMODERN_EXPORT StatisticsCollectionSession
    : public std::enable_shared_from_this<StatisticsCollectionSession>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // A new session with its "APP" section, ended when the application quits.
    // The class's first use reads the files of earlier runs (initialize()).
    static std::shared_ptr<StatisticsCollectionSession> create();

    explicit StatisticsCollectionSession(ConstructionKey);
    ~StatisticsCollectionSession();
    StatisticsCollectionSession(const StatisticsCollectionSession &) = delete;
    StatisticsCollectionSession &operator=(const StatisticsCollectionSession &) = delete;

    // A new UUID in its standard text form (no braces).
    static QString generateUuidString();

    // The statistics folder joined with the uuid; empty when there is no
    // statistics folder.
    QString statisticsFilePath() const;
    // A deep copy of the statistics.
    QVariantMap readonlyStatistics() const;

    // Once: sets ended, stores "endTime" in the "APP" section, writes the
    // file and stops listening for the quit notification. Later calls do nothing.
    void endSession();

    // Sets the section for the key; an empty map removes the key.
    void setDictionary(const QVariantMap &section, const QString &key);

    QString uuid() const;
    bool ended() const;
    QVariantMap statistics() const;

    // Runs the class's one-time reading of earlier sessions unless it ran.
    static void initialize();
    // Reads every file of the statistics folder: readable archives are
    // removed, unreadable files kept (and reported at error level).
    static void readEarlierSessions();
    // The statistics folder, made when missing; empty when it cannot be made
    // (its parent folder missing, or the application has no name).
    static QString statisticsDirectoryPath();
    // "Statistics".
    static QString statisticsDirectoryName();

private:
    void buildApplicationSection();
    void listenForQuit();

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    QString m_uuid;
    QVariantMap m_statistics;
    bool m_ended = false;
    QMetaObject::Connection m_quitConnection;
};

using StatisticsCollectionSessionPtr = std::shared_ptr<StatisticsCollectionSession>;
