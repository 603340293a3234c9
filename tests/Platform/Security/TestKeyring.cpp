#include "tests/Platform/Security/TestKeyring.h"

#include "tests/support/VkTest.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>

namespace vktest {

TestKeyring::TestKeyring()
    : m_daemon(std::make_unique<QProcess>())
{
    if (!hasSessionBus())
        return;
    m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon->start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--replace"),
                     QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
    if (!m_daemon->waitForStarted(5000))
        return;
    // The password makes (or unlocks) the login keyring, the default collection.
    m_daemon->write("vk-test");
    m_daemon->closeWriteChannel();
    m_running = waitUntil(
        [] {
            auto *bus = QDBusConnection::sessionBus().interface();
            return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        },
        10000);
    // The login collection becomes the default a moment after the name appears.
    m_running = m_running
                && waitUntil(
                    [] {
                        QDBusMessage call = QDBusMessage::createMethodCall(
                            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
                        call << QStringLiteral("default");
                        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
                        return reply.type() == QDBusMessage::ReplyMessage
                               && reply.arguments().value(0).value<QDBusObjectPath>().path() != QLatin1String("/");
                    },
                    10000);
}

TestKeyring::~TestKeyring()
{
    if (m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(3000))
            m_daemon->kill();
        m_daemon->waitForFinished(1000);
    }
}

} // namespace vktest
