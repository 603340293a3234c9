#pragma once
// The hardware layer's connection to the PulseAudio server: a threaded main
// loop, one context, the server state it keeps current from the server's
// subscription events, the device view made from it, and the writes.
//
// Lock order: the main loop's lock, then m_modelMutex, then the listener
// registry's mutex. The server state (m_state, m_bufferFrameSizes) is
// changed only with the main loop's lock held; the published view
// (m_view) is swapped under m_modelMutex, and readers copy its pointer.
// Listeners are queued, never called, while these locks are held.
#include "Platform/Audio/HAL/HardwareModelPrivate.h"
#include "Platform/Audio/HAL/ListenerRegistryPrivate.h"
#include "Platform/Audio/HAL/ObjectIdTablePrivate.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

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

    // For the I/O procedures, which run their streams on this main loop.
    pa_threaded_mainloop *mainloop() const { return m_mainloop; }
    // The context while connected (call with the main loop's lock held).
    pa_context *readyContext() const;

private:
    PulseBackendPrivate();

    bool connectLocked();
    void dropContextLocked();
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

    static void contextStateCallback(pa_context *context, void *userdata);
    static void subscribeCallback(pa_context *context, pa_subscription_event_type_t type, uint32_t index,
                                  void *userdata);
    static void sinkInfoCallback(pa_context *context, const pa_sink_info *info, int eol, void *userdata);
    static void sourceInfoCallback(pa_context *context, const pa_source_info *info, int eol, void *userdata);
    static void serverInfoCallback(pa_context *context, const pa_server_info *info, void *userdata);
    static void successCallback(pa_context *context, int success, void *userdata);

    pa_threaded_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr; // main loop lock
    bool m_ready = false;            // main loop lock
    bool m_loading = false;          // main loop lock: no publishing while the first state loads
    std::chrono::steady_clock::time_point m_lastAttempt{}; // m_connectMutex
    std::mutex m_connectMutex;       // serialises connection attempts (taken before the main loop lock)

    ServerState m_state;                                // main loop lock
    std::map<AudioObjectId, quint32> m_bufferFrameSizes; // main loop lock
    ObjectIdTablePrivate m_ids;
    std::mutex m_modelMutex;
    std::shared_ptr<const DeviceView> m_view; // m_modelMutex
    ListenerRegistryPrivate m_listeners;
};

} // namespace plat::audio::detail
