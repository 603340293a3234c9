#include "Platform/Power/DisplayPower.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Power/PowerError.h"

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace plat {

namespace {

ErrorPtr displayError(const QString &description)
{
    return Error::make(kPowerErrorDomain, kPowerDisplayUnavailableError, description);
}

template <typename Reply> struct FreeReply
{
    void operator()(Reply *reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

DisplayPowerState stateForLevel(quint16 level)
{
    switch (level) {
    case XCB_DPMS_DPMS_MODE_STANDBY: return DisplayPowerState::Standby;
    case XCB_DPMS_DPMS_MODE_SUSPEND: return DisplayPowerState::Suspend;
    case XCB_DPMS_DPMS_MODE_OFF: return DisplayPowerState::Off;
    default: return DisplayPowerState::On;
    }
}

} // namespace

// One connection to the X server that has answered that it offers DPMS.
class DisplayPower::Connection
{
public:
    static std::unique_ptr<Connection> open(ErrorPtr *error)
    {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            fail(error, displayError(QStringLiteral("No X server answers, so the displays' power state is unknown.")));
            return nullptr;
        }
        auto opened = std::unique_ptr<Connection>(new Connection(connection));
        if (!opened->hasDpms()) {
            fail(error, displayError(QStringLiteral(
                            "The X server has no DPMS extension, so it reports no display power state.")));
            return nullptr;
        }
        return opened;
    }

    ~Connection() { xcb_disconnect(m_connection); }

    bool isBroken() const { return xcb_connection_has_error(m_connection) != 0; }

    std::optional<DisplayPowerState> read(ErrorPtr *error)
    {
        ReplyPtr<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(m_connection, xcb_dpms_info(m_connection), nullptr));
        if (!info) {
            fail(error, displayError(QStringLiteral("The X server did not answer the DPMS state request.")));
            return std::nullopt;
        }
        return info->state ? stateForLevel(info->power_level) : DisplayPowerState::On;
    }

private:
    explicit Connection(xcb_connection_t *connection)
        : m_connection(connection)
    {}

    bool hasDpms() const
    {
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_dpms_id);
        if (!extension || !extension->present)
            return false;
        ReplyPtr<xcb_dpms_capable_reply_t> capable(
            xcb_dpms_capable_reply(m_connection, xcb_dpms_capable(m_connection), nullptr));
        return capable && capable->capable;
    }

    xcb_connection_t *m_connection;
};

std::unique_ptr<DisplayPower> DisplayPower::open(ErrorPtr *error)
{
    std::unique_ptr<Connection> connection = Connection::open(error);
    if (!connection)
        return nullptr;
    return std::unique_ptr<DisplayPower>(new DisplayPower(std::move(connection)));
}

DisplayPower::DisplayPower(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{}

DisplayPower::~DisplayPower() = default;

std::optional<DisplayPowerState> DisplayPower::currentState(ErrorPtr *error)
{
    if (m_connection->isBroken()) {
        std::unique_ptr<Connection> reopened = Connection::open(error);
        if (!reopened)
            return std::nullopt;
        m_connection = std::move(reopened);
    }
    return m_connection->read(error);
}

} // namespace plat
