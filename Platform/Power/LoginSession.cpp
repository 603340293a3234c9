#include "Platform/Power/LoginSession.h"

#include "Platform/Power/PowerRequestsPrivate.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <unistd.h>

namespace plat {

namespace {

const QString kLoginSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPropertiesChangedSignal = QStringLiteral("PropertiesChanged");
const QString kActiveProperty = QStringLiteral("Active");
const QString kLockedHintProperty = QStringLiteral("LockedHint");

QString loginSessionPathOf(const std::optional<QVariantList> &reply)
{
    if (!reply || reply->isEmpty())
        return QString();
    return reply->front().value<QDBusObjectPath>().path();
}

} // namespace

LoginSession::LoginSession(const PowerServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    if (!m_services.systemBus().isConnected())
        return;
    const QString path = findSessionPath();
    if (path.isEmpty())
        return;
    const power_detail::ServiceObject login = power_detail::loginManagerService();
    QDBusConnection bus = m_services.systemBus();
    if (!bus.connect(login.service, path, kPropertiesInterface, kPropertiesChangedSignal, this,
                     SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList))))
        return;
    m_sessionPath = path;
    m_watching = true;
    readProperties({kActiveProperty, kLockedHintProperty});
}

LoginSession::~LoginSession()
{
    if (!m_watching)
        return;
    QDBusConnection bus = m_services.systemBus();
    bus.disconnect(power_detail::loginManagerService().service, m_sessionPath, kPropertiesInterface,
                   kPropertiesChangedSignal, this, SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

QString LoginSession::findSessionPath() const
{
    const power_detail::ServiceObject login = power_detail::loginManagerService();
    ErrorPtr error;
    QString path = loginSessionPathOf(power_detail::callService(
        m_services.systemBus(), QStringLiteral("system"), login, QStringLiteral("GetSessionByPID"),
        {QVariant::fromValue(quint32(::getpid()))}, m_services.replyTimeoutMs(), &error));
    if (path.isEmpty())
        path = loginSessionPathOf(power_detail::callService(m_services.systemBus(), QStringLiteral("system"), login,
                                                            QStringLiteral("GetSession"), {QStringLiteral("auto")},
                                                            m_services.replyTimeoutMs(), &error));
    return path;
}

void LoginSession::readProperties(const QStringList &names)
{
    const power_detail::ServiceObject properties {power_detail::loginManagerService().service, m_sessionPath,
                                                  kPropertiesInterface, QStringLiteral("The login session")};
    QVariantMap values;
    for (const QString &name : names) {
        ErrorPtr error;
        const std::optional<QVariantList> reply = power_detail::callService(
            m_services.systemBus(), QStringLiteral("system"), properties, QStringLiteral("Get"),
            {kLoginSessionInterface, name}, m_services.replyTimeoutMs(), &error);
        if (reply && !reply->isEmpty())
            values.insert(name, reply->front().value<QDBusVariant>().variant());
    }
    apply(values);
}

void LoginSession::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                            const QStringList &invalidated)
{
    if (interface != kLoginSessionInterface)
        return;
    apply(changed);
    QStringList reread;
    for (const QString &name : {kActiveProperty, kLockedHintProperty}) {
        if (invalidated.contains(name))
            reread << name;
    }
    if (!reread.isEmpty())
        readProperties(reread);
}

void LoginSession::apply(const QVariantMap &values)
{
    // Values may come plain or wrapped, depending on how they were read.
    const auto boolOf = [](const QVariant &value) {
        return value.userType() == qMetaTypeId<QDBusVariant>() ? value.value<QDBusVariant>().variant().toBool()
                                                               : value.toBool();
    };
    if (values.contains(kActiveProperty)) {
        const bool active = boolOf(values.value(kActiveProperty));
        if (active != m_active) {
            m_active = active;
            Q_EMIT activeChanged(active);
        }
    }
    if (values.contains(kLockedHintProperty)) {
        const bool locked = boolOf(values.value(kLockedHintProperty));
        if (locked != m_locked) {
            m_locked = locked;
            Q_EMIT lockedChanged(locked);
        }
    }
}

} // namespace plat
