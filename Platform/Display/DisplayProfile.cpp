#include "Platform/Display/DisplayProfile.h"

#include "Platform/Display/XcbConnectionPrivate.h"

namespace plat {

namespace {

// Property reads go in pieces of this many 32-bit units (1 MiB).
constexpr std::uint32_t kReadChunkUnits = 256 * 1024;

} // namespace

QByteArray DisplayProfile::atomNameForScreen(int n)
{
    if (n < 0)
        return {};
    if (n == 0)
        return QByteArrayLiteral("_ICC_PROFILE");
    return QByteArrayLiteral("_ICC_PROFILE_") + QByteArray::number(n);
}

QByteArray DisplayProfile::iccProfileForScreen(int n)
{
    const QByteArray atomName = atomNameForScreen(n);
    if (atomName.isEmpty())
        return {};
    const std::shared_ptr<const XcbConnectionPrivate> connection = XcbConnectionPrivate::shared();
    const XcbConnectionPrivate &x = *connection;
    if (!x.isValid())
        return {};
    const xcb_atom_t atom = x.existingAtom(atomName);
    if (atom == XCB_ATOM_NONE)
        return {};

    QByteArray bytes;
    std::uint32_t offsetUnits = 0;
    for (;;) {
        const auto cookie = xcb_get_property(x.connection(), 0, x.root(), atom, XCB_GET_PROPERTY_TYPE_ANY, offsetUnits,
                                             kReadChunkUnits);
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x.connection(), cookie, nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE)
            return {};
        const int length = xcb_get_property_value_length(reply.get());
        if (bytes.size() + length + qsizetype(reply->bytes_after) > kMaximumProfileBytes)
            return {};
        bytes.append(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
        if (reply->bytes_after == 0)
            return bytes;
        offsetUnits += kReadChunkUnits;
    }
}

} // namespace plat
