#pragma once
// A named power assertion: while it is held, the desktop does not put the
// displays or the system to sleep for want of user input.
//
//   PreventUserIdleDisplaySleep  the desktop's screen saver service
//                                (org.freedesktop.ScreenSaver Inhibit on the
//                                session bus, a cookie) and, where the system
//                                bus has logind, an "idle" inhibitor lock
//   PreventUserIdleSystemSleep   a logind "sleep" inhibitor lock
//                                (org.freedesktop.login1 Manager.Inhibit on
//                                the system bus)
//
// A logind lock is the file descriptor logind answers; the lock lasts while
// it is open, so the assertion keeps it open until release(). An assertion is
// taken when at least one of its services granted it; when none did, create()
// gives nullptr and an error (kPowerErrorDomain) naming every service's
// answer.
//
// release() gives the cookie back and closes the lock. When the screen saver
// service refuses to take its cookie back, the assertion stays held and
// release() answers false (try again later); a service that is gone has
// dropped its inhibitions with it, which counts as released. The destructor
// releases whatever is still held.
//
// Each assertion has an identifier of its own (never 0 while held, 0 after
// release), unique in the process.
//
// Threads: the state is guarded by a mutex of the object (a leaf, never held
// across a D-Bus request); the requests block the caller at most the
// services' reply time-out.
#include "PlatformPowerExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Power/PowerServices.h"

#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <optional>

namespace plat {

class PLAT_POWER_EXPORT PowerAssertion
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static const QString kPreventUserIdleDisplaySleep; // "PreventUserIdleDisplaySleep"
    static const QString kPreventUserIdleSystemSleep; // "PreventUserIdleSystemSleep"

    static bool isKnownType(const QString &type);

    // Takes an assertion of the type on the standard services; reason is
    // shown by the desktop. nullptr with *error when the type is unknown or
    // no service granted it.
    static std::shared_ptr<PowerAssertion> create(const QString &type, const QString &reason,
                                                  ErrorPtr *error = nullptr);
    static std::shared_ptr<PowerAssertion> create(const PowerServices &services, const QString &type,
                                                  const QString &reason, ErrorPtr *error = nullptr);

    PowerAssertion(ConstructionKey, PowerServices services, QString type, QString reason);
    ~PowerAssertion();
    PowerAssertion(const PowerAssertion &) = delete;
    PowerAssertion &operator=(const PowerAssertion &) = delete;

    const QString &type() const { return m_type; }
    const QString &reason() const { return m_reason; }

    bool isHeld() const;
    quint32 assertionID() const;
    // The screen saver service's cookie while it holds the assertion.
    std::optional<quint32> screenSaverCookie() const;
    // Whether a logind inhibitor lock is held.
    bool holdsLoginInhibitor() const;

    // See above. True when nothing is held any more.
    bool release(ErrorPtr *error = nullptr);

private:
    bool take(ErrorPtr *error);
    // Each answers null on success (storing what was granted in the out
    // parameter), else the service's failure. Called with no lock held.
    ErrorPtr takeScreenSaverInhibition(std::optional<quint32> *cookie) const;
    ErrorPtr takeLoginInhibitor(const QString &what, int *loginInhibitorFd) const;
    bool releaseScreenSaverInhibition(quint32 cookie, ErrorPtr *error) const;

    const PowerServices m_services;
    const QString m_type;
    const QString m_reason;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    quint32 m_assertionID = 0;
    std::optional<quint32> m_screenSaverCookie;
    int m_loginInhibitorFd = -1;
};

using PowerAssertionPtr = std::shared_ptr<PowerAssertion>;

} // namespace plat
