#pragma once
// A connection of the test's own to the test X server, for setting up and
// removing root-window properties and reading what the code under test reads.
#include <QtCore/QByteArray>

#include <xcb/xcb.h>

#include <vector>

namespace vktest {

class XcbTestConnection
{
public:
    XcbTestConnection();
    ~XcbTestConnection();
    XcbTestConnection(const XcbTestConnection &) = delete;
    XcbTestConnection &operator=(const XcbTestConnection &) = delete;

    bool isValid() const { return m_root != XCB_WINDOW_NONE; }
    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const QByteArray &name) const;
    // Sets a CARDINAL, 8-bit property on the root window and waits until the
    // server has it.
    void setRootProperty(const QByteArray &name, const QByteArray &bytes) const;
    void deleteRootProperty(const QByteArray &name) const;

    // The name and EDID of the primary RandR output when connected, else of
    // the first connected output; empty name when there is none.
    void mainOutput(QByteArray *name, QByteArray *edid) const;

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// Removes a root-window property when the scope ends, whatever the outcome.
class ScopedRootProperty
{
public:
    ScopedRootProperty(const XcbTestConnection &x, QByteArray name, const QByteArray &bytes);
    ~ScopedRootProperty();
    void set(const QByteArray &bytes) const;

private:
    const XcbTestConnection &m_x;
    QByteArray m_name;
};

} // namespace vktest
