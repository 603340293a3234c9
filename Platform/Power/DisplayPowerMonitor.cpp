#include "Platform/Power/DisplayPowerMonitor.h"

#include "Platform/Power/DisplayPower.h"

#include <QtCore/QTimer>

namespace plat {

std::unique_ptr<DisplayPowerMonitor> DisplayPowerMonitor::create(Handler handler, ErrorPtr *error)
{
    std::shared_ptr<DisplayPower> displayPower = DisplayPower::open(error);
    if (!displayPower)
        return nullptr;
    Reader reader = [displayPower](ErrorPtr *readError) { return displayPower->currentState(readError); };
    return std::make_unique<DisplayPowerMonitor>(std::move(reader), std::move(handler));
}

DisplayPowerMonitor::DisplayPowerMonitor(Reader reader, Handler handler, int pollIntervalMs)
    : m_reader(std::move(reader))
    , m_handler(std::move(handler))
    , m_timer(new QTimer(this))
{
    poll();
    connect(m_timer, &QTimer::timeout, this, &DisplayPowerMonitor::poll);
    m_timer->start(pollIntervalMs > 0 ? pollIntervalMs : kDefaultPollIntervalMs);
}

DisplayPowerMonitor::~DisplayPowerMonitor() = default;

void DisplayPowerMonitor::poll()
{
    const std::optional<DisplayPowerState> current = m_reader(nullptr);
    if (!current)
        return;
    const std::optional<DisplayPowerState> previous = m_lastState;
    m_lastState = current;
    if (previous && *previous != *current && m_handler)
        m_handler(*previous, *current);
}

} // namespace plat
