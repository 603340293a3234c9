#include "Platform/Display/ScreenChangeWatcherPrivate.h"

#include "Platform/Display/RandRReaderPrivate.h"
#include "Platform/Display/XcbConnectionPrivate.h"

#include <xcb/randr.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <future>
#include <memory>

namespace plat {

namespace {

constexpr int kResourceChangeMinorVersion = 4;

struct EventFree
{
    void operator()(xcb_generic_event_t *event) const { std::free(event); }
};
using EventPtr = std::unique_ptr<xcb_generic_event_t, EventFree>;

struct WatchedAtoms
{
    xcb_atom_t workArea = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
};

xcb_atom_t internAtom(const XcbConnectionPrivate &x, const char *name)
{
    const QByteArray bytes(name);
    const auto cookie = xcb_intern_atom(x.connection(), 0, std::uint16_t(bytes.size()), bytes.constData());
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(x.connection(), cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool selectEvents(const XcbConnectionPrivate &x, int minor)
{
    std::uint16_t mask = XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                         | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY;
    if (minor >= kResourceChangeMinorVersion)
        mask |= XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE;
    const xcb_void_cookie_t randr = xcb_randr_select_input_checked(x.connection(), x.root(), mask);
    // Monitors defined by hand are announced only by a ConfigureNotify of the root.
    const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    const xcb_void_cookie_t root = xcb_change_window_attributes_checked(x.connection(), x.root(), XCB_CW_EVENT_MASK,
                                                                        &rootMask);
    // The work area is watched where the server lets us; screens must be.
    XcbReply<xcb_generic_error_t> rootError(xcb_request_check(x.connection(), root));
    XcbReply<xcb_generic_error_t> randrError(xcb_request_check(x.connection(), randr));
    return !randrError;
}

// Whether an event says the screens (or the work area) may have changed.
bool isScreenEvent(const xcb_generic_event_t &event, std::uint8_t randrBase, const WatchedAtoms &atoms)
{
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == randrBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrBase + XCB_RANDR_NOTIFY)
        return true;
    if (type == XCB_CONFIGURE_NOTIFY)
        return true;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto &property = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        return property.atom == atoms.workArea || property.atom == atoms.currentDesktop;
    }
    return false;
}

} // namespace

ScreenChangeWatcherPrivate::ScreenChangeWatcherPrivate(Callback callback)
    : m_callback(std::move(callback))
{
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return;
    std::promise<void> ready;
    std::future<void> readyFuture = ready.get_future();
    m_thread = std::thread([this, &ready] {
        pthread_setname_np(pthread_self(), "plat.screens");
        run(ready);
    });
    // Events selected before the constructor returns are not missed by a
    // caller that changes the screens right after.
    readyFuture.wait();
}

ScreenChangeWatcherPrivate::~ScreenChangeWatcherPrivate() { stop(); }

void ScreenChangeWatcherPrivate::stop()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
}

void ScreenChangeWatcherPrivate::run(std::promise<void> &ready)
{
    const XcbConnectionPrivate x;
    const int minor = x.isValid() ? RandRReaderPrivate::randrMinorVersion(x) : -1;
    if (minor < 2 || !selectEvents(x, minor)) {
        ready.set_value();
        return;
    }
    const std::uint8_t randrBase = xcb_get_extension_data(x.connection(), &xcb_randr_id)->first_event;
    const WatchedAtoms atoms {internAtom(x, "_NET_WORKAREA"), internAtom(x, "_NET_CURRENT_DESKTOP")};
    m_watching = true;
    ready.set_value();
    pollfd fds[2] = {{xcb_get_file_descriptor(x.connection()), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        bool changed = false;
        while (EventPtr event {xcb_poll_for_event(x.connection())})
            changed = isScreenEvent(*event, randrBase, atoms) || changed;
        if (xcb_connection_has_error(x.connection()))
            break;
        if (changed) {
            if (const std::optional<RandRFacts> facts = RandRReaderPrivate::read(x))
                m_callback(*facts);
            continue; // replies may have queued more events
        }
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            break;
    }
    m_watching = false;
}

} // namespace plat
