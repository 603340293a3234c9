#include "Platform/Display/RandRReaderPrivate.h"

#include <xcb/randr.h>

#include <vector>

namespace plat {

namespace {

constexpr int kMinimumMinorVersion = 2;
constexpr int kMonitorsMinorVersion = 5;
// 128 32-bit units: the base block and three extensions.
constexpr std::uint32_t kEdidReadUnits = 128;

QByteArray atomName(const XcbConnectionPrivate &x, xcb_atom_t atom)
{
    XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(x.connection(), xcb_get_atom_name(x.connection(), atom), nullptr));
    if (!reply)
        return {};
    return QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

QByteArray outputEdid(const XcbConnectionPrivate &x, xcb_atom_t edidAtom, xcb_randr_output_t output)
{
    if (edidAtom == XCB_ATOM_NONE)
        return {};
    const auto cookie = xcb_randr_get_output_property(x.connection(), output, edidAtom, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                      kEdidReadUnits, 0, 0);
    XcbReply<xcb_randr_get_output_property_reply_t> reply(
        xcb_randr_get_output_property_reply(x.connection(), cookie, nullptr));
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(reinterpret_cast<const char *>(xcb_randr_get_output_property_data(reply.get())),
                      int(reply->num_items));
}

void readOutputs(const XcbConnectionPrivate &x, const xcb_randr_output_t *ids, int count, RandRFacts &facts)
{
    const xcb_atom_t edidAtom = x.existingAtom(QByteArrayLiteral("EDID"));
    std::vector<xcb_randr_get_output_info_cookie_t> cookies;
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_randr_get_output_info(x.connection(), ids[i], XCB_CURRENT_TIME));
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_randr_get_output_info_reply_t> info(
            xcb_randr_get_output_info_reply(x.connection(), cookies[std::size_t(i)], nullptr));
        if (!info)
            continue;
        RandROutputFacts output;
        output.id = ids[i];
        output.name = QByteArray(reinterpret_cast<const char *>(xcb_randr_get_output_info_name(info.get())),
                                 xcb_randr_get_output_info_name_length(info.get()));
        output.connected = info->connection == XCB_RANDR_CONNECTION_CONNECTED;
        output.crtc = info->crtc;
        if (output.connected)
            output.edid = outputEdid(x, edidAtom, ids[i]);
        facts.outputs.push_back(output);
    }
}

void readCrtcs(const XcbConnectionPrivate &x, const xcb_randr_crtc_t *ids, int count, xcb_timestamp_t stamp,
               RandRFacts &facts)
{
    std::vector<xcb_randr_get_crtc_info_cookie_t> cookies;
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_randr_get_crtc_info(x.connection(), ids[i], stamp));
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_randr_get_crtc_info_reply_t> info(
            xcb_randr_get_crtc_info_reply(x.connection(), cookies[std::size_t(i)], nullptr));
        if (!info || info->mode == XCB_NONE || info->width == 0 || info->height == 0)
            continue;
        RandRCrtcFacts crtc;
        crtc.id = ids[i];
        crtc.bounds = QRect(info->x, info->y, info->width, info->height);
        const xcb_randr_output_t *outputs = xcb_randr_get_crtc_info_outputs(info.get());
        crtc.outputs.assign(outputs, outputs + xcb_randr_get_crtc_info_outputs_length(info.get()));
        facts.crtcs.push_back(crtc);
    }
}

bool readResources(const XcbConnectionPrivate &x, RandRFacts &facts)
{
    const auto cookie = xcb_randr_get_screen_resources_current(x.connection(), x.root());
    XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(x.connection(), cookie, nullptr));
    if (!resources)
        return false;
    readOutputs(x, xcb_randr_get_screen_resources_current_outputs(resources.get()),
                xcb_randr_get_screen_resources_current_outputs_length(resources.get()), facts);
    readCrtcs(x, xcb_randr_get_screen_resources_current_crtcs(resources.get()),
              xcb_randr_get_screen_resources_current_crtcs_length(resources.get()), resources->config_timestamp, facts);
    XcbReply<xcb_randr_get_output_primary_reply_t> primary(xcb_randr_get_output_primary_reply(
        x.connection(), xcb_randr_get_output_primary(x.connection(), x.root()), nullptr));
    facts.primaryOutput = primary ? primary->output : 0;
    return true;
}

