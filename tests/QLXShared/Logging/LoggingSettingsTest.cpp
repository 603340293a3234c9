// Logging driven by the settings store: the switch, the levels with their
// texts, the area keys, pushes from dictionaries and moving between stores.
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/Observable.h"
#include "QLXShared/Source/Logging/Defaults/QLXNonPersistentDefaults.h"
#include "QLXShared/Source/Logging/Logging.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "tests/QLXShared/Logging/LogCapture.h"
#include "tests/QLXShared/Logging/LoggingFixture.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Logging/LoggingState.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using logtest::LoggingFixture;
using logtest::StderrCapture;

class LoggingSettingsTest : public LoggingFixture
{};

TEST_F(LoggingSettingsTest, TheSwitchFollowsTheSettingAndSaysSoOnEveryChangeOnly)
{
    StderrCapture capture;
    store()->setObject(true, kQLXLoggingEnabled);
    EXPECT_TRUE(Logging::loggingEnabled());
    store()->setObject(true, kQLXLoggingEnabled);
    store()->setObject(QVariant(), kQLXLoggingEnabled);
    EXPECT_FALSE(Logging::loggingEnabled());

    EXPECT_EQ(capture.count(QStringLiteral("Logging now: Enabled\n")), 1);
    EXPECT_EQ(capture.count(QStringLiteral("Logging now: Disabled\n")), 1);
    // The switch is a setting of its own: setting it by hand does not write it.
    Logging::setLoggingEnabled(true);
    EXPECT_FALSE(store()->objectForKey(kQLXLoggingEnabled).isValid());
}

