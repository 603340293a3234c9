#include "QLXSharedModern/Statistics Collection/StatisticsCollectionSession.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

namespace {

// Each test gets a data folder of its own and an application name.
class StatisticsCollectionSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        QCoreApplication::setApplicationName(QStringLiteral("Statistics Test"));
        QCoreApplication::setApplicationVersion(QString());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_savedDataHome); }

    QString supportFolder() const { return QDir(m_data.path()).filePath(QStringLiteral("Statistics Test")); }
    QString statisticsFolder() const { return QDir(supportFolder()).filePath(QStringLiteral("Statistics")); }

    QTemporaryDir m_data;
    QByteArray m_savedDataHome;
};

TEST_F(StatisticsCollectionSessionTest, ApplicationSectionDescribesThisRun)
{
    const StatisticsCollectionSessionPtr session = StatisticsCollectionSession::create();
    EXPECT_FALSE(QUuid::fromString(session->uuid()).isNull());
    const QVariantMap app = session->statistics().value(kAppLevelStatistics).toMap();
    EXPECT_TRUE(app.value(QStringLiteral("startTime")).toDateTime().isValid());
    EXPECT_EQ(app.value(QStringLiteral("appName")).toString(), QStringLiteral("Statistics Test"));
    EXPECT_EQ(app.value(QStringLiteral("appVersion")), QVariant(QString())); // missing: ""
    EXPECT_FALSE(app.value(QStringLiteral("osVersion")).toString().isEmpty());
    EXPECT_FALSE(app.value(QStringLiteral("locale")).toString().isEmpty());
    for (const char *key : {"screens", "audioInputDevices", "audioOutputDevices", "videoInputDevices", "iosDevices"})
        EXPECT_EQ(app.value(QString::fromLatin1(key)).typeId(), QMetaType::QVariantList) << key;
    EXPECT_TRUE(app.value(QStringLiteral("iosDevices")).toList().isEmpty());
    EXPECT_FALSE(app.contains(QStringLiteral("endTime")));
}

TEST_F(StatisticsCollectionSessionTest, SoundDevicesOfTheServerAreRecorded)
{
    VK_REQUIRE_PULSE();
    const StatisticsCollectionSessionPtr session = StatisticsCollectionSession::create();
    const QVariantMap app = session->statistics().value(kAppLevelStatistics).toMap();
    const QVariantList outputs = app.value(QStringLiteral("audioOutputDevices")).toList();
    const QVariantList inputs = app.value(QStringLiteral("audioInputDevices")).toList();
    ASSERT_FALSE(outputs.isEmpty());
    ASSERT_FALSE(inputs.isEmpty());
    for (const QVariant &device : outputs + inputs) {
        const QVariantMap entry = device.toMap();
        EXPECT_FALSE(entry.value(QStringLiteral("id")).toString().isEmpty());
        EXPECT_GT(entry.value(QStringLiteral("numChannels")).toUInt(), 0u);
    }
}

TEST_F(StatisticsCollectionSessionTest, EndingWritesTheArchiveOnce)
{
    ASSERT_TRUE(QDir().mkpath(supportFolder()));
    const StatisticsCollectionSessionPtr session = StatisticsCollectionSession::create();
    session->setDictionary(QVariantMap {{QStringLiteral("frames"), 120}}, QStringLiteral("RECORDING"));
    EXPECT_EQ(session->statisticsFilePath(), QDir(statisticsFolder()).filePath(session->uuid()));
    session->endSession();
    EXPECT_TRUE(session->ended());

    plat::ErrorPtr error;
    const QVariantMap written =
        plat::KeyedUnarchiver::unarchiveObjectWithFile(session->statisticsFilePath(), {}, &error).toMap();
    ASSERT_FALSE(error) << error->description().toStdString();
    const QVariantMap app = written.value(kAppLevelStatistics).toMap();
    EXPECT_TRUE(app.value(QStringLiteral("endTime")).toDateTime().isValid());
    EXPECT_EQ(written.value(QStringLiteral("RECORDING")).toMap().value(QStringLiteral("frames")).toInt(), 120);

    ASSERT_TRUE(QFile::remove(session->statisticsFilePath()));
    session->endSession();
    EXPECT_FALSE(QFile::exists(session->statisticsFilePath()));
}

TEST_F(StatisticsCollectionSessionTest, QuittingTheApplicationEndsTheSession)
{
    ASSERT_TRUE(QDir().mkpath(supportFolder()));
    const StatisticsCollectionSessionPtr session = StatisticsCollectionSession::create();
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_TRUE(session->ended());
    EXPECT_TRUE(QFile::exists(session->statisticsFilePath()));
}

TEST_F(StatisticsCollectionSessionTest, NoApplicationFolderMeansNothingWritten)
{
    const StatisticsCollectionSessionPtr session = StatisticsCollectionSession::create();
    session->endSession();
    EXPECT_TRUE(session->ended());
    EXPECT_FALSE(QFileInfo::exists(supportFolder()));
    EXPECT_FALSE(QFileInfo::exists(statisticsFolder()));
}

TEST_F(StatisticsCollectionSessionTest, EarlierSessionsAreReadAndRemovedDamagedOnesKept)
{
    ASSERT_TRUE(QDir().mkpath(statisticsFolder()));
    const QString readable = QDir(statisticsFolder()).filePath(QStringLiteral("A-READABLE"));
    ASSERT_TRUE(plat::KeyedArchiver::archiveRootValue(
        QVariantMap {{kAppLevelStatistics, QVariantMap {{QStringLiteral("appName"), QStringLiteral("x")}}}}, readable));
    const QString damaged = QDir(statisticsFolder()).filePath(QStringLiteral("B-DAMAGED"));
    QFile junk(damaged);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an archive");
    junk.close();

    StatisticsCollectionSession::readEarlierSessions();
    EXPECT_FALSE(QFile::exists(readable));
    EXPECT_TRUE(QFile::exists(damaged));
    StatisticsCollectionSession::readEarlierSessions(); // reported again, still kept
    EXPECT_TRUE(QFile::exists(damaged));
}

} // namespace
