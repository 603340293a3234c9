#include "QLXSharedModern/Categories/DateSanity.h"
#include "QLXSharedModern/Categories/ObjectOSStatusChecking.h"
#include "QLXSharedModern/Categories/PlayerAdditions.h"
#include "QLXSharedModern/Categories/StringPercentEscapes.h"
#include "QLXSharedModern/Categories/TaskPTY.h"
#include "QLXSharedModern/Classes/DiscreteGraphicsSanity.h"

#include "tests/support/VkTest.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <poll.h>

namespace {

TEST(PlayerAdditionsTest, StatusNames)
{
    EXPECT_EQ(PlayerAdditions::stringForStatus(0), QStringLiteral("AVPlayerStatusUnknown"));
    EXPECT_EQ(PlayerAdditions::stringForStatus(1), QStringLiteral("AVPlayerStatusReadyToPlay"));
    EXPECT_EQ(PlayerAdditions::stringForStatus(2), QStringLiteral("AVPlayerStatusFailed"));
    EXPECT_EQ(PlayerAdditions::stringForStatus(7), QStringLiteral("<unknown status>"));
    EXPECT_EQ(PlayerAdditions::stringForStatus(-1), QStringLiteral("<unknown status>"));
}

TEST(DateSanityTest, TimeOutsAndOrder)
{
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(DateSanity::hasTimedOut(now.addSecs(10), 5.0f)); // the future counts too
    EXPECT_TRUE(DateSanity::hasTimedOut(now.addSecs(-10), 5.0f));
    EXPECT_FALSE(DateSanity::hasTimedOut(now.addSecs(-2), 5.0f));
    EXPECT_TRUE(DateSanity::isLessThanDate(now, now));
    EXPECT_FALSE(DateSanity::isGreaterThanDate(now, now));
    EXPECT_TRUE(DateSanity::isLessThanDate(now, now.addMSecs(1)));
    EXPECT_TRUE(DateSanity::isGreaterThanDate(now.addMSecs(1), now));
    EXPECT_FALSE(DateSanity::isLessThanDate(now.addMSecs(1), now));
}

TEST(StringPercentEscapesTest, ReservedCharactersAreEscapedToo)
{
    using StringPercentEscapes::stringByAddingPercentEscapesProperlyUsingEncoding;
    EXPECT_EQ(stringByAddingPercentEscapesProperlyUsingEncoding(QStringLiteral("a/b'c d")),
              QStringLiteral("a%2Fb%27c%20d"));
    EXPECT_EQ(stringByAddingPercentEscapesProperlyUsingEncoding(QStringLiteral(":?#[]@!$&()*+,;=")),
              QStringLiteral("%3A%3F%23%5B%5D%40%21%24%26%28%29%2A%2B%2C%3B%3D"));
    EXPECT_EQ(stringByAddingPercentEscapesProperlyUsingEncoding(QStringLiteral("Az09-._~")),
              QStringLiteral("Az09-._~"));
    EXPECT_EQ(stringByAddingPercentEscapesProperlyUsingEncoding(QStringLiteral("é%")), QStringLiteral("%C3%A9%25"));
    EXPECT_EQ(stringByAddingPercentEscapesProperlyUsingEncoding(QStringLiteral("é"), QStringConverter::Latin1),
              QStringLiteral("%E9"));
}

TEST(ObjectOSStatusCheckingTest, StatusesBecomeErrors)
{
    using namespace ObjectOSStatusChecking;
    plat::ErrorPtr error;
    EXPECT_TRUE(check(0, &error, "never %@", QStringLiteral("made")));
    EXPECT_FALSE(error);
    EXPECT_FALSE(check(-50, &error, "Cannot set %@ on %d", QStringLiteral("volume"), 3));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -50);
    EXPECT_EQ(error->domain(), v3AppErrorDomain);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot set volume on 3"));

    error.reset();
    EXPECT_EQ(check(0, QSizeF(1, 2), QSizeF(3, 4), &error, QStringLiteral("unused")), QSizeF(1, 2));
    EXPECT_EQ(check(-1, QSizeF(1, 2), QSizeF(3, 4), &error, QStringLiteral("100%% busy")), QSizeF(3, 4));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("100% busy"));
}

TEST(ObjectOSStatusCheckingTest, ThrowingBlocksBecomeErrorsWithTheirCause)
{
    using namespace ObjectOSStatusChecking;
    plat::ErrorPtr error;
    EXPECT_TRUE(checkBlock([] {}, &error, "unused"));
    EXPECT_TRUE(checkBlock({}, &error, "unused"));
    EXPECT_FALSE(error);
    EXPECT_FALSE(checkBlock([] { throw plat::Exception(QStringLiteral("Audio"), QStringLiteral("unit died")); }, &error,
                            "Cannot start %@", QStringLiteral("the graph")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot start the graph"));
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->localizedDescription(), QStringLiteral("unit died"));
    // Other exceptions pass on.
    EXPECT_THROW(checkBlock([] { throw std::runtime_error("other"); }, &error, "x"), std::runtime_error);

    EXPECT_EQ(checkWithID<int>([] { return 42; }, &error, "unused"), 42);
    EXPECT_EQ(checkWithID<std::shared_ptr<int>>(
                  []() -> std::shared_ptr<int> { throw plat::Exception(QStringLiteral("X"), QStringLiteral("y")); },
                  &error, "failed"),
              nullptr);
}

// A line written to the master side reaches the task and comes back once:
// the slave side does not echo it.
TEST(TaskPTYTest, TaskTalksThroughTheTerminalWithoutEcho)
{
    QProcess task;
    plat::ErrorPtr error;
    std::unique_ptr<QFile> master = TaskPTY::masterSideOfPTYOrError(task, &error);
    ASSERT_TRUE(master) << (error ? error->description().toStdString() : std::string());
    task.start(QStringLiteral("head"), {QStringLiteral("-n1")});
    ASSERT_TRUE(task.waitForStarted(5000));
    ASSERT_EQ(master->write("hello\n"), 6);
    ASSERT_TRUE(task.waitForFinished(5000));

    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) {
        pollfd waitFor {int(master->handle()), POLLIN, 0};
        if (::poll(&waitFor, 1, 200) <= 0)
            break;
        char chunk[256];
        const qint64 count = ::read(int(master->handle()), chunk, sizeof chunk);
        if (count <= 0)
            break;
        received.append(chunk, count);
    }
    EXPECT_EQ(received, QByteArray("hello\r\n"));
}

TEST(DiscreteGraphicsSanityTest, PrimaryDisplayAnswersOnTheTestServer)
{
    VK_REQUIRE_DISPLAY();
    plat::ErrorPtr error;
    EXPECT_TRUE(DiscreteGraphicsSanity::ensureDiscreteGraphics(&error));
    EXPECT_FALSE(error);
}

TEST(DiscreteGraphicsSanityTest, FiveFailedAttemptsWithoutADisplay)
{
    // The shared display provider is made on first use: before it, take the
    // X server away from this process.
    qunsetenv("DISPLAY");
    QElapsedTimer clock;
    clock.start();
    plat::ErrorPtr error;
    const bool ensured = DiscreteGraphicsSanity::ensureDiscreteGraphics(&error);
    if (ensured)
        GTEST_SKIP() << "the display provider was made earlier in this process";
    EXPECT_GE(clock.elapsed(), 4 * DiscreteGraphicsSanity::kPauseBetweenAttemptsMs);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Unable to ensure discrete GPU is in use after 5 attemps"));
}

} // namespace
