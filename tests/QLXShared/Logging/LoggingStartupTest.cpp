// What logging does when the library is loaded, seen from a separate
// program (LoggingProbe) run with settings of the test's making.
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kProbe = QStringLiteral(VK_LOGGING_PROBE);
// The settings domain of a program whose settings are opened at load,
// before it names itself.
const QString kLoadTimeDomain = QStringLiteral("Vortiq Kelvane");

class LoggingStartupTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_home.isValid()); }

    QString configHome() const { return m_home.filePath(QStringLiteral("config")); }

    // Writes settings of a domain into the probe's configuration folder.
    void writeSettings(const QString &domain, const QVariantMap &values)
    {
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
        {
            plat::UserDefaults settings(domain, plat::UserDefaults::Storage::Persistent);
            for (auto it = values.constBegin(); it != values.constEnd(); ++it)
                ASSERT_TRUE(settings.setObject(it.value(), it.key()));
            ASSERT_TRUE(settings.synchronize());
        }
        qputenv("XDG_CONFIG_HOME", saved);
    }

    // Runs the program and answers its stderr.
    QString run(const QString &program, const QStringList &arguments) { return runFor(program, arguments).error; }

    struct Output
    {
        QString output;
        QString error;
    };

    Output runFor(const QString &program, const QStringList &arguments)
    {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        probe.setProcessEnvironment(environment);
        probe.start(program, arguments);
        EXPECT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        const QString error = QString::fromUtf8(probe.readAllStandardError());
        EXPECT_EQ(probe.exitCode(), 0) << qPrintable(error);
        return {QString::fromUtf8(probe.readAllStandardOutput()), error};
    }

    QTemporaryDir m_home;
};

TEST_F(LoggingStartupTest, WithoutTheSwitchNothingIsLoggedAndLoadingSaysSoOnce)
{
    const QString output = run(kProbe, {QStringLiteral("log")});
    EXPECT_EQ(output.count(QStringLiteral("Logging now: Disabled")), 1) << qPrintable(output);
    EXPECT_FALSE(output.contains(QStringLiteral("Logging now: Enabled")));
    EXPECT_FALSE(output.contains(QStringLiteral("probe "))) << qPrintable(output);
}

TEST_F(LoggingStartupTest, WithTheSwitchTheDefaultsLogErrorsAndWarningsOfBothScopes)
{
    writeSettings(kLoadTimeDomain, {{QStringLiteral("qlxLoggingEnabled"), true}});
    const QString output = run(kProbe, {QStringLiteral("log")});
    EXPECT_FALSE(output.contains(QStringLiteral("Logging now:"))) << qPrintable(output);
    for (const char *scope : {"application", "shared"}) {
        EXPECT_TRUE(output.contains(QStringLiteral("probe %1 error\n").arg(QLatin1String(scope))))
            << qPrintable(output);
        EXPECT_TRUE(output.contains(QStringLiteral("probe %1 warning\n").arg(QLatin1String(scope))));
        EXPECT_FALSE(output.contains(QStringLiteral("probe %1 info").arg(QLatin1String(scope))));
        EXPECT_FALSE(output.contains(QStringLiteral("probe %1 verbose").arg(QLatin1String(scope))));
    }
    EXPECT_FALSE(output.contains(QStringLiteral("probe audio area")));
}

// The program returns while thousands of lines are still queued: the logging
// thread writes them while the program's statics (Qt's calendars and locales
// among them) are being destroyed. Every line must still come out whole, with
// its date, and the program must not crash on its way out.
TEST_F(LoggingStartupTest, LinesQueuedAtExitAreAllWrittenWhole)
{
    writeSettings(kLoadTimeDomain, {{QStringLiteral("qlxLoggingEnabled"), true}});
    constexpr int kLines = 3000;
    const QRegularExpression wholeLine(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[main\\] probe line \\d+$"),
        QRegularExpression::MultilineOption);
    for (int run = 0; run < 10; ++run) {
        const QString output = this->run(kProbe, {QStringLiteral("log-at-exit"), QString::number(kLines)});
        ASSERT_EQ(output.count(wholeLine), kLines) << "run " << run << "\n" << qPrintable(output.right(400));
        ASSERT_TRUE(output.endsWith(QStringLiteral("probe line %1\n").arg(kLines - 1))) << "run " << run;
    }
}

TEST_F(LoggingStartupTest, LevelsAndAreasComeFromTheSettings)
{
    writeSettings(kLoadTimeDomain, {{QStringLiteral("qlxLoggingEnabled"), true},
                                    {QStringLiteral("sharedLoggingLevel"), 0},
                                    {QStringLiteral("applicationLoggingLevel"), 4},
                                    {QStringLiteral("kLoggingAudio"), true}});
    const QString output = run(kProbe, {QStringLiteral("log")});
    EXPECT_TRUE(output.contains(QStringLiteral("probe application verbose\n"))) << qPrintable(output);
    EXPECT_FALSE(output.contains(QStringLiteral("probe shared error")));
    EXPECT_TRUE(output.contains(QStringLiteral("probe audio area\n")));
}

