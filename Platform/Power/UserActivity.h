#pragma once
// Declaring that the user is active, so the desktop neither dims nor blanks
// the displays nor starts its screen saver, and wakes displays that went
// dark: SimulateUserActivity of the desktop's screen saver service
// (org.freedesktop.ScreenSaver) on the session bus.
//
// The service keeps no state per caller, so the identifier a declaration
// fills is ours: the first declaration with *assertionID == 0 gives it a new
// identifier, later ones renew it unchanged.
//
// Threads: stateless; any thread (the call blocks until the service answers,
// at most the services' reply time-out).
#include "PlatformPowerExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Power/PowerServices.h"

#include <QtCore/QString>

namespace plat {

class PLAT_POWER_EXPORT UserActivity
{
public:
    UserActivity() = delete;

    // Declares activity on the standard services. reason names the
    // declaration in error texts. False with *error (kPowerErrorDomain) when
    // no service answers or it refuses.
    static bool declare(const QString &reason, quint32 *assertionID = nullptr, ErrorPtr *error = nullptr);
    static bool declare(const PowerServices &services, const QString &reason, quint32 *assertionID = nullptr,
                        ErrorPtr *error = nullptr);
};

} // namespace plat
