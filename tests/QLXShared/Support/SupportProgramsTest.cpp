// The support request and the relaunch as the application does them: a copy
// of SupportProbe plays the application inside a bundle layout of its own
// (program folder, info keys, resources), and the programs it starts are
// copies of SupportArgRecorder (which writes down its arguments) or of the
// relaunch tool.
#include "tests/support/VkTest.h"

#include "Platform/Bundle/Bundle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

namespace {

const QString kProbe = QStringLiteral(VK_SUPPORT_PROBE);
const QString kProgramsArgRecorder = QStringLiteral(VK_ARG_RECORDER);
const QString kRelaunchTool = QStringLiteral(VK_RELAUNCH_TOOL);
const QString kProbeName = QStringLiteral("SupportProbe");

class SupportPrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(m_root.isValid());
        const QDir root(m_root.path());
        for (const char *folder : {"bin", "share/vortiq-kelvane", "home/Desktop", "home/.config", "home/.local/share"})
            ASSERT_TRUE(root.mkpath(QString::fromLatin1(folder)));
        ASSERT_TRUE(QFile::copy(kProbe, program()));
        QFile info(infoFile());
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                   "  <key>CFBundleName</key><string>Vortiq Kelvane</string>\n"
                   "  <key>CFBundleExecutable</key><string>SupportProbe</string>\n"
                   "  <key>CFBundleIdentifier</key><string>org.vortiq.kelvane</string>\n"
                   "  <key>CFBundleShortVersionString</key><string>3.1</string>\n"
                   "  <key>CFBundleVersion</key><string>3100</string>\n"
                   "</dict>\n</plist>\n");
    }

    QString path(const QString &relative) const { return QDir(m_root.path()).filePath(relative); }
    QString program() const { return path(QStringLiteral("bin/") + kProbeName); }
    QString infoFile() const { return path(QStringLiteral("share/vortiq-kelvane/Info.plist")); }
    QString recordFile() const { return path(QStringLiteral("record.txt")); }

    // Installs a copy of a program at the relative path, made executable.
    void install(const QString &source, const QString &relative)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
        ASSERT_TRUE(QFile::copy(source, path(relative)));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("home/.config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("home/.local/share")));
        environment.insert(QStringLiteral("VK_ARG_RECORD_FILE"), recordFile());
        environment.insert(QStringLiteral("VK_RELAUNCH_PID_FILE"), path(QStringLiteral("pid.txt")));
        environment.insert(QStringLiteral("VK_RELAUNCH_MARKER"), path(QStringLiteral("marker.txt")));
        return environment;
    }

    // Runs the probe; its standard output and error, or "" when it did not
    // end in time. Both go to a file, which the programs it starts inherit
    // and may still write to after it ended.
    QString run(const QStringList &arguments, qint64 *processID = nullptr)
    {
        return runAs(program(), arguments, processID);
    }

    QString runAs(const QString &executable, const QStringList &arguments, qint64 *processID = nullptr)
    {
        const QString outputFile = path(QStringLiteral("output.txt"));
        QFile::remove(outputFile);
        QProcess probe;
        probe.setProcessEnvironment(environment());
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.setStandardOutputFile(outputFile);
        probe.start(executable, arguments);
        if (!probe.waitForStarted(10000))
            return QString();
        if (processID)
            *processID = probe.processId();
        if (!probe.waitForFinished(30000)) {
            probe.kill();
            probe.waitForFinished();
            return QString();
        }
        QFile output(outputFile);
        return output.open(QIODevice::ReadOnly) ? QString::fromUtf8(output.readAll()) : QString();
    }

    // The argument lists the recorder wrote down, once `count` have arrived.
    std::vector<QStringList> recorded(size_t count)
    {
        std::vector<QStringList> lists;
        vktest::waitUntil(
            [&] {
                lists.clear();
                QFile file(recordFile());
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                for (const QByteArray &line : file.readAll().split('\n')) {
                    if (!line.isEmpty())
                        lists.push_back(QJsonDocument::fromJson(line).toVariant().toStringList());
                }
                return lists.size() >= count;
            },
            15000);
        return lists;
    }

    QTemporaryDir m_root;
};

TEST_F(SupportPrograms, TheSupportProgramGetsTheProductVersionsAndTheWindowSnapshot)
{
    install(kProgramsArgRecorder, QStringLiteral("bin/Vellimor.app/Contents/MacOS/Vellimor"));
    const QString output = run({QStringLiteral("kickoff-window")});
    EXPECT_TRUE(output.contains(QStringLiteral("result=YES"))) << qPrintable(output);
    const auto lists = recorded(1);
    ASSERT_EQ(lists.size(), 1u);
    const QString snapshot = path(QStringLiteral("home/Desktop/SupportProbe_screenshot.png"));
    EXPECT_EQ(lists[0].mid(1),
              (QStringList {QStringLiteral("-productName"), QStringLiteral("Vortiq Kelvane"),
                            QStringLiteral("-shortVersion"), QStringLiteral("3.1"), QStringLiteral("-longVersion"),
                            QStringLiteral("3100"), QStringLiteral("-imagePath"), snapshot}));
    const QImage image(snapshot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(320, 200));
}

