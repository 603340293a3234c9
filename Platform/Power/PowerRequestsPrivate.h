#pragma once
// Internal to PlatformPower: blocking D-Bus requests to the power services
// with their failures turned into power-layer errors, and the process-wide
// numbering of assertion identifiers.
//
// Threads: stateless but for the identifier counter (an atomic); any thread.
#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtDBus/QDBusConnection>

#include <optional>

namespace plat::power_detail {

// One service object and how error texts name it.
struct ServiceObject
{
    QString service; // bus name
    QString path; // object path
    QString interface; // interface of the methods called
    QString title; // "the desktop's screen saver service"
};

ServiceObject screenSaverService();
ServiceObject loginManagerService();

// Calls method with the arguments on the bus and waits for the answer at most
// timeoutMs. The reply's arguments, or nullopt with *error. busTitle names
// the bus in error texts ("session", "system").
std::optional<QVariantList> callService(const QDBusConnection &bus, const QString &busTitle,
                                        const ServiceObject &object, const QString &method,
                                        const QVariantList &arguments, int timeoutMs, ErrorPtr *error);

// A new assertion identifier: never 0, unique in the process.
quint32 nextAssertionID();

} // namespace plat::power_detail
