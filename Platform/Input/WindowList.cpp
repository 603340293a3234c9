#include "Platform/Input/WindowList.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <map>
#include <memory>

namespace plat {

namespace {

const QString kWindowListErrorDomain = QStringLiteral("WindowListErrorDomain");

struct WindowListReplyFree
{
    void operator()(void *reply) const { std::free(reply); }
};
template <class T> using WindowListReply = std::unique_ptr<T, WindowListReplyFree>;

class WindowListConnection
{
public:
    WindowListConnection()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            m_root = it.data->root;
    }
    ~WindowListConnection() { xcb_disconnect(m_connection); }
    WindowListConnection(const WindowListConnection &) = delete;
    WindowListConnection &operator=(const WindowListConnection &) = delete;

    bool isValid() const { return !xcb_connection_has_error(m_connection) && m_root != XCB_WINDOW_NONE; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char *name)
    {
        auto found = m_atoms.find(name);
        if (found != m_atoms.end())
            return found->second;
        WindowListReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, std::uint16_t(std::strlen(name)), name), nullptr));
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        m_atoms.emplace(name, value);
        return value;
    }

    // The property's bytes (8-bit formats) or 32-bit values; empty when absent.
    QByteArray bytes(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        if (property == XCB_ATOM_NONE)
            return {};
        WindowListReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 4096), nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE)
            return {};
        const int length = xcb_get_property_value_length(reply.get());
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
    }

    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char *property, xcb_atom_t type)
    {
        const QByteArray data = bytes(window, atom(property), type);
        std::vector<std::uint32_t> values(std::size_t(data.size()) / sizeof(std::uint32_t));
        std::memcpy(values.data(), data.constData(), values.size() * sizeof(std::uint32_t));
        return values;
    }

    xcb_connection_t *get() const { return m_connection; }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::map<std::string, xcb_atom_t> m_atoms;
};

