#include "Platform/Audio/HAL/PulseBackendPrivate.h"

#include <pulse/proplist.h>

#include <cstring>

namespace plat::audio::detail {

namespace {

constexpr auto kReconnectInterval = std::chrono::seconds(1);

struct OperationResult
{
    pulse::PulseConnection *connection = nullptr;
    int success = 0;
};

QString propertyText(pa_proplist *properties, const char *key)
{
    const char *value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

template <typename PortInfo>
void applyPorts(SideRecord &record, PortInfo **ports, quint32 count, const PortInfo *active)
{
    record.ports.clear();
    record.activePort = -1;
    for (quint32 i = 0; i < count; ++i) {
        const PortInfo *port = ports[i];
        record.ports.push_back(
            PortRecord {QByteArray(port->name), QString::fromUtf8(port->description), int(port->available)});
        if (active && std::strcmp(active->name, port->name) == 0)
            record.activePort = int(i);
    }
}

template <typename Info> SideRecord sideOf(const Info &info, bool isSink)
{
    SideRecord record;
    record.isSink = isSink;
    record.paIndex = info.index;
    record.paName = QByteArray(info.name ? info.name : "");
    record.description = QString::fromUtf8(info.description ? info.description : "");
    record.driver = QByteArray(info.driver ? info.driver : "");
    record.card = info.card;
    record.flags = quint32(info.flags);
    record.spec = info.sample_spec;
    record.map = info.channel_map;
    record.volume = info.volume;
    record.mute = info.mute != 0;
    record.latencyUsec = info.latency;
    record.state = int(info.state);
    record.bus = propertyText(info.proplist, PA_PROP_DEVICE_BUS);
    record.formFactor = propertyText(info.proplist, PA_PROP_DEVICE_FORM_FACTOR);
    record.vendor = propertyText(info.proplist, PA_PROP_DEVICE_VENDOR_NAME);
    record.product = propertyText(info.proplist, PA_PROP_DEVICE_PRODUCT_NAME);
    applyPorts(record, info.ports, info.n_ports, info.active_port);
    return record;
}

} // namespace

PulseBackendPrivate &PulseBackendPrivate::instance()
{
    // Lives for the whole process: listeners and I/O procedures may run until exit.
    static PulseBackendPrivate *backend = new PulseBackendPrivate();
    return *backend;
}

PulseBackendPrivate::PulseBackendPrivate()
    : m_connection(pulse::PulseConnection::model())
    , m_view(std::make_shared<const DeviceView>())
{
    m_connection.setLostHandler([this] { serverLost(); });
}

// On the loop thread, lock held: the server went away, and every device with it.
void PulseBackendPrivate::serverLost()
{
    if (!m_ready)
        return;
    m_ready = false;
    m_state = ServerState {};
    publish();
}

bool PulseBackendPrivate::ensureConnected()
{
    if (!m_connection.hasLoop())
        return false;
    if (m_connection.inLoopThread())
        return m_ready;
    std::lock_guard<std::mutex> connectLock(m_connectMutex);
    pulse::PulseConnection::Lock lock(m_connection);
    bool ready = m_ready && m_connection.isReadyLocked();
    const auto now = std::chrono::steady_clock::now();
    const bool mayTry = m_lastAttempt == std::chrono::steady_clock::time_point {}
                        || now - m_lastAttempt >= kReconnectInterval;
    if (!ready && mayTry) {
        m_lastAttempt = now;
        ready = connectLocked();
        if (ready)
            loadEverything();
    }
    return ready;
}

void PulseBackendPrivate::dropContextLocked()
{
    m_ready = false;
    m_connection.disconnectLocked();
}

bool PulseBackendPrivate::connectLocked()
{
    dropContextLocked();
    if (!m_connection.connectLocked(pulse::kServerTimeoutMs))
        return false;
    pa_context *context = m_connection.context();
    pa_context_set_subscribe_callback(context, &PulseBackendPrivate::subscribeCallback, this);
    OperationResult result {&m_connection};
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                             | PA_SUBSCRIPTION_MASK_SERVER);
    pa_operation *op = pa_context_subscribe(context, mask, &PulseBackendPrivate::successCallback, &result);
    m_ready = m_connection.finishOperationLocked(op, pulse::kServerTimeoutMs) && result.success != 0;
    if (!m_ready)
        dropContextLocked();
    return m_ready;
}

// Called with the connection's lock held, once connected.
void PulseBackendPrivate::loadEverything()
{
    m_state = ServerState {};
    m_loading = true;
    pa_context *context = m_connection.context();
    const auto wait = [this](pa_operation *op) { m_connection.finishOperationLocked(op, pulse::kServerTimeoutMs); };
    wait(pa_context_get_server_info(context, &PulseBackendPrivate::serverInfoCallback, this));
    wait(pa_context_get_sink_info_list(context, &PulseBackendPrivate::sinkInfoCallback, this));
    wait(pa_context_get_source_info_list(context, &PulseBackendPrivate::sourceInfoCallback, this));
    m_loading = false;
    publish();
}

std::shared_ptr<const DeviceView> PulseBackendPrivate::view()
{
    std::lock_guard<std::mutex> lock(m_modelMutex);
    return m_view;
}

void PulseBackendPrivate::publish()
{
    auto after = std::make_shared<const DeviceView>(buildDeviceView(m_state, m_ids, m_bufferFrameSizes));
    std::shared_ptr<const DeviceView> before;
    {
        std::lock_guard<std::mutex> lock(m_modelMutex);
        before = m_view;
        m_view = after;
    }
    m_listeners.deliver(diffDeviceViews(*before, *after));
}

bool PulseBackendPrivate::runAndWait(const std::function<pa_operation *(pa_context *)> &issue)
{
    if (!m_connection.hasLoop() || m_connection.inLoopThread())
        return false;
    pulse::PulseConnection::Lock lock(m_connection);
    pa_operation *op = m_ready && m_connection.isReadyLocked() ? issue(m_connection.context()) : nullptr;
    return m_connection.finishOperationLocked(op, pulse::kServerTimeoutMs);
}

HardwareStatus PulseBackendPrivate::runWrite(const std::function<pa_operation *(pa_context *, int *success)> &issue,
                                             const SideRecord *refresh, bool refreshServer)
{
    OperationResult result {&m_connection};
    const bool done = runAndWait([&](pa_context *context) { return issue(context, &result.success); });
    if (!done)
        return kHardwareNotRunningError;
    if (!result.success)
        return kHardwareServerRefusedError;
    if (refresh)
        refreshSide(*refresh);
    if (refreshServer)
        runAndWait([this](pa_context *c) {
            return pa_context_get_server_info(c, &PulseBackendPrivate::serverInfoCallback, this);
        });
    return kHardwareNoError;
}

void PulseBackendPrivate::refreshSide(const SideRecord &side)
{
    runAndWait([this, &side](pa_context *c) {
        return side.isSink
                   ? pa_context_get_sink_info_by_index(c, side.paIndex, &PulseBackendPrivate::sinkInfoCallback, this)
                   : pa_context_get_source_info_by_index(c, side.paIndex, &PulseBackendPrivate::sourceInfoCallback,
                                                         this);
    });
}

namespace {

// The state every write callback gets: where to store success and whom to wake.
struct WriteTarget
{
    pulse::PulseConnection *connection;
    int *success;
};

void writeDone(pa_context *, int success, void *userdata)
{
    auto *target = static_cast<WriteTarget *>(userdata);
    *target->success = success;
    target->connection->signal();
}

} // namespace

HardwareStatus PulseBackendPrivate::setDefaultDevice(const SideRecord &side)
{
    WriteTarget target {&m_connection, nullptr};
    return runWrite(
        [&](pa_context *c, int *success) {
            target.success = success;
            return side.isSink ? pa_context_set_default_sink(c, side.paName.constData(), &writeDone, &target)
                               : pa_context_set_default_source(c, side.paName.constData(), &writeDone, &target);
        },
        nullptr, true);
}

HardwareStatus PulseBackendPrivate::setVolume(const SideRecord &side, const pa_cvolume &volume)
{
    WriteTarget target {&m_connection, nullptr};
    return runWrite(
        [&](pa_context *c, int *success) {
            target.success = success;
            return side.isSink ? pa_context_set_sink_volume_by_index(c, side.paIndex, &volume, &writeDone, &target)
                               : pa_context_set_source_volume_by_index(c, side.paIndex, &volume, &writeDone, &target);
        },
        &side, false);
}

HardwareStatus PulseBackendPrivate::setMute(const SideRecord &side, bool mute)
{
    WriteTarget target {&m_connection, nullptr};
    return runWrite(
        [&](pa_context *c, int *success) {
            target.success = success;
            return side.isSink ? pa_context_set_sink_mute_by_index(c, side.paIndex, mute, &writeDone, &target)
                               : pa_context_set_source_mute_by_index(c, side.paIndex, mute, &writeDone, &target);
        },
        &side, false);
}

HardwareStatus PulseBackendPrivate::setActivePort(const SideRecord &side, const QByteArray &portName)
{
    WriteTarget target {&m_connection, nullptr};
    return runWrite(
        [&](pa_context *c, int *success) {
            target.success = success;
            return side.isSink
                       ? pa_context_set_sink_port_by_index(c, side.paIndex, portName.constData(), &writeDone, &target)
                       : pa_context_set_source_port_by_index(c, side.paIndex, portName.constData(), &writeDone,
                                                             &target);
        },
        &side, false);
}

HardwareStatus PulseBackendPrivate::setBufferFrameSize(AudioObjectId device, quint32 frames)
{
    if (!m_connection.hasLoop() || m_connection.inLoopThread())
        return kHardwareIllegalOperationError;
    pulse::PulseConnection::Lock lock(m_connection);
    m_bufferFrameSizes[device] = frames;
    publish();
    return kHardwareNoError;
}

void PulseBackendPrivate::applySink(const pa_sink_info &info)
{
    m_state.sinks[info.index] = sideOf(info, true);
    if (!m_loading)
        publish();
}

void PulseBackendPrivate::applySource(const pa_source_info &info)
{
    SideRecord record = sideOf(info, false);
    record.monitorOfSink = info.monitor_of_sink;
    m_state.sources[info.index] = record;
    if (!m_loading)
        publish();
}

void PulseBackendPrivate::applyServer(const pa_server_info &info)
{
    m_state.defaultSinkName = QByteArray(info.default_sink_name ? info.default_sink_name : "");
    m_state.defaultSourceName = QByteArray(info.default_source_name ? info.default_source_name : "");
    if (!m_loading)
        publish();
}

void PulseBackendPrivate::handleEvent(pa_subscription_event_type_t type, quint32 index)
{
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    pa_operation *op = nullptr;
    pa_context *context = m_connection.context();
    switch (facility) {
    case PA_SUBSCRIPTION_EVENT_SINK:
        if (removed) {
            m_state.sinks.erase(index);
            if (!m_loading)
                publish();
        } else {
            op = pa_context_get_sink_info_by_index(context, index, &PulseBackendPrivate::sinkInfoCallback, this);
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        if (removed) {
            m_state.sources.erase(index);
            if (!m_loading)
                publish();
        } else {
            op = pa_context_get_source_info_by_index(context, index, &PulseBackendPrivate::sourceInfoCallback, this);
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SERVER:
        op = pa_context_get_server_info(context, &PulseBackendPrivate::serverInfoCallback, this);
        break;
    default: break;
    }
    if (op)
        pa_operation_unref(op);
}

void PulseBackendPrivate::subscribeCallback(pa_context *, pa_subscription_event_type_t type, uint32_t index,
                                            void *userdata)
{
    static_cast<PulseBackendPrivate *>(userdata)->handleEvent(type, index);
}

void PulseBackendPrivate::sinkInfoCallback(pa_context *, const pa_sink_info *info, int eol, void *userdata)
{
    auto *self = static_cast<PulseBackendPrivate *>(userdata);
    if (eol == 0 && info)
        self->applySink(*info);
    self->m_connection.signal();
}

void PulseBackendPrivate::sourceInfoCallback(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *self = static_cast<PulseBackendPrivate *>(userdata);
    if (eol == 0 && info)
        self->applySource(*info);
    self->m_connection.signal();
}

void PulseBackendPrivate::serverInfoCallback(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *self = static_cast<PulseBackendPrivate *>(userdata);
    if (info)
        self->applyServer(*info);
    self->m_connection.signal();
}

void PulseBackendPrivate::successCallback(pa_context *, int success, void *userdata)
{
    auto *result = static_cast<OperationResult *>(userdata);
    result->success = success;
    result->connection->signal();
}

} // namespace plat::audio::detail
