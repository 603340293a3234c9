#include "Platform/Display/DisplayIdentity.h"

#include "Platform/Display/XcbConnectionPrivate.h"

#include <xcb/randr.h>

#include <array>
#include <vector>

namespace plat {

namespace {

constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

// Bytes 8-15 of an EDID block: vendor (2), product (2), serial (4).
constexpr int kEdidIdentityOffset = 8;
constexpr int kEdidIdentityLength = 8;
constexpr std::array<unsigned char, 8> kEdidHeader{0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};

std::uint32_t fnv1a(std::uint32_t hash, const char *bytes, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= kFnvPrime;
    }
    return hash;
}

QByteArray edidIdentityBytes(const QByteArray &edid)
{
    const QByteArray none(kEdidIdentityLength, '\0');
    if (edid.size() < kEdidIdentityOffset + kEdidIdentityLength)
        return none;
    for (int i = 0; i < int(kEdidHeader.size()); ++i) {
        if (static_cast<unsigned char>(edid[i]) != kEdidHeader[i])
            return none;
    }
    return edid.mid(kEdidIdentityOffset, kEdidIdentityLength);
}

bool hasRandR(const XcbConnectionPrivate &x)
{
    const xcb_query_extension_reply_t *extension =
        xcb_get_extension_data(x.connection(), &xcb_randr_id);
    if (!extension || !extension->present)
        return false;
    XcbReply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
        x.connection(), xcb_randr_query_version(x.connection(), 1, 5), nullptr));
    return version && (version->major_version > 1 || version->minor_version >= 2);
}

QByteArray outputEdid(const XcbConnectionPrivate &x, xcb_randr_output_t output)
{
    const xcb_atom_t edidAtom = x.existingAtom(QByteArrayLiteral("EDID"));
    if (edidAtom == XCB_ATOM_NONE)
        return {};
    // 128 32-bit units: the base block and three extensions, more than the identity needs.
    const auto cookie = xcb_randr_get_output_property(x.connection(), output, edidAtom,
                                                      XCB_GET_PROPERTY_TYPE_ANY, 0, 128, 0, 0);
    XcbReply<xcb_randr_get_output_property_reply_t> reply(
        xcb_randr_get_output_property_reply(x.connection(), cookie, nullptr));
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(reinterpret_cast<const char *>(xcb_randr_get_output_property_data(reply.get())),
                      int(reply->num_items));
}

struct OutputState
{
    bool connected = false;
    QByteArray name;
};

OutputState outputState(const XcbConnectionPrivate &x, xcb_randr_output_t output)
{
    const auto cookie = xcb_randr_get_output_info(x.connection(), output, XCB_CURRENT_TIME);
    XcbReply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(x.connection(), cookie, nullptr));
    if (!info)
        return {};
    OutputState state;
    state.connected = info->connection == XCB_RANDR_CONNECTION_CONNECTED;
    state.name = QByteArray(reinterpret_cast<const char *>(xcb_randr_get_output_info_name(info.get())),
                            xcb_randr_get_output_info_name_length(info.get()));
    return state;
}

DisplayID identifierOf(const XcbConnectionPrivate &x, xcb_randr_output_t output)
{
    const OutputState state = outputState(x, output);
    return DisplayIdentity::identifierForOutput(state.name, outputEdid(x, output));
}

xcb_randr_output_t primaryOutput(const XcbConnectionPrivate &x)
{
    XcbReply<xcb_randr_get_output_primary_reply_t> reply(xcb_randr_get_output_primary_reply(
        x.connection(), xcb_randr_get_output_primary(x.connection(), x.root()), nullptr));
    return reply ? reply->output : xcb_randr_output_t(XCB_NONE);
}

std::vector<xcb_randr_output_t> allOutputs(const XcbConnectionPrivate &x)
{
    const auto cookie = xcb_randr_get_screen_resources_current(x.connection(), x.root());
    XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(x.connection(), cookie, nullptr));
    if (!resources)
        return {};
    const xcb_randr_output_t *outputs =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    return std::vector<xcb_randr_output_t>(outputs, outputs + count);
}

xcb_randr_output_t mainOutput(const XcbConnectionPrivate &x)
{
    const xcb_randr_output_t primary = primaryOutput(x);
    if (primary != XCB_NONE && outputState(x, primary).connected)
        return primary;
    for (xcb_randr_output_t output : allOutputs(x)) {
        if (outputState(x, output).connected)
            return output;
    }
    return XCB_NONE;
}

// The first output of each active monitor, in the server's order.
std::vector<xcb_randr_output_t> monitorOutputs(const XcbConnectionPrivate &x)
{
    XcbReply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
        x.connection(), xcb_randr_get_monitors(x.connection(), x.root(), 1), nullptr));
    std::vector<xcb_randr_output_t> outputs;
    if (!reply)
        return outputs;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const int count = xcb_randr_monitor_info_outputs_length(it.data);
        outputs.push_back(count > 0 ? xcb_randr_monitor_info_outputs(it.data)[0]
                                    : xcb_randr_output_t(XCB_NONE));
    }
    return outputs;
}

} // namespace

DisplayID DisplayIdentity::identifierForOutput(const QByteArray &outputName, const QByteArray &edid)
{
    std::uint32_t hash = fnv1a(kFnvOffsetBasis, outputName.constData(), outputName.size());
    const QByteArray identity = edidIdentityBytes(edid);
    hash = fnv1a(hash, identity.constData(), identity.size());
    return hash == 0 ? 1 : hash;
}

DisplayID DisplayIdentity::mainDisplayID()
{
    const XcbConnectionPrivate x;
    if (!x.isValid() || !hasRandR(x))
        return 0;
    const xcb_randr_output_t output = mainOutput(x);
    return output == XCB_NONE ? 0 : identifierOf(x, output);
}

int DisplayIdentity::screenIndexOfDisplay(DisplayID displayID)
{
    if (displayID == 0)
        return -1;
    const XcbConnectionPrivate x;
    if (!x.isValid() || !hasRandR(x))
        return -1;
    const std::vector<xcb_randr_output_t> outputs = monitorOutputs(x);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i] != XCB_NONE && identifierOf(x, outputs[i]) == displayID)
            return int(i);
    }
    return -1;
}

} // namespace plat