bool windowListHasAtom(const std::vector<std::uint32_t> &atoms, xcb_atom_t atom)
{
    return atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

int windowListLayer(WindowListConnection &x, xcb_window_t window, bool overrideRedirect)
{
    const auto types = x.cardinals(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
    const auto states = x.cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
    const auto isType = [&](const char *name) { return windowListHasAtom(types, x.atom(name)); };
    if (isType("_NET_WM_WINDOW_TYPE_TOOLTIP"))
        return WindowInfo::kTooltipLayer;
    if (isType("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") || isType("_NET_WM_WINDOW_TYPE_POPUP_MENU")
        || isType("_NET_WM_WINDOW_TYPE_MENU") || isType("_NET_WM_WINDOW_TYPE_COMBO")
        || isType("_NET_WM_WINDOW_TYPE_DND"))
        return WindowInfo::kMenuLayer;
    if (isType("_NET_WM_WINDOW_TYPE_NOTIFICATION"))
        return WindowInfo::kNotificationLayer;
    if (isType("_NET_WM_WINDOW_TYPE_SPLASH"))
        return WindowInfo::kSplashLayer;
    if (isType("_NET_WM_WINDOW_TYPE_DOCK"))
        return WindowInfo::kDockLayer;
    if (isType("_NET_WM_WINDOW_TYPE_DESKTOP"))
        return WindowInfo::kDesktopLayer;
    if (overrideRedirect)
        return WindowInfo::kMenuLayer; // unmanaged: menus, pop-ups, overlays
    if (windowListHasAtom(states, x.atom("_NET_WM_STATE_BELOW")))
        return WindowInfo::kBelowLayer;
    if (windowListHasAtom(states, x.atom("_NET_WM_STATE_ABOVE")) || isType("_NET_WM_WINDOW_TYPE_UTILITY")
        || isType("_NET_WM_WINDOW_TYPE_TOOLBAR"))
        return WindowInfo::kFloatingLayer;
    return WindowInfo::kNormalLayer;
}

QString windowListTitle(WindowListConnection &x, xcb_window_t window)
{
    const QByteArray utf8 = x.bytes(window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"));
    if (!utf8.isEmpty())
        return QString::fromUtf8(utf8);
    return QString::fromLatin1(x.bytes(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

QString windowListOwner(WindowListConnection &x, xcb_window_t window)
{
    // WM_CLASS holds the instance and the class, each ending in a zero byte.
    const QList<QByteArray> parts = x.bytes(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    if (parts.size() >= 2 && !parts.at(1).isEmpty())
        return QString::fromLocal8Bit(parts.at(1));
    return parts.isEmpty() ? QString() : QString::fromLocal8Bit(parts.at(0));
}

// The window holding the client's properties: the window itself, else the
// first child carrying WM_STATE (a frame of a reparenting window manager).
xcb_window_t windowListClientOf(WindowListConnection &x, xcb_window_t window)
{
    const xcb_atom_t wmState = x.atom("WM_STATE");
    if (!x.bytes(window, wmState, XCB_ATOM_ANY).isEmpty())
        return window;
    WindowListReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), window), nullptr));
    if (!tree)
        return window;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (!x.bytes(children[i], wmState, XCB_ATOM_ANY).isEmpty())
            return children[i];
    }
    return window;
}

std::optional<WindowInfo> windowListInfo(WindowListConnection &x, xcb_window_t window,
                                         const DisplayConfiguration &display)
{
    WindowListReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr));
    if (!attributes || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        return std::nullopt;
    WindowInfo info;
    const xcb_window_t client = windowListClientOf(x, window);
    info.windowID = client;
    info.onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    info.title = windowListTitle(x, client);
    info.ownerName = windowListOwner(x, client);
    const auto pid = x.cardinals(client, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    info.pid = pid.empty() ? 0 : std::int64_t(pid.front());
    info.layer = windowListLayer(x, client, attributes->override_redirect);

    WindowListReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), window), nullptr));
    WindowListReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(x.get(), xcb_translate_coordinates(x.get(), window, x.root(), 0, 0), nullptr));
    if (geometry && origin) {
        const double left = origin->dst_x;
        const double top = origin->dst_y;
        const double width = geometry->width;
        const double height = geometry->height;
        const QPointF bottomLeft = display.desktopPointFromRootPixel(QPointF(left, top + height));
        const QPointF topRight = display.desktopPointFromRootPixel(QPointF(left + width, top));
        info.frame = QRectF(bottomLeft, topRight).normalized();
        info.hasBounds = true;
    }
    return info;
}

// Bottom to top.
std::vector<xcb_window_t> windowListStacking(WindowListConnection &x)
{
    const auto managed = x.cardinals(x.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    if (!managed.empty())
        return std::vector<xcb_window_t>(managed.begin(), managed.end());
    WindowListReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

} // namespace

std::vector<WindowInfo> WindowList::onScreenWindows(std::optional<std::uint32_t> below, ErrorPtr *error)
{
    WindowListConnection x;
    if (!x.isValid()) {
        fail(error, Error::make(kWindowListErrorDomain, 1, QStringLiteral("There is no X display to list windows of")));
        return {};
    }
    const DisplayConfigurationPtr display = ScreenList::shared().current();
    std::vector<xcb_window_t> stacking = windowListStacking(x);
    std::reverse(stacking.begin(), stacking.end());
    std::vector<WindowInfo> windows;
    bool listing = !below.has_value();
    for (const xcb_window_t window : stacking) {
        std::optional<WindowInfo> info = windowListInfo(x, window, *display);
        if (!info || !info->onScreen)
            continue;
        if (!listing) {
            listing = info->windowID == *below || window == *below;
            continue;
        }
        windows.push_back(std::move(*info));
    }
    return windows;
}

std::optional<WindowInfo> WindowList::activeWindow(ErrorPtr *error)
{
    WindowListConnection x;
    if (!x.isValid()) {
        fail(error, Error::make(kWindowListErrorDomain, 1, QStringLiteral("There is no X display to list windows of")));
        return std::nullopt;
    }
    const auto active = x.cardinals(x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    if (active.empty() || active.front() == XCB_WINDOW_NONE)
        return std::nullopt;
    return windowListInfo(x, active.front(), *ScreenList::shared().current());
}

} // namespace plat
