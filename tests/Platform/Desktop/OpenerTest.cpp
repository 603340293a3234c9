#include "Platform/Desktop/LocalizedDateFormat.h"
#include "Platform/Desktop/Opener.h"

#include "tests/support/FakeBusService.h"
#include "tests/support/VkTest.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(OpenerTest, RevealAsksTheFileManagerOverTheBus)
{
    VK_REQUIRE_SESSION_BUS();
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("a b.gif"));
    const QString second = folder.filePath(QStringLiteral("c.png"));
    for (const QString &path : {first, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FakeBusService fileManager(plat::DesktopOpener::kFileManagerService, plat::DesktopOpener::kFileManagerPath,
                               [](const QDBusMessage &call) { return call.createReply(); });
    ASSERT_TRUE(fileManager.isRegistered());
    plat::DesktopOpener opener;
    EXPECT_FALSE(opener.revealInFileManager({}));
    EXPECT_FALSE(opener.revealInFileManager({folder.filePath(QStringLiteral("missing"))}));
    EXPECT_TRUE(opener.revealInFileManager({first, folder.filePath(QStringLiteral("missing")), second}));
    ASSERT_TRUE(vktest::waitUntil([&] { return !fileManager.calls().empty(); }));
    const auto calls = fileManager.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].interface, plat::DesktopOpener::kFileManagerService);
    EXPECT_EQ(calls[0].member, QStringLiteral("ShowItems"));
    ASSERT_EQ(calls[0].arguments.size(), 2);
    EXPECT_EQ(calls[0].arguments[0].toStringList(),
              QStringList({QUrl::fromLocalFile(first).toString(QUrl::FullyEncoded),
                           QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded)}));
}

TEST(OpenerTest, OnlyWebAddressesGoToTheBrowser)
{
    plat::DesktopOpener opener;
    for (const char *refused : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@example.org",
                                "ftp://example.org/", "https://", "not a url"})
        EXPECT_FALSE(opener.openInBrowser(QUrl(QString::fromLatin1(refused)))) << refused;
    EXPECT_FALSE(opener.openFile(QStringLiteral("/nonexistent/movie.mov")));
    // Only mail links with an address go to the mail program.
    for (const char *refused : {"mailto:", "https://example.org/", "file:///etc/passwd", "javascript:alert(1)"})
        EXPECT_FALSE(opener.openMailLink(QUrl(QString::fromLatin1(refused)))) << refused;
    EXPECT_TRUE(plat::Opener::isMailLink(QUrl(QStringLiteral("mailto:help@example.org?subject=a%26b"))));
    EXPECT_TRUE(plat::Opener::isMailLink(QUrl(QStringLiteral("mailto:?to=help%40example.org&subject=x"))));
    EXPECT_FALSE(plat::Opener::isMailLink(QUrl(QStringLiteral("mailto:?subject=x"))));
}

TEST(OpenerTest, RecordingOpenerStandsInForTheDesktop)
{
    auto recording = std::make_shared<plat::RecordingOpener>();
    plat::Opener::setShared(recording);
    EXPECT_EQ(plat::Opener::shared(), recording);
    EXPECT_TRUE(plat::Opener::shared()->openInBrowser(QUrl(QStringLiteral("https://example.org/watch?v=1"))));
    EXPECT_FALSE(plat::Opener::shared()->openInBrowser(QUrl(QStringLiteral("file:///etc/passwd"))));
    plat::Opener::shared()->revealInFileManager({QStringLiteral("/tmp")});
    EXPECT_TRUE(plat::Opener::shared()->openMailLink(QUrl(QStringLiteral("mailto:help@example.org"))));
    const auto requests = recording->requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].kind, plat::RecordingOpener::Kind::Mail);
    EXPECT_EQ(requests[0].kind, plat::RecordingOpener::Kind::Browse);
    EXPECT_EQ(requests[0].url, QUrl(QStringLiteral("https://example.org/watch?v=1")));
    EXPECT_EQ(requests[2].kind, plat::RecordingOpener::Kind::Reveal);
    EXPECT_EQ(requests[2].paths, QStringList({QStringLiteral("/tmp")}));
    plat::Opener::setShared(nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<plat::DesktopOpener>(plat::Opener::shared()));
}

TEST(LocalizedDateFormatTest, StylesInKnownLocales)
{
    const QDateTime when(QDate(2026, 12, 13), QTime(16, 5, 6), Qt::LocalTime);
    struct Case
    {
        const char *locale;
        plat::DateFormatStyle date;
        plat::DateFormatStyle time;
        const char *expected;
    };
    using S = plat::DateFormatStyle;
    const std::vector<Case> cases = {
        {"en_US", S::Medium, S::Medium, "Dec 13, 2026 4:05:06 PM"},
        {"en_US", S::Medium, S::None, "Dec 13, 2026"},
        {"en_US", S::Full, S::None, "Sunday, December 13, 2026"},
        {"en_US", S::None, S::Short, "4:05 PM"},
        {"de_DE", S::Medium, S::Medium, "13. Dez. 2026 16:05:06"},
        {"de_DE", S::Long, S::None, "13. Dezember 2026"},
        {"de_DE", S::Short, S::Short, "13.12.26 16:05"},
    };
    for (const Case &c : cases) {
        QString text = plat::localizedDateString(when, c.date, c.time, QLocale(QString::fromLatin1(c.locale)));
        text.replace(QChar(0x202f), QLatin1Char(' ')); // narrow no-break space before AM/PM in newer data
        EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.locale;
    }
    EXPECT_EQ(plat::localizedDateString(QDateTime(), S::Medium, S::Medium), QString());
}

} // namespace
