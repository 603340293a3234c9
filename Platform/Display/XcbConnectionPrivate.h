#pragma once
// A private connection to the X server named by DISPLAY, with the root window
// of its default screen. The connection closes when the object goes.
// Internal to PlatformDisplay.
//
// Threads: each user opens its own, so callers on any thread share nothing;
// one connection is used by one thread at a time.
#include <QtCore/QByteArray>

#include <xcb/xcb.h>

#include <memory>

namespace plat {

class XcbConnectionPrivate
{
public:
    XcbConnectionPrivate();
    ~XcbConnectionPrivate();
    XcbConnectionPrivate(const XcbConnectionPrivate &) = delete;
    XcbConnectionPrivate &operator=(const XcbConnectionPrivate &) = delete;

    // Whether a server answered (and a root window was found).
    bool isValid() const { return m_connection != nullptr && m_root != XCB_WINDOW_NONE; }
    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    // The atom of an existing name, XCB_ATOM_NONE when the server has none.
    xcb_atom_t existingAtom(const QByteArray &name) const;

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// Frees xcb replies.
struct XcbReplyDeleter
{
    void operator()(void *reply) const;
};
template <typename Reply> using XcbReply = std::unique_ptr<Reply, XcbReplyDeleter>;

} // namespace plat
