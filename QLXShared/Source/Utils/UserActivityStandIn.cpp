#include "QLXShared/Source/Utils/UserActivityStandIn.h"

#include "QLXShared/Source/Utils/HostTime.h"
#include "QLXShared/Source/Utils/UtilsLogStandIn.h"

#include "Platform/Foundation/HostClock.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <atomic>
#include <cstdint>

namespace user_activity {

namespace {

std::atomic<std::uint64_t> g_lastDeclarationHostTime{0};
std::atomic<std::uint64_t> g_minimumTicksBetween{0};

} // namespace

bool declareUserActivity()
{
    const std::uint64_t now = qlx_useconds();
    const std::uint64_t last = g_lastDeclarationHostTime.load();
    if (last != 0 && now - last < g_minimumTicksBetween.load())
        return false;
    g_lastDeclarationHostTime.store(now);
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("SimulateUserActivity"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.send(call)) {
        utils_log::warning(QStringLiteral("Could not declare user activity: no session bus"));
        return false;
    }
    return true;
}

void setMinimumSecondsBetweenDeclarations(double seconds)
{
    g_minimumTicksBetween.store(plat::HostClock::fromSeconds(seconds));
}

} // namespace user_activity
