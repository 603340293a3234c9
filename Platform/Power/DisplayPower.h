#pragma once
// Reading the displays' power state from the X server's DPMS extension over
// a connection of its own to the server named by DISPLAY.
//
// With DPMS switched off on the server the displays never power down, so the
// state reads "on". A server without the DPMS extension (Xvfb, for one) has
// no display power to read: open() fails with kPowerDisplayUnavailableError.
// When the connection breaks, the next reading opens a new one.
//
// Threads: owned by the caller; not thread-safe (one thread at a time uses an
// object).
#include "PlatformPowerExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Power/DisplayPowerState.h"

#include <memory>
#include <optional>

namespace plat {

class PLAT_POWER_EXPORT DisplayPower
{
public:
    // A reader on the X server named by DISPLAY; nullptr with *error when no
    // server answers or it has no DPMS extension.
    static std::unique_ptr<DisplayPower> open(ErrorPtr *error = nullptr);

    ~DisplayPower();
    DisplayPower(const DisplayPower &) = delete;
    DisplayPower &operator=(const DisplayPower &) = delete;

    // The current state; nullopt with *error when the server cannot be asked.
    std::optional<DisplayPowerState> currentState(ErrorPtr *error = nullptr);

private:
    class Connection;
    explicit DisplayPower(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_connection;
};

} // namespace plat
