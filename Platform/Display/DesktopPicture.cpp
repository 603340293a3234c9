#include "Platform/Display/DesktopPicture.h"

#include "Platform/Display/XcbConnectionPrivate.h"

#include <cstring>

namespace plat {

namespace {

xcb_pixmap_t desktopPictureRootPixmap(const XcbConnectionPrivate &x)
{
    for (const char *name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const xcb_atom_t atom = x.existingAtom(QByteArray(name));
        if (atom == XCB_ATOM_NONE)
            continue;
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            x.connection(), xcb_get_property(x.connection(), 0, x.root(), atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
            xcb_pixmap_t pixmap = 0;
            std::memcpy(&pixmap, xcb_get_property_value(reply.get()), sizeof pixmap);
            if (pixmap != XCB_NONE)
                return pixmap;
        }
    }
    return XCB_NONE;
}

ErrorPtr desktopPictureError(const QString &text) { return Error::make(kPlatformErrorDomain, 0, text); }

} // namespace

QImage DesktopPicture::imageForPixelBounds(const QRect &pixelBounds, ErrorPtr *error)
{
    const std::shared_ptr<const XcbConnectionPrivate> connection = XcbConnectionPrivate::shared();
    const XcbConnectionPrivate &x = *connection;
    if (!x.isValid()) {
        if (error)
            *error = desktopPictureError(QStringLiteral("There is no X display"));
        return {};
    }
    const xcb_pixmap_t pixmap = desktopPictureRootPixmap(x);
    if (pixmap == XCB_NONE) {
        if (error)
            *error = desktopPictureError(QStringLiteral("The desktop publishes no picture"));
        return {};
    }
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x.connection(), xcb_get_geometry(x.connection(), pixmap), nullptr));
    if (!geometry) {
        if (error)
            *error = desktopPictureError(QStringLiteral("The desktop picture is gone"));
        return {};
    }
    // The picture tiles the root window; a rectangle beyond it is clipped.
    const QRect area = pixelBounds.intersected(QRect(0, 0, geometry->width, geometry->height));
    if (area.isEmpty() || (geometry->depth != 24 && geometry->depth != 32)) {
        if (error)
            *error = desktopPictureError(QStringLiteral("The desktop picture cannot be read for this screen"));
        return {};
    }
    XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        x.connection(),
        xcb_get_image(x.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(area.x()), std::int16_t(area.y()),
                      std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u),
        nullptr));
    const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
    if (!image || std::size_t(xcb_get_image_data_length(image.get())) < bytes) {
        if (error)
            *error = desktopPictureError(QStringLiteral("The desktop picture cannot be read"));
        return {};
    }
    QImage result(area.size(), QImage::Format_RGB32);
    const auto *data = xcb_get_image_data(image.get());
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(result.scanLine(y), data + std::size_t(y) * std::size_t(area.width()) * 4,
                    std::size_t(area.width()) * 4);
    return result;
}

QImage DesktopPicture::imageForScreen(const Screen &screen, ErrorPtr *error)
{
    return imageForPixelBounds(screen.pixelBounds, error);
}

bool DesktopPicture::setOnAllDesktops(std::uint32_t window)
{
    const XcbConnectionPrivate x;
    if (!x.isValid() || window == XCB_NONE)
        return false;
    auto atom = [&](const char *name) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            x.connection(), xcb_intern_atom(x.connection(), 0, std::uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_atom_t desktop = atom("_NET_WM_DESKTOP");
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t sticky = atom("_NET_WM_STATE_STICKY");
    const std::uint32_t all = 0xFFFFFFFFu;
    // Checked: the answer comes only once the server has stored it, so a
    // caller (or another client) that reads it afterwards finds it. Left
    // unchecked on a connection closed at once, the change did not always
    // reach the window.
    if (XcbReply<xcb_generic_error_t> failed(
            xcb_request_check(x.connection(), xcb_change_property_checked(x.connection(), XCB_PROP_MODE_REPLACE, window,
                                                                          desktop, XCB_ATOM_CARDINAL, 32, 1, &all)));
        failed)
        return false;
    // A running window manager moves a mapped window only when asked by a
    // client message.
    auto send = [&](xcb_atom_t type, std::uint32_t d0, std::uint32_t d1) {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        event.data.data32[0] = d0;
        event.data.data32[1] = d1;
        event.data.data32[2] = 0;
        event.data.data32[3] = 1; // from a normal application
        xcb_send_event(x.connection(), 0, x.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
    };
    send(desktop, all, 0);
    send(state, 1 /* add */, sticky);
    return xcb_flush(x.connection()) > 0;
}

bool DesktopPicture::isOnAllDesktops(std::uint32_t window)
{
    const std::shared_ptr<const XcbConnectionPrivate> connection = XcbConnectionPrivate::shared();
    const XcbConnectionPrivate &x = *connection;
    if (!x.isValid() || window == XCB_NONE)
        return false;
    const char name[] = "_NET_WM_DESKTOP";
    XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(x.connection(), xcb_intern_atom(x.connection(), 1, sizeof name - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x.connection(), xcb_get_property(x.connection(), 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    return reply && xcb_get_property_value_length(reply.get()) == 4
           && *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get())) == 0xFFFFFFFFu;
}

} // namespace plat