// A program whose info keys ask for in-memory settings ignores the
// settings file: logging stays off although the file switches it on.
TEST_F(LoggingStartupTest, TheInfoKeyForNonPersistentLoggingKeepsTheSettingsFileOut)
{
    writeSettings(kLoadTimeDomain, {{QStringLiteral("qlxLoggingEnabled"), true}});
    const QString name = QFileInfo(kProbe).fileName();
    const QDir bundle(m_home.filePath(QStringLiteral("bundle")));
    ASSERT_TRUE(bundle.mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(bundle.mkpath(QStringLiteral("share/vortiq-kelvane")));
    const QString program = bundle.filePath(QStringLiteral("bin/") + name);
    ASSERT_TRUE(QFile::copy(kProbe, program));
    QFile info(bundle.filePath(QStringLiteral("share/vortiq-kelvane/Info.plist")));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "  <key>QLXNonPersistentLogging</key><false/>\n"
               "</dict>\n</plist>\n");
    info.close();

    const QString output = run(program, {QStringLiteral("log")});
    EXPECT_EQ(output.count(QStringLiteral("Using non-persistent logging")), 1) << qPrintable(output);
    EXPECT_EQ(output.count(QStringLiteral("Logging now: Disabled")), 1);
    EXPECT_FALSE(output.contains(QStringLiteral("probe ")));
}

TEST_F(LoggingStartupTest, ALoggingDomainFromTheCommandLineAddsItsSettings)
{
    writeSettings(QStringLiteral("LoggingProbeSuite"),
                  {{QStringLiteral("qlxLoggingEnabled"), true},
                   {QStringLiteral("kLoggingAudio"), true},
                   {QStringLiteral("unrelatedSetting"), QStringLiteral("kept out")}});
    const QString output = run(
        kProbe, {QStringLiteral("suite"), QStringLiteral("-QLXLoggingDomain"), QStringLiteral("LoggingProbeSuite")});
    EXPECT_EQ(output.count(QStringLiteral("Making app use logging domain LoggingProbeSuite (from args)")), 1)
        << qPrintable(output);
    EXPECT_EQ(output.count(QStringLiteral("Logging now: Enabled")), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("probe audio area\n")));
    EXPECT_TRUE(output.contains(QStringLiteral("probe application warning\n")));
}

TEST_F(LoggingStartupTest, WithoutALoggingDomainTheSuitesChangeNothing)
{
    const QString output = run(kProbe, {QStringLiteral("suite")});
    EXPECT_FALSE(output.contains(QStringLiteral("Making app use logging domain")));
    EXPECT_FALSE(output.contains(QStringLiteral("probe ")));
}

// The application's settings are made while the library loads, before the
// program makes its application object; still they take the command line's
// "-key value" pairs, and a change made just before quitting is saved.
TEST_F(LoggingStartupTest, SettingsMadeAtLoadTakeTheCommandLine)
{
    const Output output = runFor(kProbe,
                                 {QStringLiteral("settings"), QStringLiteral("-dontRunTap"), QStringLiteral("YES"),
                                  QStringLiteral("-probeText"), QStringLiteral("from the command line"),
                                  QStringLiteral("-probeNumber"), QStringLiteral("42")});
    EXPECT_TRUE(output.output.contains(QStringLiteral("dontRunTap=1\n"))) << qPrintable(output.output);
    EXPECT_TRUE(output.output.contains(QStringLiteral("probeText=from the command line\n")));
    EXPECT_TRUE(output.output.contains(QStringLiteral("probeNumber=42\n")));

    const Output plain = runFor(kProbe, {QStringLiteral("settings")});
    EXPECT_TRUE(plain.output.contains(QStringLiteral("dontRunTap=0\nprobeText=\nprobeNumber=0\n")))
        << qPrintable(plain.output);
}

TEST_F(LoggingStartupTest, AChangeMadeJustBeforeQuittingIsSaved)
{
    run(kProbe, {QStringLiteral("settings-quit"), QStringLiteral("lastWords"), QStringLiteral("saved on the way out")});
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    const plat::UserDefaults settings(kLoadTimeDomain, plat::UserDefaults::Storage::Persistent);
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(settings.stringForKey(QStringLiteral("lastWords")), QStringLiteral("saved on the way out"));
}

// The test programs load the logging as well, which opens the standard
// settings before main gives the process folders of its own. ctest gives
// every test a home of its own for that (tests/CMakeLists.txt): otherwise
// all test processes shared one settings file, and one process's log levels
// and logging switch reached another mid-case.
TEST(LoggingStartupInTheTests, TheSettingsOpenedAtLoadAreThisTestsOwn)
{
    const QString path = plat::UserDefaults::standardUserDefaults().filePath();
    EXPECT_TRUE(path.contains(QStringLiteral("/vk-tests/LoggingStartupInTheTests/"))) << qPrintable(path);
}

} // namespace
