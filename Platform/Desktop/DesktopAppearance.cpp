#include "Platform/Desktop/DesktopAppearance.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusServiceWatcher>
#include <QtDBus/QDBusVariant>

namespace plat {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kSettingChangedSignal = QStringLiteral("SettingChanged");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColourSchemeKey = QStringLiteral("color-scheme");

// The portal's value (nested in one or more variants) as a colour scheme;
// anything else is no preference.
int desktopColourSchemeFrom(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok || scheme > uint(DesktopAppearance::ColourScheme::PreferLight))
        return int(DesktopAppearance::ColourScheme::NoPreference);
    return int(scheme);
}

} // namespace

DesktopAppearance &DesktopAppearance::shared()
{
    static DesktopAppearance *const appearance = [] {
        auto *made = new DesktopAppearance(QDBusConnection::sessionBus());
        if (QCoreApplication *application = QCoreApplication::instance();
            application && made->thread() != application->thread())
            made->moveToThread(application->thread());
        return made;
    }();
    return *appearance;
}

DesktopAppearance::DesktopAppearance(QDBusConnection bus, int readTimeoutMs, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_readTimeoutMs(readTimeoutMs > 0 ? readTimeoutMs : kDefaultReadTimeoutMs)
{
    if (!m_bus.isConnected())
        return;
    // Matched on any sender and checked against the portal's owner here, so
    // a change is never lost while the owner is still being looked up.
    m_connected = m_bus.connect(QString(), kPortalPath, kSettingsInterface, kSettingChangedSignal, this,
                                SLOT(portalSettingChanged(QDBusMessage)));
    auto *watcher = new QDBusServiceWatcher(kPortalService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopAppearance::portalOwnerChanged);
}

DesktopAppearance::~DesktopAppearance()
{
    if (m_connected)
        m_bus.disconnect(QString(), kPortalPath, kSettingsInterface, kSettingChangedSignal, this,
                         SLOT(portalSettingChanged(QDBusMessage)));
}

DesktopAppearance::ColourScheme DesktopAppearance::colourScheme()
{
    int scheme = m_scheme.load();
    if (scheme == kUnread) {
        const int read = readFromPortal();
        // A value that came in through the change signal meanwhile is newer.
        if (m_scheme.compare_exchange_strong(scheme, read))
            scheme = read;
    }
    return ColourScheme(scheme);
}

int DesktopAppearance::readFromPortal()
{
    if (!m_bus.isConnected())
        return int(ColourScheme::NoPreference);
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    call << kAppearanceNamespace << kColourSchemeKey;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_readTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return int(ColourScheme::NoPreference);
    setPortalOwner(reply.service());
    return desktopColourSchemeFrom(reply.arguments().constFirst());
}

void DesktopAppearance::setPortalOwner(const QString &uniqueName)
{
    std::lock_guard lock(m_ownerMutex);
    m_portalOwner = uniqueName;
}

bool DesktopAppearance::isPortalOwner(const QString &uniqueName)
{
    std::lock_guard lock(m_ownerMutex);
    return !uniqueName.isEmpty() && uniqueName == m_portalOwner;
}

void DesktopAppearance::portalSettingChanged(const QDBusMessage &message)
{
    // SettingChanged(namespace s, key s, value v)
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || arguments.at(0).toString() != kAppearanceNamespace
        || arguments.at(1).toString() != kColourSchemeKey || !isPortalOwner(message.service()))
        return;
    const int scheme = desktopColourSchemeFrom(arguments.at(2));
    if (m_scheme.exchange(scheme) != scheme)
        Q_EMIT colourSchemeChanged(ColourScheme(scheme));
}

void DesktopAppearance::portalOwnerChanged(const QString &, const QString &, const QString &newOwner)
{
    // A portal that went away has no preference; a new one is read at the
    // next ask.
    setPortalOwner(newOwner);
    const int scheme = newOwner.isEmpty() ? int(ColourScheme::NoPreference) : kUnread;
    const int previous = m_scheme.exchange(scheme);
    if (newOwner.isEmpty() && previous != scheme && previous != kUnread)
        Q_EMIT colourSchemeChanged(ColourScheme::NoPreference);
}

} // namespace plat
