// One instance on the test session bus: this test process takes the
// program's bus name, as the running instance does, and the real program
// started a second time hands over its files and sign-in address and ends
// with status 0, refusing anything else with a message; xdg-open of an
// address, with the entry installed into a private data folder, reaches it
// the same way. Also the sorting of command lines and the desktop entry's
// check.
#include "Platform/Network/UrlSchemeEvents.h"

#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString programPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/vortiq-kelvane"));
}

} // namespace

TEST(SingleInstance, CommandLinesAreSortedIntoFilesAddressesAndRefusals)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile movie(folder.filePath(QStringLiteral("take one.mov")));
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.close();
    const auto sorted = plat::UrlSchemeEvents::sortLaunchArguments(
        {QStringLiteral("-lowSpaceThreshold"), QStringLiteral("1000"), QStringLiteral("--verbose"),
         QStringLiteral("take one.mov"), QUrl::fromLocalFile(movie.fileName()).toString(),
         QStringLiteral("qlx://signin?code=7"), QStringLiteral("https://example.org/x"), QStringLiteral("missing.mov"),
         folder.path()},
        folder.path());
    const QString canonical = QDir::cleanPath(QFileInfo(movie.fileName()).absoluteFilePath());
    EXPECT_EQ(sorted.files, (QStringList {canonical, canonical}));
    EXPECT_EQ(sorted.addresses, QList<QUrl> {QUrl(QStringLiteral("qlx://signin?code=7"))});
    EXPECT_EQ(sorted.refused,
              (QStringList {QStringLiteral("https://example.org/x"), QStringLiteral("missing.mov"), folder.path()}));
}

TEST(SingleInstance, ASecondLaunchHandsItsFilesAndAddressesToTheFirst)
{
    ASSERT_TRUE(vktest::hasSessionBus()) << "the hand-over goes over the test session bus";
    ASSERT_TRUE(vktest::hasDisplay());
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString moviePath = home.filePath(QStringLiteral("recorded.mov"));
    QFile movie(moviePath);
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.close();

    QList<QStringList> filesSeen;
    QList<QUrl> addressesSeen;
    const quint64 files = plat::UrlSchemeEvents::setFilesHandler([&](const QStringList &paths) { filesSeen << paths; });
    const quint64 addresses = plat::UrlSchemeEvents::setHandler([&](const QUrl &url) { addressesSeen << url; });
    plat::ErrorPtr error;
    ASSERT_TRUE(plat::UrlSchemeEvents::listenOnSessionBus(&error))
        << (error ? error->localizedDescription().toStdString() : std::string());

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(home.path());
    second.start(programPath(), {QStringLiteral("recorded.mov"), QStringLiteral("qlx://signin?code=42"),
                                 QStringLiteral("https://example.org/elsewhere")});
    ASSERT_TRUE(second.waitForStarted(10000));
    // The hand-over is answered by this process's main loop: keep it running.
    const bool ended = vktest::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 60000);
    if (!ended) {
        second.kill();
        second.waitForFinished(5000);
    }
    plat::UrlSchemeEvents::stopListening();
    plat::UrlSchemeEvents::clearFilesHandler(files);
    plat::UrlSchemeEvents::clearHandler(addresses);
    ASSERT_TRUE(ended) << "the second start never ended";
    const QString errors = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << errors.toStdString();
    ASSERT_EQ(filesSeen.size(), 1);
    EXPECT_EQ(filesSeen[0], QStringList {QDir::cleanPath(QFileInfo(moviePath).absoluteFilePath())});
    EXPECT_EQ(addressesSeen, QList<QUrl> {QUrl(QStringLiteral("qlx://signin?code=42"))});
    EXPECT_TRUE(errors.contains(QStringLiteral("https://example.org/elsewhere"))) << errors.toStdString();
}

