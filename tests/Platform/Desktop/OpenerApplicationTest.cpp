// Opening a file with a chosen desktop entry: the Exec line split by the
// quoting rules with the file in place of its field code, and a real program
// started without a shell.
#include "Platform/Desktop/Opener.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

QString writeDesktopEntry(const QTemporaryDir &folder, const QString &name, const QString &body)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body.toUtf8());
    return path;
}

} // namespace

TEST(OpenerApplicationTest, ExecLinesBecomeArgumentLists)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = QStringLiteral("/tmp/my movie.mov");
    const QString url = QStringLiteral("file:///tmp/my%20movie.mov");
    struct Case
    {
        const char *what;
        QString execLine;
        QStringList expected; // empty: refused
    };
    const std::vector<Case> cases = {
        {"plain %f",
         QStringLiteral("editor --import %f"),
         {QStringLiteral("editor"), QStringLiteral("--import"), file}},
        {"address list", QStringLiteral("editor %U"), {QStringLiteral("editor"), url}},
        {"no field code: file added",
         QStringLiteral("editor -n"),
         {QStringLiteral("editor"), QStringLiteral("-n"), file}},
        {"quoted with escapes",
         QStringLiteral("\"/opt/My Editor/bin/run\" \"a \\\\\"b\\\\\" \\\\$c\" %f"),
         {QStringLiteral("/opt/My Editor/bin/run"), QStringLiteral("a \"b\" $c"), file}},
        {"string escapes",
         QStringLiteral("editor\\sfirst %f"),
         {QStringLiteral("editor"), QStringLiteral("first"), file}},
        {"icon, name, percent and deprecated codes",
         QStringLiteral("editor %i --title=%c 100%% %d %f"),
         {QStringLiteral("editor"), QStringLiteral("--icon"), QStringLiteral("editor-icon"),
          QStringLiteral("--title=Editor"), QStringLiteral("100%"), file}},
        {"unterminated quote", QStringLiteral("editor \"open %f"), {}},
        {"unknown field code", QStringLiteral("editor %z %f"), {}},
        {"empty", QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString entry = writeDesktopEntry(
            folder, QStringLiteral("case.desktop"),
            QStringLiteral(
                "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\nIcon=editor-icon\nExec=")
                + c.execLine + QStringLiteral("\n\n[Desktop Action Other]\nExec=other %f\n"));
        plat::ErrorPtr error;
        const auto command = plat::Opener::commandForDesktopEntry(entry, file, &error);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(command);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), plat::Opener::kCannotOpenWithApplication);
        } else {
            ASSERT_TRUE(command) << (error ? error->localizedDescription().toStdString() : "");
            EXPECT_EQ(*command, c.expected);
        }
    }
    const QString link = writeDesktopEntry(folder, QStringLiteral("link.desktop"),
                                           QStringLiteral("[Desktop Entry]\nType=Link\nURL=https://example.com\n"));
    EXPECT_FALSE(plat::Opener::commandForDesktopEntry(link, file));
}

TEST(OpenerApplicationTest, StartsTheProgramWithoutAShell)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString output = folder.filePath(QStringLiteral("arguments.txt"));
    const QString script = folder.filePath(QStringLiteral("record-arguments"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nout=\"$1\"\nshift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
                   "mv \"$out.part\" \"$out\"\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }
    // A name that a shell would run a command from.
    const QString movie = folder.filePath(QStringLiteral("movie $(touch pwned) ; x.mov"));
    {
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString entry = writeDesktopEntry(
        folder, QStringLiteral("recorder.desktop"),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"%1\" \"%2\" --open %f\n")
            .arg(script, output));
    plat::DesktopOpener opener;
    plat::ErrorPtr error;
    ASSERT_TRUE(opener.openFileWithApplication(movie, entry, &error))
        << (error ? error->localizedDescription().toStdString() : "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!QFile::exists(output) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QFile recorded(output);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << "the program never ran";
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()), QStringLiteral("--open\n%1\n").arg(movie));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));

    // Failures: no such entry, no such file, a program that does not exist.
    EXPECT_FALSE(opener.openFileWithApplication(movie, QStringLiteral("no.such.Application.desktop"), &error));
    EXPECT_FALSE(opener.openFileWithApplication(folder.filePath(QStringLiteral("none.mov")), entry, &error));
    const QString broken = writeDesktopEntry(folder, QStringLiteral("broken.desktop"),
                                             QStringLiteral("[Desktop Entry]\nType=Application\nExec=%1 %f\n")
                                                 .arg(folder.filePath(QStringLiteral("not-there"))));
    error.reset();
    EXPECT_FALSE(opener.openFileWithApplication(movie, broken, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), plat::Opener::kErrorDomain);
}

TEST(OpenerApplicationTest, EntriesAreFoundByIdentifier)
{
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    ASSERT_TRUE(QDir(dataHome.path()).mkpath(QStringLiteral("applications")));
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    QFile entry(dataHome.filePath(QStringLiteral("applications/org.example.Viewer.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nExec=viewer %f\n");
    entry.close();
    EXPECT_EQ(plat::Opener::desktopEntryPath(QStringLiteral("org.example.Viewer")), entry.fileName());
    EXPECT_EQ(plat::Opener::desktopEntryPath(QStringLiteral("org.example.Viewer.desktop")), entry.fileName());
    EXPECT_TRUE(plat::Opener::desktopEntryPath(QStringLiteral("org.example.Missing")).isEmpty());
    EXPECT_TRUE(plat::Opener::desktopEntryPath(QStringLiteral("../applications/org.example.Viewer.desktop")).isEmpty());
    EXPECT_EQ(plat::Opener::desktopEntryPath(entry.fileName()), entry.fileName());
    if (previous.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previous);
}