TEST_F(LoggingSettingsTest, LevelKeysSetTheMasksAndWriteTheirTexts)
{
    const struct
    {
        qint64 stored;
        qint32 mask;
        const char *text;
    } rows[] = {{4, kQLXLogLevelVerbose, "Verbose"}, {0, kQLXLogLevelOff, "None"}, {3, kQLXLogLevelInfo, "Info"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        store()->setInteger(row.stored, kQLXSharedLoggingLevel);
        store()->setInteger(row.stored, kQLXApplicationLoggingLevel);
        EXPECT_EQ(Logging::sharedLoggingLevel(), row.mask);
        EXPECT_EQ(Logging::applicationLoggingLevel(), row.mask);
        EXPECT_EQ(store()->objectForKey(QStringLiteral("sharedLoggingLevelText")).toString(), row.text);
        EXPECT_EQ(store()->objectForKey(QStringLiteral("applicationLoggingLevelText")).toString(), row.text);
    }
}

TEST_F(LoggingSettingsTest, AnUnknownStoredLevelSwitchesTheScopeOff)
{
    StderrCapture capture;
    store()->setInteger(9, kQLXSharedLoggingLevel);
    EXPECT_EQ(Logging::sharedLoggingLevel(), kQLXLogLevelOff);
    EXPECT_EQ(capture.count(QStringLiteral("Don't know how to describe preferences level 9 - returning unknown")), 1);
    // The setter wrote back the level of the mask it ended with, and its text.
    EXPECT_EQ(store()->integerForKey(kQLXSharedLoggingLevel), 0);
    EXPECT_EQ(store()->objectForKey(QStringLiteral("sharedLoggingLevelText")).toString(), QStringLiteral("None"));
}

TEST_F(LoggingSettingsTest, AnAreaKeySwitchesEveryConstantOfItsBit)
{
    Logging::setLoggingEnabled(true);
    Logging::setApplicationLoggingLevel(kQLXLogLevelVerbose);
    StderrCapture capture;

    store()->setObject(true, QStringLiteral("kLoggingCompression"));
    EXPECT_FALSE(Logging::isCategoryEnabled(kLoggingCompression));
    QLXLogInArea(kLoggingCompression, kQLXLogFlagInfo, kQLXLogAsync, "compression before");

    store()->setObject(true, QStringLiteral("kLoggingAssetRenderer"));
    EXPECT_TRUE(Logging::isCategoryEnabled(kLoggingCompression));
    QLXLogInArea(kLoggingCompression, kQLXLogFlagInfo, kQLXLogAsync, "compression after");

    store()->setObject(true, QStringLiteral("kLoggingOSGCoords"));
    EXPECT_TRUE(Logging::isCategoryEnabled(kLoggingCoordinates));
    store()->setObject(false, QStringLiteral("kLoggingAssetRenderer"));
    EXPECT_FALSE(Logging::isCategoryEnabled(kLoggingCompression));
    EXPECT_TRUE(Logging::isCategoryEnabled(kLoggingCoordinates));

    EXPECT_FALSE(capture.text().contains(QStringLiteral("compression before")));
    EXPECT_TRUE(capture.text().contains(QStringLiteral("compression after")));
}

TEST_F(LoggingSettingsTest, SettingTheCurrentMaskWritesNothing)
{
    auto *observable = dynamic_cast<QLXNonPersistentDefaults *>(store().get());
    ASSERT_NE(observable, nullptr);
    int writes = 0;
    const plat::ObservationToken token = observable->observe(kQLXSharedLoggingLevel, plat::ObservingOption::New,
                                                             [&](const plat::KeyValueChange &) { ++writes; });
    ASSERT_EQ(Logging::sharedLoggingLevel(), kQLXLogLevelWarnings);

    Logging::setSharedLoggingLevel(kQLXLogLevelWarnings);
    EXPECT_EQ(writes, 0);

    Logging::setSharedLoggingLevel(kQLXLogLevelInfo);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(store()->integerForKey(kQLXSharedLoggingLevel), 3);
}

TEST_F(LoggingSettingsTest, PushingReadsMalformedValuesAsOff)
{
    Logging::enableApplicationContext(kLoggingVideo | kLoggingShadow);
    const QVariantMap settings {
        {kQLXSharedLoggingLevel, QStringLiteral("abc")},
        {kQLXApplicationLoggingLevel, QStringLiteral("3")},
        {QStringLiteral("kLoggingAudio"), QStringLiteral("YES")},
        {QStringLiteral("kLoggingVideo"), QVariantList {true}},
        {QStringLiteral("kLoggingCapture"), 1},
    };
    Logging::defaultLogger()->pushPreferencesLoggingLevelsToLoggerUsing(settings);
    EXPECT_EQ(Logging::sharedLoggingLevel(), kQLXLogLevelOff);
    EXPECT_EQ(Logging::applicationLoggingLevel(), kQLXLogLevelInfo);
    EXPECT_EQ(additionalApplicationLogLevel.load(), kLoggingAudio | kLoggingCapture);
}

TEST_F(LoggingSettingsTest, SetupStartsAgainFromTheSettings)
{
    Logging::enableApplicationContext(kLoggingShadow);
    store()->setObject(true, QStringLiteral("kLoggingAudio"));
    store()->setObject(true, kQLXLoggingEnabled);
    store()->setInteger(4, kQLXApplicationLoggingLevel);
    Logging::setupLoggersFromScratch();
    // Registering the defaults again replaces what the in-memory store held.
    EXPECT_EQ(additionalApplicationLogLevel.load(), 0u);
    EXPECT_EQ(Logging::applicationLoggingLevel(), kQLXLogLevelWarnings);
    EXPECT_TRUE(Logging::loggingEnabled());
    EXPECT_TRUE(Logging::defaultLogger()->observersAdded());
}

TEST_F(LoggingSettingsTest, MovingToAnotherStoreObservesOnlyTheNewOne)
{
    const QLXDefaultsPtr first = store();
    Logging::setAutomaticallySynchronizeUserDefaults(false);
    const QLXDefaultsPtr second = store();
    ASSERT_NE(first, second);
    EXPECT_FALSE(qlx_autoSyncDefaults.load());
    EXPECT_TRUE(Logging::defaultLogger()->observersAdded());
    // The new store has the defaults registered.
    EXPECT_EQ(second->integerForKey(kQLXApplicationLoggingLevel), 2);

    first->setInteger(4, kQLXApplicationLoggingLevel);
    EXPECT_EQ(Logging::applicationLoggingLevel(), kQLXLogLevelWarnings);
    second->setInteger(1, kQLXApplicationLoggingLevel);
    EXPECT_EQ(Logging::applicationLoggingLevel(), kQLXLogLevelErrors);
}

TEST_F(LoggingSettingsTest, ASwitchMadeDirectlyAtTheFactoryEndsTheObservation)
{
    QLXDefaultsFactory::useNonPersistentDefaults();
    EXPECT_FALSE(Logging::defaultLogger()->observersAdded());
    store()->setInteger(4, kQLXApplicationLoggingLevel);
    EXPECT_EQ(Logging::applicationLoggingLevel(), kQLXLogLevelWarnings);

    Logging::defaultLogger()->addDefaultsObservers();
    store()->setInteger(4, kQLXApplicationLoggingLevel);
    EXPECT_EQ(Logging::applicationLoggingLevel(), kQLXLogLevelVerbose);
}

TEST_F(LoggingSettingsTest, AReceivedBroadcastTakesOverOnlyTheLoggingKeys)
{
    const QVariantMap userInfo {
        {kQLXSharedLoggingLevel, 4},
        {kQLXApplicationLoggingLevel, 1},
        {QStringLiteral("kLoggingGestures"), true},
        {kQLXLoggingEnabled, true},
        {QStringLiteral("somebodyElsesSetting"), QStringLiteral("value")},
        {kLoggingOptionsReceiveCount, 0},
        {kLoggingDistributedNotification, true},
    };
    Logging::defaultLogger()->updateLoggingPreferencesBecauseOfNotification(
        plat::Notification(kLoggingOptionsChanged, plat::NotificationObject(QStringLiteral("other")), userInfo));
    EXPECT_EQ(Logging::sharedLoggingLevel(), kQLXLogLevelVerbose);
    EXPECT_EQ(Logging::applicationLoggingLevel(), kQLXLogLevelErrors);
    EXPECT_TRUE(Logging::isCategoryEnabled(kLoggingGestures));
    EXPECT_TRUE(Logging::loggingEnabled());
    EXPECT_FALSE(Logging::defaultLogger()->performingRemoteUpdate());
    EXPECT_FALSE(store()->objectForKey(QStringLiteral("somebodyElsesSetting")).isValid());
    EXPECT_FALSE(store()->objectForKey(kLoggingDistributedNotification).isValid());
    EXPECT_EQ(store()->integerForKey(kQLXSharedLoggingLevel), 4);
}

// The settings file queue is held up by reading a named pipe (a disk that
// does not answer) until the test closes the pipe's other end; meanwhile the
// persistent store's save of a new level waits for that queue. Logging must
// answer other callers in the meantime.
TEST_F(LoggingSettingsTest, SavingALevelWaitsForTheDiskWithoutHoldingTheLoggingLock)
{
    using namespace std::chrono_literals;
    Logging::setAutomaticallySynchronizeUserDefaults(true);
    const qint32 before = Logging::sharedLoggingLevel();
    const qint32 changed = before == kQLXLogLevelErrors ? kQLXLogLevelWarnings : kQLXLogLevelErrors;

    const QString domain = QStringLiteral("vktest-logging-slow-disk-%1").arg(::getpid());
    const QString folder = plat::Bundle::main().settingsFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    plat::UserDefaults slowDisk(domain); // no file yet
    const QString pipePath = folder + QLatin1Char('/') + domain + QStringLiteral(".plist");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipePath).constData(), 0600), 0);

    std::thread stall([&] { slowDisk.synchronize(); });
    // Once the queue's read has the pipe open, opening the other end works;
    // the read then waits for this end to be closed.
    int writeEnd = -1;
    const QDeadlineTimer openLimit(10000);
    while (writeEnd < 0 && !openLimit.hasExpired()) {
        writeEnd = ::open(QFile::encodeName(pipePath).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writeEnd < 0)
            QThread::msleep(5);
    }
    ASSERT_GE(writeEnd, 0) << "the settings file queue never read the pipe";

    std::thread setter([&] { Logging::setSharedLoggingLevel(changed); });
    const QDeadlineTimer changeLimit(10000);
    while (sharedLogLevel.load() != changed && !changeLimit.hasExpired())
        QThread::msleep(5);
    QThread::msleep(100); // let the setter reach the save

    auto query = std::async(std::launch::async, [] { return Logging::sharedLoggingLevel(); });
    const bool answered = query.wait_for(2s) == std::future_status::ready;
    ::close(writeEnd); // the disk answers
    setter.join();
    stall.join();
    EXPECT_TRUE(answered) << "sharedLoggingLevel() waited for the settings file queue";
    EXPECT_EQ(query.get(), changed);
    EXPECT_EQ(store()->integerForKey(kQLXSharedLoggingLevel), Logging::preferencesLevelForLogLevel(changed));

    Logging::setSharedLoggingLevel(before);
    const QStringList leftOver = QDir(folder).entryList({domain + QLatin1Char('*')},
                                                        QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : leftOver)
        QFile::remove(folder + QLatin1Char('/') + name);
}

} // namespace
