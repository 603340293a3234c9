#include "Platform/Display/XcbConnectionPrivate.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace plat {

namespace {

std::mutex g_sharedMutex;
std::shared_ptr<const XcbConnectionPrivate> g_shared; // guarded by g_sharedMutex

} // namespace

void XcbReplyDeleter::operator()(void *reply) const { std::free(reply); }

XcbConnectionPrivate::XcbConnectionPrivate()
    : m_display(qgetenv("DISPLAY"))
{
    if (m_display.isEmpty())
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

std::shared_ptr<const XcbConnectionPrivate> XcbConnectionPrivate::shared()
{
    const QByteArray display = qgetenv("DISPLAY");
    const auto usable = [&display](const std::shared_ptr<const XcbConnectionPrivate> &x) {
        return x && x->isValid() && x->m_display == display && xcb_connection_has_error(x->m_connection) == 0;
    };
    {
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        if (usable(g_shared))
            return g_shared;
    }
    // Connected outside the lock; a thread that got there first wins.
    auto fresh = std::make_shared<const XcbConnectionPrivate>();
    if (!fresh->isValid())
        return fresh;
    std::shared_ptr<const XcbConnectionPrivate> replaced;
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    if (usable(g_shared))
        return g_shared;
    replaced = std::exchange(g_shared, fresh);
    return fresh;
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
