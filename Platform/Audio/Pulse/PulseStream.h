#pragma once
// One playback or record stream of 32-bit float interleaved frames on the
// streams() connection: the stream engine of the hardware layer's I/O
// procedures and of the hardware I/O unit.
//
// A callback hands its client at most bufferFrames frames at a time (the
// buffer frame size the stream was opened with, which is what the device
// model and the I/O unit report as the device's buffer size), so a client can
// size its queues from that one figure. Every block carries its host time
// (CLOCK_MONOTONIC ticks): for a played block the callback time plus the
// stream's latency (when it will be heard); for a recorded block when it was
// captured (from a monitor: when the sink plays it), counted in frames from
// the server's timing reports (the first frames wait in the stream's queue
// for a report; later small changes are followed gradually). The library's
// interpolated latency is not used for recording: it keeps running while a
// source delivers nothing (a sink that rendered ahead pauses its monitor
// when a stream lowers its latency) and then holds still until the frames
// catch up, so the frames' times would race ahead by the pause.
//
// Threads: open and close take the streams() connection's lock and must not
// be called from a stream callback. The client's functions run on that
// connection's loop thread with its lock held; they must not block, lock,
// allocate or log. The stream object itself belongs to its owner's
// configuration code.
#include "Platform/Audio/Pulse/PulseConnection.h"

#include <pulse/stream.h>

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

namespace plat::audio::pulse {

class PulseStreamClient
{
public:
    virtual ~PulseStreamClient() = default;
    // Fill `frames` interleaved frames (zeroed before the call).
    virtual void playbackBlock(float *interleaved, quint32 frames, quint64 hostTime) = 0;
    // A recorded block; null samples mark a hole in the recording (its
    // frames passed without data).
    virtual void recordedBlock(const float *interleaved, quint32 frames, quint64 hostTime) = 0;
};

class PulseStream
{
public:
    enum class Direction { Playback, Record };

    struct Setup
    {
        Direction direction = Direction::Playback;
        // Sink or source; empty: the server's default. A record stream of a
        // named source is never moved: it ends when the source goes away.
        QByteArray deviceName;
        quint32 rate = 0;
        quint32 channels = 0;
        const pa_channel_map *map = nullptr; // null: the default map for the channel count
        quint32 bufferFrames = 0;
        const char *name = "Vortiq Kelvane I/O";
    };

    PulseStream() = default;
    ~PulseStream();
    PulseStream(const PulseStream &) = delete;
    PulseStream &operator=(const PulseStream &) = delete;

    // Connects and waits until the stream runs; false when the server
    // refused it or did not answer within timeoutMs.
    bool open(const Setup &setup, PulseStreamClient *client, int timeoutMs = kServerTimeoutMs);
    // Lock held (streams()): the same.
    bool openLocked(const Setup &setup, PulseStreamClient *client, int timeoutMs = kServerTimeoutMs);
    void close();
    void closeLocked();
    bool isOpen() const { return m_stream != nullptr; }
    quint32 bufferFrames() const { return m_bufferFrames; }

private:
    static void writeRequested(pa_stream *stream, size_t bytes, void *userdata);
    static void readAvailable(pa_stream *stream, size_t bytes, void *userdata);
    static void stateChanged(pa_stream *stream, void *userdata);
    quint64 latencyTicks() const;
    // Record streams: takes in the server's newest timing report; false
    // while the first frames still wait for one.
    bool timeRecordedFrames(pa_stream *stream, quint64 now);

    PulseConnection &m_connection = PulseConnection::streams();
    pa_stream *m_stream = nullptr; // streams() lock
    PulseStreamClient *m_client = nullptr;
    quint32 m_channels = 0;
    quint32 m_bufferFrames = 0;
    // Record streams, loop thread only: frames read so far, the host time
    // of the first frame (in ticks) and what it was taken from, and the
    // server's latest timing report.
    enum class RecordTiming { Unreported, ByArrival, Reported };
    quint64 m_readFrames = 0;
    RecordTiming m_timing = RecordTiming::Unreported;
    bool m_reportRequested = false;
    double m_firstFrameTime = 0;
    double m_largeChange = 0; // a report far from the frames' times, to be confirmed
    bool m_largeChangeSeen = false;
    long m_reportSeconds = 0;
    long m_reportMicroseconds = 0;
};

} // namespace plat::audio::pulse
