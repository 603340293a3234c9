#include "QLXSharedModern/Statistics Collection/StatisticsCollectionSession.h"

#include "QLXSharedModern/Statistics Collection/StatisticsDeviceCensus.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QStandardPaths>
#include <QtCore/QSysInfo>
#include <QtCore/QUuid>

const QString kAppLevelStatistics = QStringLiteral("APP");

namespace {

std::once_flag s_earlierSessionsRead;

QString applicationSupportFolderPath()
{
    const QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        return QString();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(name);
}

// The real distribution and release (from /etc/os-release): the version
// gates' fixed platform release says nothing about this computer.
QString systemVersionText() { return QSysInfo::prettyProductName(); }

void readEarlierSession(const QString &folderPath, const QString &entry)
{
    const QString path = QDir(folderPath).filePath(entry);
    plat::ErrorPtr error;
    const QVariant statistics = plat::KeyedUnarchiver::unarchiveObjectWithFile(path, {}, &error);
    if (!statistics.isValid() || error) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error reading statistics from %@", path);
        return;
    }
    // There is no statistics service: what was read is only reported here.
    QLXLogInArea(kLoggingStatisticsCollection, kQLXLogFlagInfo, kQLXLogAsync,
                 "Read statistics %@ of an earlier session; they are not sent anywhere", entry);
    QFile file(path);
    if (file.remove())
        QLXLogInArea(kLoggingStatisticsCollection, kQLXLogFlagInfo, kQLXLogAsync, "Removed %@", path);
    else
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error removing %@: %@", path, file.errorString());
}

} // namespace

std::shared_ptr<StatisticsCollectionSession> StatisticsCollectionSession::create()
{
    initialize();
    auto session = std::make_shared<StatisticsCollectionSession>(ConstructionKey());
    session->buildApplicationSection();
    session->listenForQuit();
    return session;
}

StatisticsCollectionSession::StatisticsCollectionSession(ConstructionKey)
    : m_uuid(generateUuidString())
{}

StatisticsCollectionSession::~StatisticsCollectionSession() { QObject::disconnect(m_quitConnection); }

QString StatisticsCollectionSession::generateUuidString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void StatisticsCollectionSession::buildApplicationSection()
{
    QVariantMap section;
    section.insert(QStringLiteral("startTime"), QDateTime::currentDateTime());
    section.insert(QStringLiteral("appName"), QCoreApplication::applicationName());
    section.insert(QStringLiteral("appVersion"), QCoreApplication::applicationVersion());
    section.insert(QStringLiteral("osVersion"), systemVersionText());
    section.insert(QStringLiteral("locale"), QLocale().name());
    section.insert(QStringLiteral("screens"), StatisticsDeviceCensus::screens());
    section.insert(QStringLiteral("audioInputDevices"), StatisticsDeviceCensus::audioInputDevices());
    section.insert(QStringLiteral("audioOutputDevices"), StatisticsDeviceCensus::audioOutputDevices());
    section.insert(QStringLiteral("videoInputDevices"), StatisticsDeviceCensus::videoInputDevices());
    section.insert(QStringLiteral("iosDevices"), StatisticsDeviceCensus::iosDevices());
    setDictionary(section, kAppLevelStatistics);
}

void StatisticsCollectionSession::listenForQuit()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    const std::weak_ptr<StatisticsCollectionSession> weakSelf = weak_from_this();
    const QMetaObject::Connection connection = QObject::connect(
        application, &QCoreApplication::aboutToQuit, application, [weakSelf] {
            if (const std::shared_ptr<StatisticsCollectionSession> session = weakSelf.lock())
                session->endSession();
        });
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_quitConnection = connection;
}

QString StatisticsCollectionSession::statisticsFilePath() const
{
    const QString folder = statisticsDirectoryPath();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(uuid());
}

QVariantMap StatisticsCollectionSession::readonlyStatistics() const
{
    // Qt's containers are values: the copy shares nothing that can change.
    return statistics();
}

void StatisticsCollectionSession::endSession()
{
    QVariantMap statisticsToWrite;
    QMetaObject::Connection quitConnection;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended)
            return;
        m_ended = true;
        QVariantMap section = m_statistics.value(kAppLevelStatistics).toMap();
        section.insert(QStringLiteral("endTime"), QDateTime::currentDateTime());
        m_statistics.insert(kAppLevelStatistics, section);
        statisticsToWrite = m_statistics;
        quitConnection = m_quitConnection;
    }
    const QString path = statisticsFilePath();
    plat::ErrorPtr error;
    if (!path.isEmpty() && plat::KeyedArchiver::archiveRootValue(statisticsToWrite, path, &error))
        QLXLogInArea(kLoggingStatisticsCollection, kQLXLogFlagInfo, kQLXLogAsync, "Saved statistics to %@", path);
    else
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error saving statistics to %@", path);
    QObject::disconnect(quitConnection);
}

void StatisticsCollectionSession::setDictionary(const QVariantMap &section, const QString &key)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (section.isEmpty())
        m_statistics.remove(key);
    else
        m_statistics.insert(key, section);
}

QString StatisticsCollectionSession::uuid() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_uuid;
}

bool StatisticsCollectionSession::ended() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_ended;
}

QVariantMap StatisticsCollectionSession::statistics() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_statistics;
}

void StatisticsCollectionSession::initialize() { std::call_once(s_earlierSessionsRead, readEarlierSessions); }

void StatisticsCollectionSession::readEarlierSessions()
{
    const QString folderPath = statisticsDirectoryPath();
    const QDir folder(folderPath);
    if (folderPath.isEmpty() || !folder.exists()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to read statistics directory %@: %@", folderPath,
               QStringLiteral("the folder does not exist"));
        return;
    }
    for (const QString &entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        readEarlierSession(folderPath, entry);
}

QString StatisticsCollectionSession::statisticsDirectoryPath()
{
    const QString support = applicationSupportFolderPath();
    if (support.isEmpty()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to create statistics directory %@: %@",
               statisticsDirectoryName(), QStringLiteral("the application has no name"));
        return QString();
    }
    const QString path = QDir(support).filePath(statisticsDirectoryName());
    if (QFileInfo::exists(path))
        return path;
    if (!QDir().mkdir(path)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to create statistics directory %@: %@", path,
               QFileInfo::exists(support) ? QStringLiteral("the folder cannot be made")
                                          : QStringLiteral("its parent folder does not exist"));
        return QString();
    }
    return path;
}

QString StatisticsCollectionSession::statisticsDirectoryName() { return QStringLiteral("Statistics"); }
