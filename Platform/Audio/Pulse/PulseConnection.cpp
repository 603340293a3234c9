#include "Platform/Audio/Pulse/PulseConnection.h"

#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

#include <chrono>

namespace plat::audio::pulse {

namespace {

struct PulseSpecQuery
{
    PulseConnection *connection = nullptr;
    bool done = false;
    bool found = false;
    pa_sample_spec spec {};
    pa_channel_map map {};
};

template <typename Info> void takePulseSpec(pa_context *, const Info *info, int eol, void *userdata)
{
    auto *query = static_cast<PulseSpecQuery *>(userdata);
    if (eol != 0 || !info) {
        query->done = true;
        query->connection->signal();
        return;
    }
    query->found = true;
    query->spec = info->sample_spec;
    query->map = info->channel_map;
}

void wakePulseWaiterAtDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    static_cast<PulseConnection *>(userdata)->signal();
}

} // namespace

PulseConnection &PulseConnection::model()
{
    // Never destroyed: listeners and callbacks may run until the process exits.
    static auto *connection = new PulseConnection("plat.audio.pulse");
    return *connection;
}

PulseConnection &PulseConnection::streams()
{
    static auto *connection = new PulseConnection("plat.audio.io");
    return *connection;
}

PulseConnection::PulseConnection(const char *threadName)
    : m_mainloop(pa_threaded_mainloop_new())
{
    if (!m_mainloop)
        return;
    pa_threaded_mainloop_set_name(m_mainloop, threadName);
    if (pa_threaded_mainloop_start(m_mainloop) < 0) {
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
    }
}

PulseConnection::~PulseConnection()
{
    if (!m_mainloop)
        return;
    pa_threaded_mainloop_lock(m_mainloop);
    disconnectLocked();
    pa_threaded_mainloop_unlock(m_mainloop);
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

PulseConnection::Lock::Lock(PulseConnection &connection)
    : m_mainloop(connection.m_mainloop)
{
    if (m_mainloop)
        pa_threaded_mainloop_lock(m_mainloop);
}

PulseConnection::Lock::~Lock()
{
    if (m_mainloop)
        pa_threaded_mainloop_unlock(m_mainloop);
}

bool PulseConnection::inLoopThread() const { return m_mainloop && pa_threaded_mainloop_in_thread(m_mainloop); }

void PulseConnection::signal()
{
    if (m_mainloop)
        pa_threaded_mainloop_signal(m_mainloop, 0);
}

bool PulseConnection::isReadyLocked() const { return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY; }

void PulseConnection::disconnectLocked()
{
    m_wasReady = false;
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseConnection::contextStateChanged(pa_context *context, void *userdata)
{
    auto *self = static_cast<PulseConnection *>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        self->m_wasReady = true;
    } else if (!PA_CONTEXT_IS_GOOD(state) && self->m_wasReady) {
        self->m_wasReady = false;
        if (self->m_lostHandler)
            self->m_lostHandler();
    }
    self->signal();
}

bool PulseConnection::waitLocked(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    if (!m_mainloop || inLoopThread())
        return false;
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_mainloop);
    struct timeval deadline;
    pa_gettimeofday(&deadline);
    pa_timeval_add(&deadline, pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC);
    pa_time_event *timer = api->time_new(api, &deadline, &wakePulseWaiterAtDeadline, this);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end)
        pa_threaded_mainloop_wait(m_mainloop);
    api->time_free(timer);
    return done();
}

bool PulseConnection::finishOperationLocked(pa_operation *operation, int timeoutMs)
{
    if (!operation)
        return false;
    const bool finished = waitLocked([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
                                     timeoutMs);
    if (!finished)
        pa_operation_cancel(operation);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return finished && done;
}

bool PulseConnection::connect(int timeoutMs)
{
    if (!m_mainloop)
        return false;
    Lock lock(*this);
    return connectLocked(timeoutMs);
}

bool PulseConnection::connectLocked(int timeoutMs)
{
    if (!m_mainloop)
        return false;
    if (isReadyLocked())
        return true;
    if (inLoopThread())
        return false;
    disconnectLocked();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Vortiq Kelvane");
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, &PulseConnection::contextStateChanged, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        disconnectLocked();
        return false;
    }
    const bool settled = waitLocked(
        [this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        timeoutMs);
    if (!settled || !isReadyLocked()) {
        disconnectLocked();
        return false;
    }
    return true;
}

bool PulseConnection::deviceSpec(const QByteArray &name, bool isSource, pa_sample_spec *spec, pa_channel_map *map,
                                 int timeoutMs)
{
    if (!m_mainloop || inLoopThread())
        return false;
    Lock lock(*this);
    if (!connectLocked(timeoutMs))
        return false;
    PulseSpecQuery query;
    query.connection = this;
    const QByteArray target = !name.isEmpty() ? name : QByteArray(isSource ? "@DEFAULT_SOURCE@" : "@DEFAULT_SINK@");
    pa_operation *operation = isSource ? pa_context_get_source_info_by_name(m_context, target.constData(),
                                                                            &takePulseSpec<pa_source_info>, &query)
                                       : pa_context_get_sink_info_by_name(m_context, target.constData(),
                                                                          &takePulseSpec<pa_sink_info>, &query);
    if (!finishOperationLocked(operation, timeoutMs) || !query.found)
        return false;
    *spec = query.spec;
    *map = query.map;
    return true;
}

} // namespace plat::audio::pulse
