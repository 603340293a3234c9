#pragma once
// A private connection to the PulseAudio server for one hardware I/O unit:
// its own threaded main loop and context, made on first use. Stream
// callbacks run on the main loop's thread with its lock held.
//
// Owned by: the unit's configuration code (the unit's configuration mutex);
// everything touching the context or a stream holds the main loop's lock
// (Lock below). Never lock it from a stream callback.
#include <pulse/channelmap.h>
#include <pulse/context.h>
#include <pulse/sample.h>
#include <pulse/thread-mainloop.h>

#include <QtCore/QByteArray>

#include <functional>

namespace plat {

class PulseClientPrivate
{
public:
    PulseClientPrivate() = default;
    ~PulseClientPrivate();
    PulseClientPrivate(const PulseClientPrivate &) = delete;
    PulseClientPrivate &operator=(const PulseClientPrivate &) = delete;

    // Holds the main loop's lock for a scope.
    class Lock
    {
    public:
        explicit Lock(PulseClientPrivate &client);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_mainloop;
    };

    // Starts the main loop and connects, waiting up to timeoutMs; true when
    // the context is ready (also when it already was).
    bool connect(int timeoutMs);
    bool isReady() const;
    pa_threaded_mainloop *mainloop() const { return m_mainloop; }
    pa_context *context() const { return m_context; }

    // The sample spec and channel map of a sink or source (an empty name is
    // the server's default one); false when there is none.
    bool deviceSpec(const QByteArray &name, bool isSource, pa_sample_spec *spec, pa_channel_map *map,
                    int timeoutMs);

    // With the lock held: waits on the main loop until done() or timeoutMs
    // has passed; answers done().
    bool waitLocked(const std::function<bool()> &done, int timeoutMs);

    // Wakes waitLocked (from callbacks).
    void signal();

private:
    void disconnectLocked();

    pa_threaded_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr;
};

} // namespace plat
