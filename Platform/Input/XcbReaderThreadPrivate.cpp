#include "Platform/Input/XcbReaderThreadPrivate.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace plat {

XcbReaderThreadPrivate::~XcbReaderThreadPrivate() { stop(); }

XcbReaderThreadPrivate::StartResult XcbReaderThreadPrivate::start(xcb_connection_t *connection, const char *threadName,
                                                                  EventHandler onEvent, IdleHandler onIdle)
{
    m_onEvent = std::move(onEvent);
    m_onIdle = std::move(onIdle);
    if (m_wakeFd < 0)
        m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return StartResult::NoWakeChannel;
    try {
        m_thread = std::thread([this, connection, threadName] {
            pthread_setname_np(pthread_self(), threadName);
            run(connection);
        });
    } catch (const std::system_error &) {
        return StartResult::NoThread;
    }
    return StartResult::Started;
}

void XcbReaderThreadPrivate::stop()
{
    m_stopping.store(true);
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
        m_wakeFd = -1;
    }
}

void XcbReaderThreadPrivate::run(xcb_connection_t *connection)
{
    pollfd descriptors[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    while (!m_stopping.load()) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            m_onEvent(event);
            std::free(event);
            if (m_stopping.load())
                return;
        }
        if (xcb_connection_has_error(connection))
            return; // the display went away; nothing more will come
        bool readAgain = false;
        const int timeoutMs = m_onIdle ? m_onIdle(&readAgain) : -1;
        if (readAgain)
            continue;
        poll(descriptors, 2, timeoutMs);
    }
}

} // namespace plat
