#include "Platform/Audio/Units/PulseClientPrivate.h"

#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/timeval.h>

#include <chrono>

namespace plat {

namespace {

struct SpecQuery
{
    PulseClientPrivate *client = nullptr;
    bool done = false;
    bool found = false;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

template <typename Info>
void takeSpec(pa_context *, const Info *info, int eol, void *userdata)
{
    auto *query = static_cast<SpecQuery *>(userdata);
    if (eol != 0 || !info) {
        query->done = true;
        query->client->signal();
        return;
    }
    query->found = true;
    query->spec = info->sample_spec;
    query->map = info->channel_map;
}

void contextStateChanged(pa_context *, void *userdata)
{
    static_cast<PulseClientPrivate *>(userdata)->signal();
}

void wakeAtDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    static_cast<PulseClientPrivate *>(userdata)->signal();
}

} // namespace

PulseClientPrivate::Lock::Lock(PulseClientPrivate &client)
    : m_mainloop(client.m_mainloop)
{
    if (m_mainloop)
        pa_threaded_mainloop_lock(m_mainloop);
}

PulseClientPrivate::Lock::~Lock()
{
    if (m_mainloop)
        pa_threaded_mainloop_unlock(m_mainloop);
}

PulseClientPrivate::~PulseClientPrivate()
{
    if (!m_mainloop)
        return;
    pa_threaded_mainloop_lock(m_mainloop);
    disconnectLocked();
    pa_threaded_mainloop_unlock(m_mainloop);
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

void PulseClientPrivate::disconnectLocked()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseClientPrivate::signal()
{
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

bool PulseClientPrivate::isReady() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

bool PulseClientPrivate::waitLocked(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_mainloop);
    struct timeval deadline;
    pa_gettimeofday(&deadline);
    pa_timeval_add(&deadline, pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC);
    pa_time_event *timer = api->time_new(api, &deadline, &wakeAtDeadline, this);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end)
        pa_threaded_mainloop_wait(m_mainloop);
    api->time_free(timer);
    return done();
}

bool PulseClientPrivate::connect(int timeoutMs)
{
    if (!m_mainloop) {
        m_mainloop = pa_threaded_mainloop_new();
        if (!m_mainloop)
            return false;
        pa_threaded_mainloop_set_name(m_mainloop, "vk-audio-io");
        if (pa_threaded_mainloop_start(m_mainloop) < 0) {
            pa_threaded_mainloop_free(m_mainloop);
            m_mainloop = nullptr;
            return false;
        }
    }
    Lock lock(*this);
    if (isReady())
        return true;
    disconnectLocked();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Vortiq Kelvane");
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, &contextStateChanged, this);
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
    if (!settled || !isReady()) {
        disconnectLocked();
        return false;
    }
    return true;
}

bool PulseClientPrivate::deviceSpec(const QByteArray &name, bool isSource, pa_sample_spec *spec,
                                    pa_channel_map *map, int timeoutMs)
{
    if (!connect(timeoutMs))
        return false;
    Lock lock(*this);
    SpecQuery query;
    query.client = this;
    const QByteArray target =
        !name.isEmpty() ? name : QByteArray(isSource ? "@DEFAULT_SOURCE@" : "@DEFAULT_SINK@");
    pa_operation *operation =
        isSource ? pa_context_get_source_info_by_name(m_context, target.constData(), &takeSpec<pa_source_info>, &query)
                 : pa_context_get_sink_info_by_name(m_context, target.constData(), &takeSpec<pa_sink_info>, &query);
    if (!operation)
        return false;
    const bool finished = waitLocked([&] { return query.done; }, timeoutMs);
    if (!finished)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (!finished || !query.found)
        return false;
    *spec = query.spec;
    *map = query.map;
    return true;
}

} // namespace plat
