#include "Platform/Input/SecureInputPrivate.h"

#include <cstdlib>
#include <memory>

namespace plat {

namespace {

struct SecureInputFreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename Reply> using SecureInputReply = std::unique_ptr<Reply, SecureInputFreeDeleter>;

// More keys than this waiting unmatched means the tap lost track: the
// oldest are dropped (the keys they stand for were decided already).
constexpr std::size_t kMostHeardKeys = 4096;

} // namespace

SecureInputPrivate::SecureInputPrivate(xcb_connection_t *, xcb_window_t root)
    : m_root(root)
{}

SecureInputPrivate::~SecureInputPrivate()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool SecureInputPrivate::setUp(const char **problem)
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection)) {
        *problem = "the X display refused a second connection";
        return false;
    }
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_input_id);
    SecureInputReply<xcb_input_xi_query_version_reply_t> version;
    if (extension && extension->present)
        version.reset(
            xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 0), nullptr));
    if (!version || version->major_version != 2 || version->minor_version != 0) {
        *problem = "the X server does not speak version 2.0 of the input extension";
        return false;
    }
    m_inputExtensionOpcode = extension->major_opcode;
    struct
    {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } selection = {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                   XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    SecureInputReply<xcb_generic_error_t> failure(
        xcb_request_check(m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &selection.head)));
    if (failure) {
        *problem = "the X server refused raw keys on the second connection";
        return false;
    }
    return true;
}

bool SecureInputPrivate::keyIsPrivate(const xcb_input_raw_key_press_event_t *raw)
{
    collectHeardKeys();
    if (xcb_connection_has_error(m_connection))
        return true; // nothing can be told any more: every key stays private
    // Keys heard before this one were missed by the tap; they are decided.
    while (!m_heard.empty() && std::int32_t(m_heard.front().time - raw->time) < 0)
        m_heard.pop_front();
    if (m_heard.empty())
        return true;
    const HeardKey &front = m_heard.front();
    if (front.eventType == raw->event_type && front.detail == raw->detail && front.sourceId == raw->sourceid
        && front.time == raw->time) {
        m_heard.pop_front();
        return false;
    }
    return true; // the server held this key back: it was typed under a grab
}

void SecureInputPrivate::collectHeardKeys()
{
    // A round trip: everything the server sent this connection before it
    // answered is queued once the answer is in.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_queued_event(m_connection)) {
        const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == m_inputExtensionOpcode
            && (generic->event_type == XCB_INPUT_RAW_KEY_PRESS || generic->event_type == XCB_INPUT_RAW_KEY_RELEASE)) {
            const auto *key = reinterpret_cast<const xcb_input_raw_key_press_event_t *>(event);
            m_heard.push_back({key->event_type, key->detail, key->sourceid, key->time});
            if (m_heard.size() > kMostHeardKeys)
                m_heard.pop_front();
        }
        std::free(event);
    }
}

} // namespace plat
