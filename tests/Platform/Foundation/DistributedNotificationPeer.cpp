// The other process of the distributed-notification tests.
//
//   DistributedNotificationPeer post <name> <user info as JSON>
//       posts <name> twice: first with the sender "other", then with the
//       sender "peer", both with the user info; exits 0 once they are sent.
//   DistributedNotificationPeer echo <listen name> <reply name>
//       observes <listen name>, prints "ready" when it listens, and answers
//       the first such notification by posting <reply name> with the sender
//       "peer" and the same user info; exits 0 after answering, 2 when
//       nothing arrives within 20 seconds.
#include "Platform/Foundation/DistributedNotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <cstdio>

namespace {

using plat::DistributedNotificationCenter;

// A blocking call on the bus: it returns after every message sent before it
// has left this process.
void flushBus()
{
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                      "org.freedesktop.DBus", "GetId"));
}

int post(const QString &name, const QByteArray &json)
{
    const QVariantMap userInfo = QJsonDocument::fromJson(json).toVariant().toMap();
    auto &center = DistributedNotificationCenter::defaultCenter();
    plat::ErrorPtr error;
    if (!center.post(name, "other", userInfo, &error) || !center.post(name, "peer", userInfo, &error)) {
        std::fprintf(stderr, "post failed: %s\n", qPrintable(error->localizedDescription()));
        return 1;
    }
    flushBus();
    return 0;
}

int echo(QCoreApplication &app, const QString &listenName, const QString &replyName)
{
    auto &center = DistributedNotificationCenter::defaultCenter();
    plat::ErrorPtr error;
    auto token = center.addObserver(
        listenName, {},
        [&](const plat::Notification &n) {
            plat::ErrorPtr postError;
            const bool posted = center.post(replyName, "peer", n.userInfo(), &postError);
            flushBus();
            app.exit(posted ? 0 : 1);
        },
        &error);
    if (!token.isActive()) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(error->localizedDescription()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(20000, &app, [&app] { app.exit(2); });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == "post")
        return post(arguments[2], arguments[3].toUtf8());
    if (arguments.size() == 4 && arguments[1] == "echo")
        return echo(app, arguments[2], arguments[3]);
    std::fprintf(stderr, "usage: %s post <name> <json> | echo <listen name> <reply name>\n", argv[0]);
    return 64;
}
