#include "Platform/Display/XcbConnectionPrivate.h"

#include <cstdlib>

namespace plat {

void XcbReplyDeleter::operator()(void *reply) const { std::free(reply); }

XcbConnectionPrivate::XcbConnectionPrivate()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens)) {
        if (i == screenNumber) {
            m_root = screens.data->root;
            break;
        }
    }
}

XcbConnectionPrivate::~XcbConnectionPrivate()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_atom_t XcbConnectionPrivate::existingAtom(const QByteArray &name) const
{
    if (!m_connection)
        return XCB_ATOM_NONE;
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(m_connection, 1, static_cast<uint16_t>(name.size()),
                                                            name.constData());
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace plat
