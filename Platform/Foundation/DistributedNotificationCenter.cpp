#include "Platform/Foundation/DistributedNotificationCenter.h"

#include "Platform/Foundation/DistributedNotificationReceiver.h"
#include "Platform/Foundation/NotificationObserverList.h"
#include "Platform/Foundation/PropertyListCodec.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>

namespace plat {

const QString kDistributedNotificationErrorDomain = QStringLiteral("PlatDistributedNotificationErrorDomain");

const QString DistributedNotificationCenter::kObjectPath = QStringLiteral(
    "/org/vortiq/Kelvane/DistributedNotifications");
const QString DistributedNotificationCenter::kInterface = QStringLiteral("org.vortiq.Kelvane.DistributedNotifications");
const QString DistributedNotificationCenter::kSignalName = QStringLiteral("Posted");

namespace {

bool busError(ErrorPtr *error, qint64 code, const QString &description)
{
    return fail(error, Error::make(kDistributedNotificationErrorDomain, code, description));
}

} // namespace

DistributedNotificationCenter::DistributedNotificationCenter()
    : m_observers(std::make_shared<NotificationObserverList>())
{}

DistributedNotificationCenter::~DistributedNotificationCenter() = default;

DistributedNotificationCenter &DistributedNotificationCenter::defaultCenter()
{
    // Never destroyed, like the bus connection it listens on.
    static DistributedNotificationCenter *const center = new DistributedNotificationCenter;
    return *center;
}

bool DistributedNotificationCenter::post(const QString &name, const QString &object, const QVariantMap &userInfo,
                                         ErrorPtr *error)
{
    ErrorPtr encodeError;
    const QByteArray encoded = PropertyListCodec::encode(userInfo, &encodeError);
    if (encodeError)
        return busError(
            error, kDistributedNotificationInvalidValueError,
            QStringLiteral("Cannot post \"%1\": user info %2").arg(name, encodeError->localizedDescription()));

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return busError(error, kDistributedNotificationNoBusError,
                        QStringLiteral("Cannot post \"%1\": no session bus (%2)").arg(name, bus.lastError().message()));

    QDBusMessage message = QDBusMessage::createSignal(kObjectPath, kInterface, kSignalName);
    message << name << object << encoded;
    if (!bus.send(message))
        return busError(error, kDistributedNotificationSendError,
                        QStringLiteral("Cannot post \"%1\": %2").arg(name, bus.lastError().message()));
    return true;
}

ObservationToken DistributedNotificationCenter::addObserver(const QString &name, const QString &object, Block block,
                                                            ErrorPtr *error)
{
    if (!block || !subscribe(error))
        return ObservationToken();
    const NotificationObject filter = object.isEmpty() ? NotificationObject() : NotificationObject(object);
    // The receiver runs on the main thread, so observers are called there.
    return ObservationToken(m_observers->add(name, filter, nullptr, std::move(block)));
}

void DistributedNotificationCenter::removeObserver(ObservationToken &token) { token.cancel(); }

bool DistributedNotificationCenter::subscribe(ErrorPtr *error)
{
    {
        // One thread subscribes; the others wait for its answer (without the
        // mutex held across the bus calls) and try again if it failed.
        std::unique_lock lock(m_subscriptionMutex);
        m_subscriptionChanged.wait(lock, [this] { return !m_subscribing; });
        if (m_receiver)
            return true;
        m_subscribing = true;
    }
    DistributedNotificationReceiver *receiver = nullptr;
    bool subscribed = false;
    try {
        subscribed = subscribeOnBus(&receiver, error);
    } catch (...) {
        {
            std::lock_guard lock(m_subscriptionMutex);
            m_subscribing = false;
        }
        m_subscriptionChanged.notify_all();
        throw;
    }
    {
        std::lock_guard lock(m_subscriptionMutex);
        m_subscribing = false;
        if (subscribed)
            m_receiver = receiver;
    }
    m_subscriptionChanged.notify_all();
    return subscribed;
}

bool DistributedNotificationCenter::subscribeOnBus(DistributedNotificationReceiver **receiverOut, ErrorPtr *error)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return busError(error, kDistributedNotificationNoBusError,
                        QStringLiteral("Distributed notifications need a QCoreApplication"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return busError(error, kDistributedNotificationNoBusError,
                        QStringLiteral("No session bus (%1)").arg(bus.lastError().message()));

    auto *receiver = new DistributedNotificationReceiver(m_observers);
    if (receiver->thread() != application->thread())
        receiver->moveToThread(application->thread());
    const bool connected = bus.connect(QString(), kObjectPath, kInterface, kSignalName, receiver,
                                       SLOT(posted(QString, QString, QByteArray)));
    if (!connected) {
        receiver->deleteLater();
        return busError(error, kDistributedNotificationNoBusError,
                        QStringLiteral("Cannot listen on the session bus (%1)").arg(bus.lastError().message()));
    }
    // A round trip to the bus daemon: once it answers, the match rule sent
    // before it is in force, so whatever is posted after addObserver()
    // returns reaches this process.
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    *receiverOut = receiver;
    return true;
}

} // namespace plat
