#include "tests/Platform/Display/XcbTestConnection.h"

#include <xcb/randr.h>

#include <cstdlib>
#include <memory>

namespace vktest {

namespace {

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename R> using Reply = std::unique_ptr<R, FreeReply>;

} // namespace

XcbTestConnection::XcbTestConnection()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens))
        if (i == screenNumber)
            m_root = screens.data->root;
}

XcbTestConnection::~XcbTestConnection() { xcb_disconnect(m_connection); }

xcb_atom_t XcbTestConnection::atom(const QByteArray &name) const
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void XcbTestConnection::setRootProperty(const QByteArray &name, const QByteArray &bytes) const
{
    const auto cookie = xcb_change_property_checked(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom(name),
                                                    XCB_ATOM_CARDINAL, 8, uint32_t(bytes.size()), bytes.constData());
    std::free(xcb_request_check(m_connection, cookie));
}

void XcbTestConnection::deleteRootProperty(const QByteArray &name) const
{
    std::free(xcb_request_check(m_connection, xcb_delete_property_checked(m_connection, m_root, atom(name))));
}

void XcbTestConnection::mainOutput(QByteArray *name, QByteArray *edid) const
{
    name->clear();
    edid->clear();
    Reply<xcb_randr_get_output_primary_reply_t> primary(
        xcb_randr_get_output_primary_reply(m_connection, xcb_randr_get_output_primary(m_connection, m_root), nullptr));
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        m_connection, xcb_randr_get_screen_resources_current(m_connection, m_root), nullptr));
    if (!resources)
        return;
    std::vector<xcb_randr_output_t> candidates;
    if (primary && primary->output != XCB_NONE)
        candidates.push_back(primary->output);
    const xcb_randr_output_t *outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    candidates.insert(candidates.end(), outputs,
                      outputs + xcb_randr_get_screen_resources_current_outputs_length(resources.get()));
    for (xcb_randr_output_t output : candidates) {
        Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            m_connection, xcb_randr_get_output_info(m_connection, output, XCB_CURRENT_TIME), nullptr));
        if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED)
            continue;
        *name = QByteArray(reinterpret_cast<const char *>(xcb_randr_get_output_info_name(info.get())),
                           xcb_randr_get_output_info_name_length(info.get()));
        Reply<xcb_randr_get_output_property_reply_t> property(xcb_randr_get_output_property_reply(
            m_connection,
            xcb_randr_get_output_property(m_connection, output, atom("EDID"), XCB_GET_PROPERTY_TYPE_ANY, 0, 128, 0, 0),
            nullptr));
        if (property && property->format == 8)
            *edid = QByteArray(reinterpret_cast<const char *>(xcb_randr_get_output_property_data(property.get())),
                               int(property->num_items));
        return;
    }
}

ScopedRootProperty::ScopedRootProperty(const XcbTestConnection &x, QByteArray name, const QByteArray &bytes)
    : m_x(x)
    , m_name(std::move(name))
{
    set(bytes);
}

ScopedRootProperty::~ScopedRootProperty() { m_x.deleteRootProperty(m_name); }

void ScopedRootProperty::set(const QByteArray &bytes) const { m_x.setRootProperty(m_name, bytes); }

} // namespace vktest