TEST(SingleInstance, XdgOpenOfAnAddressReachesTheRunningInstance)
{
    ASSERT_TRUE(vktest::hasSessionBus());
    ASSERT_TRUE(vktest::hasDisplay());
    // xdg-open splits its data folders at spaces: a folder name without any.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vk-xdg-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    ASSERT_FALSE(home.path().contains(QLatin1Char(' ')));
    // The entry installed into a private data folder, starting this build's program.
    const QString applications = home.filePath(QStringLiteral("data/applications"));
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile source(QDir(QCoreApplication::applicationDirPath())
                     .filePath(QStringLiteral("../share/applications/vortiq-kelvane.desktop")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString entry = QString::fromUtf8(source.readAll());
    entry.replace(QStringLiteral("Exec=vortiq-kelvane %U"),
                  QStringLiteral("Exec=%1 %U").arg(QFileInfo(programPath()).canonicalFilePath()));
    QFile installed(QDir(applications).filePath(QStringLiteral("vortiq-kelvane.desktop")));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.write(entry.toUtf8());
    installed.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    for (const char *desktop :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        environment.remove(QString::fromLatin1(desktop));
    QProcess mime;
    mime.setProcessEnvironment(environment);
    mime.start(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("vortiq-kelvane.desktop"),
                                            QStringLiteral("x-scheme-handler/qlx")});
    ASSERT_TRUE(mime.waitForFinished(30000));
    ASSERT_EQ(mime.exitCode(), 0) << mime.readAllStandardError().toStdString();

    QList<QUrl> addressesSeen;
    const quint64 addresses = plat::UrlSchemeEvents::setHandler([&](const QUrl &url) { addressesSeen << url; });
    plat::ErrorPtr error;
    ASSERT_TRUE(plat::UrlSchemeEvents::listenOnSessionBus(&error))
        << (error ? error->localizedDescription().toStdString() : std::string());
    QProcess open;
    open.setProcessEnvironment(environment);
    open.setProcessChannelMode(QProcess::MergedChannels);
    open.start(QStringLiteral("xdg-open"), {QStringLiteral("qlx://signin?code=99")});
    ASSERT_TRUE(open.waitForStarted(10000));
    const bool arrived = vktest::waitUntil([&] { return !addressesSeen.isEmpty(); }, 60000);
    vktest::waitUntil([&] { return open.state() == QProcess::NotRunning; }, 30000);
    if (open.state() != QProcess::NotRunning) {
        open.kill();
        open.waitForFinished(5000);
    }
    plat::UrlSchemeEvents::stopListening();
    plat::UrlSchemeEvents::clearHandler(addresses);
    ASSERT_TRUE(arrived) << open.readAll().toStdString();
    EXPECT_EQ(addressesSeen, QList<QUrl> {QUrl(QStringLiteral("qlx://signin?code=99"))});
}

TEST(SingleInstance, FilesFromTheBusAreOnlyExistingRegularFiles)
{
    QStringList seen;
    const quint64 token = plat::UrlSchemeEvents::setFilesHandler([&](const QStringList &paths) { seen = paths; });
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("a.mp4")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(plat::UrlSchemeEvents::deliverFiles(
        {QStringLiteral("relative.mp4"), folder.path(), folder.filePath(QStringLiteral("gone.mp4"))}));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(plat::UrlSchemeEvents::deliverFiles({QStringLiteral("relative.mp4"), file.fileName()}));
    EXPECT_EQ(seen, QStringList {QDir::cleanPath(file.fileName())});
    plat::UrlSchemeEvents::clearFilesHandler(token);
    EXPECT_FALSE(plat::UrlSchemeEvents::deliverFiles({file.fileName()})) << "no handler";
}

TEST(SingleInstance, TheDesktopEntryValidates)
{
    const QString entry = QDir(QCoreApplication::applicationDirPath())
                              .filePath(QStringLiteral("../share/applications/vortiq-kelvane.desktop"));
    ASSERT_TRUE(QFileInfo::exists(entry)) << "staged by the build: " << entry.toStdString();
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate is part of the test tools";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=vortiq-kelvane %U")));
    EXPECT_TRUE(text.contains(QStringLiteral("video/quicktime;video/mp4;")));
    for (const char *size : {"16x16", "48x48", "256x256", "512x512"})
        EXPECT_TRUE(QFileInfo::exists(
            QDir(QCoreApplication::applicationDirPath())
                .filePath(
                    QStringLiteral("../share/icons/hicolor/%1/apps/vortiq-kelvane.png").arg(QLatin1String(size)))))
            << size;
}
