// A program that loads the base library as the application does, for the
// tests of what logging does at load and between processes.
//
//   LoggingProbe log
//       logs one line of each flag in both scopes ("probe application error",
//       "probe shared verbose", …) and one in the area kLoggingAudio
//       ("probe audio area"), then exits 0 at once.
//   LoggingProbe log-at-exit <count> [-key value …]
//       logs <count> warnings ("probe line 0" …) asynchronously and returns
//       from main at once, so the logging thread is still writing them while
//       the program's statics are destroyed.
//   LoggingProbe suite -QLXLoggingDomain <name>
//       takes the logging domain from the command line, then as log.
//   LoggingProbe listen <sender>
//       registers a logging change handler that applies the broadcasts sent
//       by <sender>; prints "ready <its own sender>" when it listens and
//       "applied shared=<mask> application=<mask> areas=<mask> enabled=<0|1>"
//       after each one it applies; exits 0 two seconds after the first, 2
//       when none arrives within 20 seconds.
//   LoggingProbe settings [-key value …]
//       prints what the application's settings (made while the library
//       loaded) answer: "dontRunTap=<0|1>", "probeText=<text>",
//       "probeNumber=<integer>".
//   LoggingProbe settings-quit <key> <text>
//       runs the event loop, stores the text under the key in the
//       application's settings and quits the loop at once, as a change made
//       just before the user quits.
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Logging/Logging.h"
#include "QLXShared/Source/Logging/LoggingChangeHandler.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <cstdio>

namespace {

int logEveryFlag()
{
    const struct
    {
        qint32 flag;
        const char *name;
    } flags[] = {{kQLXLogFlagError, "error"},
                 {kQLXLogFlagWarning, "warning"},
                 {kQLXLogFlagInfo, "info"},
                 {kQLXLogFlagVerbose, "verbose"}};
    for (const auto &flag : flags) {
        QLXLog(flag.flag, kQLXLogAsync, "probe application %s", flag.name);
        QLXSharedLog(flag.flag, kQLXLogAsync, "probe shared %s", flag.name);
    }
    QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "probe audio area");
    // No flush: what is still queued when the program ends is written on its way out.
    return 0;
}

int logAtExit(int count)
{
    for (int i = 0; i < count; ++i)
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "probe line %d", i);
    return 0;
}

class ApplyingHandler final : public LoggingChangeHandler
{
public:
    ApplyingHandler(QString sender, QCoreApplication &app)
        : m_sender(std::move(sender))
        , m_app(app)
    {}

    void loggingOptionsChanged(const plat::Notification &notification) override
    {
        if (notification.object().string() != m_sender)
            return;
        Logging::defaultLogger()->updateLoggingPreferencesBecauseOfNotification(notification);
        std::printf("applied shared=%d application=%d areas=%llu enabled=%d\n", Logging::sharedLoggingLevel(),
                    Logging::applicationLoggingLevel(),
                    static_cast<unsigned long long>(additionalApplicationLogLevel.load()),
                    Logging::loggingEnabled() ? 1 : 0);
        std::fflush(stdout);
        if (!m_applied) {
            m_applied = true;
            QTimer::singleShot(2000, &m_app, [this] { m_app.exit(0); });
        }
    }

private:
    QString m_sender;
    QCoreApplication &m_app;
    bool m_applied = false;
};

int listen(QCoreApplication &app, const QString &sender)
{
    const auto handler = std::make_shared<ApplyingHandler>(sender, app);
    Logging::registerLoggingChangeHandler(handler);
    std::printf("ready %s\n", qPrintable(Logging::defaultLogger()->description()));
    std::fflush(stdout);
    QTimer::singleShot(20000, &app, [&app] { app.exit(2); });
    return app.exec();
}

int printSettings()
{
    const plat::UserDefaults &settings = plat::UserDefaults::standardUserDefaults();
    std::printf("dontRunTap=%d\nprobeText=%s\nprobeNumber=%lld\n",
                settings.boolForKey(QStringLiteral("dontRunTap")) ? 1 : 0,
                qPrintable(settings.stringForKey(QStringLiteral("probeText"))),
                static_cast<long long>(settings.integerForKey(QStringLiteral("probeNumber"))));
    return 0;
}

int changeAndQuit(QCoreApplication &app, const QString &key, const QString &text)
{
    QTimer::singleShot(0, &app, [&app, key, text] {
        plat::UserDefaults::standardUserDefaults().setObject(text, key);
        app.quit();
    });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString mode = arguments.value(1);
    if (mode == QLatin1String("log"))
        return logEveryFlag();
    if (mode == QLatin1String("log-at-exit") && arguments.size() >= 3)
        return logAtExit(arguments[2].toInt());
    if (mode == QLatin1String("suite")) {
        Logging::registerAlternateSuites();
        return logEveryFlag();
    }
    if (mode == QLatin1String("listen") && arguments.size() == 3)
        return listen(app, arguments[2]);
    if (mode == QLatin1String("settings"))
        return printSettings();
    if (mode == QLatin1String("settings-quit") && arguments.size() == 4)
        return changeAndQuit(app, arguments[2], arguments[3]);
    std::fprintf(stderr,
                 "usage: %s log | log-at-exit <count> | suite -QLXLoggingDomain <name> | listen <sender> | settings "
                 "[-key value …]"
                 " | settings-quit <key> <text>\n",
                 argv[0]);
    return 64;
}
