#pragma once
// A connection to the X server named by DISPLAY, with the root window of its
// default screen. The connection closes when the object goes.
// Internal to PlatformDisplay.
//
// Threads: an object made by its user is that user's alone (one thread at a
// time), and the only kind that may select or wait for events. shared() is
// one process-wide connection for requests and their replies only, which
// libxcb lets any thread use at once; its users never select events on it.
#include <QtCore/QByteArray>

#include <xcb/xcb.h>

#include <memory>

namespace plat {

class XcbConnectionPrivate
{
public:
    XcbConnectionPrivate();
    ~XcbConnectionPrivate();
    // The process-wide connection for one-off queries (above), opened at the
    // first call and again when it broke or DISPLAY names another server;
    // never null (not valid without a server). Saves a connection and its
    // authentication per query.
    static std::shared_ptr<const XcbConnectionPrivate> shared();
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
    QByteArray m_display; // DISPLAY when it was opened
};

// Frees xcb replies.
struct XcbReplyDeleter
{
    void operator()(void *reply) const;
};
template <typename Reply> using XcbReply = std::unique_ptr<Reply, XcbReplyDeleter>;

} // namespace plat
