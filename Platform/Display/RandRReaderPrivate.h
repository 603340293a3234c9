#pragma once
// Reads the X server's RandR facts (outputs, CRTCs, monitors, primary output,
// EDID blocks) and the desktop's work area over one connection.
//
// Threads: stateless; call on the thread that uses the connection. Internal to
// PlatformDisplay.
#include "Platform/Display/RandRFacts.h"
#include "Platform/Display/XcbConnectionPrivate.h"

#include <optional>

namespace plat {

class RandRReaderPrivate
{
public:
    RandRReaderPrivate() = delete;

    // The facts; null when the connection is not valid. A server without
    // RandR 1.2 is described as one monitor covering the root window; one
    // without RandR 1.5 has one monitor per active CRTC.
    static std::optional<RandRFacts> read(const XcbConnectionPrivate &x);

    // The minor version of RandR 1.x the server speaks; -1 without RandR.
    static int randrMinorVersion(const XcbConnectionPrivate &x);
};

} // namespace plat
