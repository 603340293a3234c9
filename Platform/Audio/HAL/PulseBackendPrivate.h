#pragma once
// The hardware layer's connection to the PulseAudio server: a threaded main
// loop, one context, the server state it keeps current from the server's
// subscription events, the device view made from it, and the writes.
//
// Threads: the model connection's lock (PulseConnection::model()), then
// m_modelMutex, then the listener registry's mutex. The server state
// (m_state, m_bufferFrameSizes) is changed only with the connection's lock
// held; the published view
// (m_view) is swapped under m_modelMutex, and readers copy its pointer.
// Listeners are queued, never called, while these locks are held. No
// stream runs on this connection: I/O procedures run on the streams
// connection and never wait for this one.
#include "Platform/Audio/HAL/HardwareModelPrivate.h"
#include "Platform/Audio/HAL/ListenerRegistryPrivate.h"
#include "Platform/Audio/HAL/ObjectIdTablePrivate.h"
#include "Platform/Audio/Pulse/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace plat::audio::detail {

class PulseBackendPrivate
{
public:
    // The process's backend; its main loop thread runs until the process ends.
    static PulseBackendPrivate &instance();

    // Connects when not connected (at most one attempt a second after a failure).
    bool ensureConnected();
    std::shared_ptr<const DeviceView> view();
    ListenerRegistryPrivate &listeners() { return m_listeners; }

    HardwareStatus setDefaultDevice(const SideRecord &side);
    HardwareStatus setVolume(const SideRecord &side, const pa_cvolume &volume);
    HardwareStatus setMute(const SideRecord &side, bool mute);
    HardwareStatus setActivePort(const SideRecord &side, const QByteArray &portName);
    HardwareStatus setBufferFrameSize(AudioObjectId device, quint32 frames);

private:
    PulseBackendPrivate();

    bool connectLocked();
    void dropContextLocked();
    void serverLost();
    // Runs issue(context) with the main loop's lock held and waits for the
    // operation it starts; false when it could not be started.
    bool runAndWait(const std::function<pa_operation *(pa_context *)> &issue);
    HardwareStatus runWrite(const std::function<pa_operation *(pa_context *, int *success)> &issue,
                            const SideRecord *refresh, bool refreshServer);
    void refreshSide(const SideRecord &side);
    void loadEverything();
    void publish();

    void applySink(const pa_sink_info &info);
    void applySource(const pa_source_info &info);
    void applyServer(const pa_server_info &info);
    void handleEvent(pa_subscription_event_type_t type, quint32 index);

    static void subscribeCallback(pa_context *context, pa_subscription_event_type_t type, uint32_t index,
                                  void *userdata);
    static void sinkInfoCallback(pa_context *context, const pa_sink_info *info, int eol, void *userdata);
    static void sourceInfoCallback(pa_context *context, const pa_source_info *info, int eol, void *userdata);
    static void serverInfoCallback(pa_context *context, const pa_server_info *info, void *userdata);
    static void successCallback(pa_context *context, int success, void *userdata);

    pulse::PulseConnection &m_connection;
    bool m_ready = false; // connection lock: connected and subscribed
    bool m_loading = false; // connection lock: no publishing while the first state loads
    std::chrono::steady_clock::time_point m_lastAttempt {}; // m_connectMutex
    std::mutex m_connectMutex; // serialises connection attempts (taken before the connection lock)

    ServerState m_state; // connection lock
    std::map<AudioObjectId, quint32> m_bufferFrameSizes; // connection lock
    ObjectIdTablePrivate m_ids;
    std::mutex m_modelMutex;
    std::shared_ptr<const DeviceView> m_view; // m_modelMutex
    ListenerRegistryPrivate m_listeners;
};

} // namespace plat::audio::detail
