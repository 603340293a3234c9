#pragma once
// A connection to the session's PulseAudio server: a threaded main loop and
// one context on it, made on first use and made again after the server went
// away. The process has two: model() keeps the hardware layer's copy of the
// server state current (its loop thread runs the subscription events and the
// property writes), streams() runs every playback and record stream (its loop
// thread is the audio thread of I/O procedures and hardware I/O units). An
// audio callback therefore never holds, nor waits for, the model's lock.
//
// Threads: the context and everything made on it (operations, streams)
// belong to the main loop's lock (Lock); callbacks run on the loop thread
// with that lock held. Lock order: the streams() lock, then the model()
// lock (an audio callback that reads a device property); the model's lock
// is never held while the streams() lock is taken, and the model's loop
// thread takes no other lock of this layer.
#include <pulse/channelmap.h>
#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/sample.h>
#include <pulse/thread-mainloop.h>

#include <QtCore/QByteArray>

#include <functional>

namespace plat::audio::pulse {

inline constexpr int kServerTimeoutMs = 5000;

class PulseConnection
{
public:
    // `threadName` names the loop thread.
    explicit PulseConnection(const char *threadName);
    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // The process's connections; they live until the process ends.
    static PulseConnection &model();
    static PulseConnection &streams();

    // Holds the main loop's lock for a scope (nothing when there is no loop).
    class Lock
    {
    public:
        explicit Lock(PulseConnection &connection);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_mainloop;
    };

    // Whether the loop thread runs (false when it could not be made).
    bool hasLoop() const { return m_mainloop != nullptr; }
    bool inLoopThread() const;
    pa_threaded_mainloop *mainloop() const { return m_mainloop; }

    // Connects unless the context is ready, waiting up to timeoutMs; true
    // when it is ready. connectLocked: with the lock held, off the loop thread.
    bool connect(int timeoutMs);
    bool connectLocked(int timeoutMs);
    // Lock held: whether the context is ready, and the context itself.
    bool isReadyLocked() const;
    pa_context *context() const { return m_context; }
    void disconnectLocked();

    // Called on the loop thread, lock held, when a ready context fails.
    void setLostHandler(std::function<void()> handler) { m_lostHandler = std::move(handler); }

    // Lock held, off the loop thread: waits until done() or timeoutMs has
    // passed; answers done().
    bool waitLocked(const std::function<bool()> &done, int timeoutMs);
    // Lock held: waits for an operation to finish and releases it; true when
    // it completed (false for a null operation, a cancelled one or a time-out).
    bool finishOperationLocked(pa_operation *operation, int timeoutMs);
    // Wakes waitLocked (from callbacks).
    void signal();

    // The sample spec and channel map of a sink or source (an empty name is
    // the server's default one); false when there is none.
    bool deviceSpec(const QByteArray &name, bool isSource, pa_sample_spec *spec, pa_channel_map *map, int timeoutMs);

private:
    static void contextStateChanged(pa_context *context, void *userdata);

    pa_threaded_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr; // lock
    bool m_wasReady = false; // lock
    std::function<void()> m_lostHandler;
};

} // namespace plat::audio::pulse
