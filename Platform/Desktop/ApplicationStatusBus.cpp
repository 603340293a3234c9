#include "Platform/Desktop/ApplicationStatusBus.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

namespace plat {

const QString ApplicationStatusBus::kObjectPath = QStringLiteral("/Status");
const QString ApplicationStatusBus::kInterface = QStringLiteral("com.quillobrantex.VortiqKelvane.Status");
const QString ApplicationStatusBus::kRecordingStatus = QStringLiteral("recordingStatus");

namespace {

const QString kStatusBusProperties = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

// Answers the property interface by hand: Get and GetAll of the one
// property; Set and every other call are refused.
class ApplicationStatusBus::Object : public QDBusVirtualObject
{
public:
    int status = 0;

    QString introspect(const QString &path) const override
    {
        if (path != kObjectPath)
            return {};
        return QStringLiteral("<interface name=\"%1\"><property name=\"%2\" type=\"i\" access=\"read\"/></interface>")
            .arg(kInterface, kRecordingStatus);
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.path() != kObjectPath)
            return false;
        const QList<QVariant> arguments = message.arguments();
        const auto refuse = [&](const QString &name, const QString &text) {
            connection.send(message.createErrorReply(name, text));
            return true;
        };
        if (message.interface() != kStatusBusProperties)
            return refuse(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                          QStringLiteral("The status object has only read-only properties"));
        const QString asked = arguments.value(0).toString();
        if (asked != kInterface)
            return refuse(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"), asked);
        if (message.member() == QLatin1String("Get")) {
            if (arguments.value(1).toString() != kRecordingStatus)
                return refuse(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                              arguments.value(1).toString());
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(status))));
            return true;
        }
        if (message.member() == QLatin1String("GetAll")) {
            connection.send(message.createReply(QVariant(QVariantMap {{kRecordingStatus, status}})));
            return true;
        }
        return refuse(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"), kRecordingStatus);
    }
};

ApplicationStatusBus::ApplicationStatusBus()
    : m_object(std::make_unique<Object>())
{}

ApplicationStatusBus::~ApplicationStatusBus() = default;

ApplicationStatusBus &ApplicationStatusBus::shared()
{
    static ApplicationStatusBus *status = new ApplicationStatusBus();
    return *status;
}

bool ApplicationStatusBus::publish()
{
    if (m_published)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_published = bus.isConnected()
                  && bus.registerVirtualObject(kObjectPath, m_object.get(), QDBusConnection::SingleNode);
    return m_published;
}

void ApplicationStatusBus::unpublish()
{
    if (!m_published)
        return;
    QDBusConnection::sessionBus().unregisterObject(kObjectPath);
    m_published = false;
}

bool ApplicationStatusBus::isPublished() const { return m_published; }

int ApplicationStatusBus::recordingStatus() const { return m_object->status; }

void ApplicationStatusBus::setRecordingStatus(int status)
{
    if (status == m_object->status)
        return;
    m_object->status = status;
    if (!m_published)
        return;
    QDBusMessage changed = QDBusMessage::createSignal(kObjectPath, kStatusBusProperties,
                                                      QStringLiteral("PropertiesChanged"));
    changed << kInterface << QVariantMap {{kRecordingStatus, status}} << QStringList();
    QDBusConnection::sessionBus().send(changed);
}

} // namespace plat