void readMonitors(const XcbConnectionPrivate &x, RandRFacts &facts)
{
    XcbReply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(x.connection(), xcb_randr_get_monitors(x.connection(), x.root(), 1), nullptr));
    if (!reply)
        return;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        RandRMonitorFacts monitor;
        monitor.name = atomName(x, it.data->name);
        monitor.primary = it.data->primary != 0;
        monitor.automatic = it.data->automatic != 0;
        monitor.bounds = QRect(it.data->x, it.data->y, it.data->width, it.data->height);
        const xcb_randr_output_t *outputs = xcb_randr_monitor_info_outputs(it.data);
        monitor.outputs.assign(outputs, outputs + xcb_randr_monitor_info_outputs_length(it.data));
        facts.monitors.push_back(monitor);
    }
}

QByteArray outputName(const RandRFacts &facts, std::uint32_t id)
{
    for (const RandROutputFacts &output : facts.outputs) {
        if (output.id == id)
            return output.name;
    }
    return {};
}

// Servers before RandR 1.5: one monitor per active CRTC, as later servers make them.
void monitorsFromCrtcs(RandRFacts &facts)
{
    for (const RandRCrtcFacts &crtc : facts.crtcs) {
        if (crtc.outputs.empty())
            continue;
        RandRMonitorFacts monitor;
        monitor.name = outputName(facts, crtc.outputs.front());
        monitor.automatic = true;
        monitor.bounds = crtc.bounds;
        monitor.outputs = crtc.outputs;
        for (std::uint32_t output : crtc.outputs)
            monitor.primary = monitor.primary || output == facts.primaryOutput;
        facts.monitors.push_back(monitor);
    }
}

QRect rootBounds(const XcbConnectionPrivate &x)
{
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x.connection(), xcb_get_geometry(x.connection(), x.root()), nullptr));
    return geometry ? QRect(0, 0, geometry->width, geometry->height) : QRect();
}

std::optional<std::uint32_t> cardinalProperty(const XcbConnectionPrivate &x, xcb_atom_t atom)
{
    const auto cookie = xcb_get_property(x.connection(), 0, x.root(), atom, XCB_ATOM_CARDINAL, 0, 1);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x.connection(), cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
}

// The work area (x, y, width, height per desktop) of the current desktop.
std::optional<QRect> workArea(const XcbConnectionPrivate &x)
{
    const xcb_atom_t atom = x.existingAtom(QByteArrayLiteral("_NET_WORKAREA"));
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    const xcb_atom_t currentAtom = x.existingAtom(QByteArrayLiteral("_NET_CURRENT_DESKTOP"));
    const std::uint32_t desktop = currentAtom == XCB_ATOM_NONE ? 0 : cardinalProperty(x, currentAtom).value_or(0);
    const auto cookie = xcb_get_property(x.connection(), 0, x.root(), atom, XCB_ATOM_CARDINAL, desktop * 4, 4);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x.connection(), cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 16)
        return std::nullopt;
    const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    const QRect area {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    return area.isEmpty() ? std::nullopt : std::optional<QRect>(area);
}

} // namespace

int RandRReaderPrivate::randrMinorVersion(const XcbConnectionPrivate &x)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(x.connection(), &xcb_randr_id);
    if (!extension || !extension->present)
        return -1;
    XcbReply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
        x.connection(), xcb_randr_query_version(x.connection(), 1, kMonitorsMinorVersion), nullptr));
    if (!version || version->major_version != 1)
        return -1;
    return int(version->minor_version);
}

std::optional<RandRFacts> RandRReaderPrivate::read(const XcbConnectionPrivate &x)
{
    if (!x.isValid())
        return std::nullopt;
    RandRFacts facts;
    facts.workArea = workArea(x);
    const int minor = randrMinorVersion(x);
    if (minor < kMinimumMinorVersion || !readResources(x, facts)) {
        facts = RandRFacts {};
        facts.workArea = workArea(x);
        RandRMonitorFacts whole;
        whole.name = QByteArrayLiteral("default");
        whole.primary = true;
        whole.automatic = true;
        whole.bounds = rootBounds(x);
        facts.monitors.push_back(whole);
        return facts;
    }
    if (minor >= kMonitorsMinorVersion)
        readMonitors(x, facts);
    else
        monitorsFromCrtcs(facts);
    return facts;
}

} // namespace plat
