#pragma once
// The desktop's appearance preference as the settings portal publishes it
// (org.freedesktop.portal.Settings on the session bus, namespace
// "org.freedesktop.appearance", key "color-scheme"). The value is read once
// and then kept up to date from the portal's SettingChanged signal, so
// asking costs no bus call. When the portal goes away the answer is "no
// preference"; when one appears it is read again at the next ask.
//
// Threads: colourScheme() may be called from any thread; the answer is an
// atomic, and the one read per portal appearance is a blocking call made
// with no lock held (at most the read time-out). The object itself belongs
// to the thread it lives on (shared(): the main thread), whose event loop
// receives the portal's signals and emits colourSchemeChanged. Change
// signals count only when they come from the portal's current owner.
#include "PlatformDesktopExport.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

#include <atomic>
#include <mutex>

class QDBusMessage;

namespace plat {

class PLAT_DESKTOP_EXPORT DesktopAppearance : public QObject
{
    Q_OBJECT

public:
    enum class ColourScheme : int { NoPreference = 0, PreferDark = 1, PreferLight = 2 };
    static constexpr int kDefaultReadTimeoutMs = 1000;

    // The session bus's portal; made on first use, on the main thread's
    // event loop; lives until the process ends.
    static DesktopAppearance &shared();
    // Follows the portal on `bus`; signals arrive on this thread's event loop.
    explicit DesktopAppearance(QDBusConnection bus, int readTimeoutMs = kDefaultReadTimeoutMs,
                               QObject *parent = nullptr);
    ~DesktopAppearance() override;

    ColourScheme colourScheme();

Q_SIGNALS:
    // A new preference reached us through the portal's change signal.
    void colourSchemeChanged(plat::DesktopAppearance::ColourScheme scheme);

private Q_SLOTS:
    void portalSettingChanged(const QDBusMessage &message);
    void portalOwnerChanged(const QString &service, const QString &oldOwner, const QString &newOwner);

private:
    static constexpr int kUnread = -1;

    int readFromPortal();
    void setPortalOwner(const QString &uniqueName);
    bool isPortalOwner(const QString &uniqueName);

    QDBusConnection m_bus;
    const int m_readTimeoutMs;
    bool m_connected = false;
    std::atomic<int> m_scheme {kUnread}; // a ColourScheme, or kUnread
    // The portal's unique bus name, as its last answer or the bus told us;
    // only its change signals count. Guarded by m_ownerMutex, which is
    // taken alone and never across a bus call.
    std::mutex m_ownerMutex;
    QString m_portalOwner;
};

} // namespace plat