TEST_F(SupportPrograms, WithoutAWindowTheSupportProgramGetsSixArguments)
{
    install(kProgramsArgRecorder, QStringLiteral("bin/Vellimor.app/Contents/MacOS/Vellimor"));
    const QString output = run({QStringLiteral("kickoff")});
    EXPECT_TRUE(output.contains(QStringLiteral("result=YES"))) << qPrintable(output);
    const auto lists = recorded(1);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].size(), 7);
    EXPECT_EQ(lists[0].mid(1, 2), (QStringList {QStringLiteral("-productName"), QStringLiteral("Vortiq Kelvane")}));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("home/Desktop/SupportProbe_screenshot.png"))));
}

TEST_F(SupportPrograms, AnInstalledFolderWithoutItsProgramStillCountsAsStarted)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("bin/Vellimor.app"))));
    const QString output = run({QStringLiteral("kickoff")});
    EXPECT_TRUE(output.contains(QStringLiteral("result=YES"))) << qPrintable(output);
    EXPECT_FALSE(QFileInfo::exists(recordFile()));
}

TEST_F(SupportPrograms, TheIdentityComesFromTheInfoKeys)
{
    const QString output = run({QStringLiteral("identity")});
    for (const QString &line :
         {QStringLiteral("version=3100"), QStringLiteral("short=3.1"), QStringLiteral("identifier=org.vortiq.kelvane"),
          QStringLiteral("name=SupportProbe"), QStringLiteral("bundleName=Vortiq Kelvane"),
          QStringLiteral("support=") + path(QStringLiteral("home/.local/share/Vortiq Kelvane")),
          QStringLiteral("appVersion=3.1.0 (3100)")})
        EXPECT_TRUE(output.contains(line + QLatin1Char('\n'))) << qPrintable(line) << "\n" << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("tmpName=org.vortiq.kelvane_"))) << qPrintable(output);
}

// Every part of the application finds one resource folder and one program
// folder, also when it was started through a link, and without its info file
// it still knows its name, identifier and versions (those built in).
TEST_F(SupportPrograms, AProgramStartedThroughALinkWithoutItsInfoFileKnowsItselfAndItsResources)
{
    ASSERT_TRUE(QFile::remove(infoFile()));
    ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("links")));
    const QString link = path(QStringLiteral("links/vortiq-kelvane"));
    ASSERT_TRUE(QFile::link(program(), link));

    const QString output = runAs(link, {QStringLiteral("identity")});
    const plat::Bundle &builtIn = plat::Bundle::main(); // this test's own: the built-in values and the build's file
    const QString resources = path(QStringLiteral("share/vortiq-kelvane"));
    for (const QString &line :
         {QStringLiteral("version=") + builtIn.version(), QStringLiteral("short=") + builtIn.shortVersion(),
          QStringLiteral("identifier=com.quillobrantex.Vortiq-Kelvane"), QStringLiteral("name=vortiq-kelvane"),
          QStringLiteral("bundleName=Vortiq Kelvane"),
          QStringLiteral("appVersion=%1 (%2)").arg(builtIn.shortVersion(), builtIn.version()),
          QStringLiteral("resources=") + resources,
          QStringLiteral("relaunchTool=") + resources + QStringLiteral("/relaunch.app/Contents/MacOS/relaunch"),
          QStringLiteral("supportProgram=") + path(QStringLiteral("bin/Vellimor.app"))})
        EXPECT_TRUE(output.contains(line + QLatin1Char('\n'))) << qPrintable(line) << "\n" << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("tmpName=com.quillobrantex.Vortiq-Kelvane_"))) << qPrintable(output);
    EXPECT_FALSE(output.contains(QStringLiteral("no_app_id")));
    EXPECT_GT(builtIn.version().toLongLong(), 0);
}

TEST_F(SupportPrograms, RelaunchStartsTheToolWithTheExecutableAndProcessIdThenQuits)
{
    install(kProgramsArgRecorder, QStringLiteral("share/vortiq-kelvane/relaunch.app/Contents/MacOS/relaunch"));
    qint64 processID = 0;
    const QString output = run({QStringLiteral("relaunch")}, &processID);
    EXPECT_TRUE(output.contains(QStringLiteral("quit=0"))) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("Args to relaunch: (")));
    const auto lists = recorded(1);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].mid(1), (QStringList {program(), QString::number(processID)}));
}

TEST_F(SupportPrograms, WithoutTheToolTheApplicationKeepsRunning)
{
    const QString output = run({QStringLiteral("relaunch")});
    EXPECT_TRUE(output.contains(QStringLiteral("quit=3"))) << qPrintable(output);
    EXPECT_FALSE(output.contains(QStringLiteral("Args to relaunch")));
}

TEST_F(SupportPrograms, TheRelaunchToolStartsTheApplicationAgainAfterItEnded)
{
    install(kRelaunchTool, QStringLiteral("share/vortiq-kelvane/relaunch.app/Contents/MacOS/relaunch"));
    qint64 processID = 0;
    const QString output = run({QStringLiteral("relaunch")}, &processID);
    EXPECT_TRUE(output.contains(QStringLiteral("quit=0"))) << qPrintable(output);
    QString marker;
    EXPECT_TRUE(vktest::waitUntil(
        [&] {
            QFile file(path(QStringLiteral("marker.txt")));
            marker = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            return !marker.isEmpty();
        },
        20000));
    const QStringList fields = marker.split(QLatin1Char(' '));
    ASSERT_EQ(fields.size(), 3) << qPrintable(marker);
    EXPECT_EQ(fields[0], QStringLiteral("relaunched"));
    EXPECT_NE(fields[1].toLongLong(), processID);
    EXPECT_EQ(fields[2], QStringLiteral("ended"));
}

} // namespace
