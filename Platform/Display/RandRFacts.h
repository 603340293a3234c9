#pragma once
// What the X server reports about its RandR configuration, as plain values:
// outputs, CRTCs, monitors (RandR 1.5), the primary output and the desktop's
// work area. Read from the server by RandRReaderPrivate; turned into screens
// and displays by DisplayConfiguration::fromFacts(), so the rules can be
// checked with made-up facts as well as with a live server.
//
// Threads: plain values; copy freely between threads.
#include <QtCore/QByteArray>
#include <QtCore/QRect>

#include <cstdint>
#include <optional>
#include <vector>

namespace plat {

struct RandROutputFacts
{
    std::uint32_t id = 0;
    QByteArray name;
    bool connected = false;
    std::uint32_t crtc = 0; // 0 when the output drives nothing
    QByteArray edid; // empty when the monitor reports none
};

struct RandRCrtcFacts
{
    std::uint32_t id = 0;
    QRect bounds; // root-window pixels, top-left origin
    std::vector<std::uint32_t> outputs; // the outputs showing this CRTC
};

struct RandRMonitorFacts
{
    QByteArray name;
    bool primary = false;
    bool automatic = false; // made by the server for a CRTC
    QRect bounds; // root-window pixels, top-left origin
    std::vector<std::uint32_t> outputs; // may be empty for a monitor defined by hand
};

struct RandRFacts
{
    std::vector<RandROutputFacts> outputs;
    std::vector<RandRCrtcFacts> crtcs;
    std::vector<RandRMonitorFacts> monitors; // in the server's order
    std::uint32_t primaryOutput = 0;
    std::optional<QRect> workArea; // _NET_WORKAREA of the current desktop
};

} // namespace plat
