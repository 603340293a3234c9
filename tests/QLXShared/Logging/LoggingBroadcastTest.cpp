// The broadcast of the logging settings between two processes on the
// session bus: this test program changes its settings, LoggingProbe applies
// what it receives.
#include "Platform/Foundation/DistributedNotificationCenter.h"
#include "QLXShared/Source/Logging/Defaults/QLXDefaultsFactory.h"
#include "QLXShared/Source/Logging/Logging.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "tests/support/VkTest.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kProbe = QStringLiteral(VK_LOGGING_PROBE);

struct Broadcast
{
    QVariantMap userInfo;
    qint64 receivedAtMs;
};

TEST(LoggingBroadcast, ABurstOfChangesIsSentOnceAndAppliedByTheOtherProcessWithoutEcho)
{
    VK_REQUIRE_SESSION_BUS();
    Logging::setAutomaticallySynchronizeUserDefaults(false);
    const QLXDefaultsPtr store = QLXDefaultsFactory::shared();
    const QString ownSender = Logging::defaultLogger()->description();

    QElapsedTimer clock;
    clock.start();
    std::map<QString, std::vector<Broadcast>> bySender;
    plat::ErrorPtr error;
    const plat::ObservationToken token = plat::DistributedNotificationCenter::defaultCenter().addObserver(
        kLoggingOptionsChanged, {},
        [&](const plat::Notification &n) {
            bySender[n.object().string()].push_back({n.userInfo(), clock.elapsed()});
        },
        &error);
    ASSERT_TRUE(token.isActive()) << qPrintable(error->localizedDescription());

    QTemporaryDir home;
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(kProbe, {QStringLiteral("listen"), ownSender});
    ASSERT_TRUE(vktest::waitUntil([&] { return probe.canReadLine() || probe.state() == QProcess::NotRunning; }, 20000));
    const QString ready = QString::fromUtf8(probe.readLine()).trimmed();
    ASSERT_TRUE(ready.startsWith(QStringLiteral("ready "))) << qPrintable(ready);
    const QString probeSender = ready.mid(6);

    // Ten quick changes of area keys, a level and a setting that is not logging's.
    for (const char *key : {"kLoggingAudio", "kLoggingVideo", "kLoggingCapture", "kLoggingOSGCoords", "kLoggingShadow",
                            "kLoggingGestures", "kLoggingSharing", "kLoggingPrerolling", "kLoggingTransitions"})
        store->setObject(true, QString::fromLatin1(key));
    store->setObject(false, QStringLiteral("kLoggingAudio"));
    store->setInteger(4, kQLXSharedLoggingLevel);
    store->setObject(QStringLiteral("private"), QStringLiteral("notALoggingSetting"));
    const qint64 lastChangeMs = clock.elapsed();

    ASSERT_TRUE(vktest::waitUntil([&] { return !bySender[ownSender].empty(); }, 10000));
    ASSERT_TRUE(vktest::waitUntil([&] { return probe.canReadLine(); }, 10000));
    const QString applied = QString::fromUtf8(probe.readLine()).trimmed();
    // Long enough for a second broadcast of this burst, or an echo, to arrive.
    vktest::spinEventLoop(1500);

    ASSERT_EQ(bySender[ownSender].size(), 1u);
    const Broadcast &sent = bySender[ownSender].front();
    EXPECT_GE(sent.receivedAtMs - lastChangeMs, 200);
    const QVariantMap &userInfo = sent.userInfo;
    EXPECT_EQ(userInfo.value(kLoggingOptionsReceiveCount).toInt(), 0);
    EXPECT_EQ(userInfo.value(kLoggingDistributedNotification).toBool(), true);
    EXPECT_EQ(userInfo.value(kQLXSharedLoggingLevel).toInt(), 4);
    EXPECT_EQ(userInfo.value(QStringLiteral("kLoggingOSGCoords")).toBool(), true);
    EXPECT_EQ(userInfo.value(QStringLiteral("kLoggingAudio")).toBool(), false);
    EXPECT_FALSE(userInfo.contains(QStringLiteral("notALoggingSetting")));
    EXPECT_FALSE(userInfo.contains(QStringLiteral("sharedLoggingLevelText")));
    EXPECT_EQ(userInfo.size(), 2 + 48 + 2); // both levels, every area key, the two markers

    const quint64 expectedAreas = kLoggingVideo | kLoggingCapture | kLoggingCoordinates | kLoggingShadow
                                  | kLoggingGestures | kLoggingSharing | kLoggingPrerolling | kLoggingTransitions;
    EXPECT_EQ(applied, QStringLiteral("applied shared=15 application=3 areas=%1 enabled=0").arg(expectedAreas));
    // Applying it sent nothing back.
    EXPECT_TRUE(bySender[probeSender].empty());

    ASSERT_TRUE(vktest::waitUntil([&] { return probe.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(probe.exitCode(), 0);
}

} // namespace
