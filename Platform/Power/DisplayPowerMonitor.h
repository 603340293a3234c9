#pragma once
// Watches the displays' power state and calls a handler on every change.
//
// The X server sends no event when DPMS powers the displays down or up, so
// the monitor reads the state every pollIntervalMs from a timer of the
// thread that made it; the handler runs there, from that thread's event
// loop, in the order of the changes. The first reading is the starting state
// and calls nothing; a reading that fails changes nothing. The handler sees
// a change after it happened.
//
// Threads: the thread that made it (a QObject with a timer); make, use and
// destroy it there.
#include "PlatformPowerExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Power/DisplayPowerState.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace plat {

class PLAT_POWER_EXPORT DisplayPowerMonitor : public QObject
{
    Q_OBJECT

public:
    using Reader = std::function<std::optional<DisplayPowerState>(ErrorPtr *error)>;
    using Handler = std::function<void(DisplayPowerState previous, DisplayPowerState current)>;

    static constexpr int kDefaultPollIntervalMs = 1000;

    // Watches the X server's DPMS state (DisplayPower); nullptr with *error
    // when the server reports none.
    static std::unique_ptr<DisplayPowerMonitor> create(Handler handler, ErrorPtr *error = nullptr);

    // Watches what the reader reports.
    DisplayPowerMonitor(Reader reader, Handler handler, int pollIntervalMs = kDefaultPollIntervalMs);
    ~DisplayPowerMonitor() override;

    // The last state read; nullopt before a reading succeeded.
    std::optional<DisplayPowerState> lastState() const { return m_lastState; }

    // Reads at once (also called by the timer).
    void poll();

private:
    Reader m_reader;
    Handler m_handler;
    QTimer *m_timer;
    std::optional<DisplayPowerState> m_lastState;
};

} // namespace plat
