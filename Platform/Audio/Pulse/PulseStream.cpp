#include "Platform/Audio/Pulse/PulseStream.h"

#include "Platform/Foundation/HostClock.h"

#include <pulse/timeval.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace plat::audio::pulse {

namespace {

// How far two timing reports of a record stream may differ only by where
// among the source's blocks each was taken.
constexpr double kReportScatterTicks = 25.0 * double(HostClock::kTicksPerMillisecond);
// The longest the first recorded frames wait for the server's report.
constexpr double kLongestWaitForReportTicks = 250.0 * double(HostClock::kTicksPerMillisecond);

} // namespace

PulseStream::~PulseStream() { close(); }

bool PulseStream::open(const Setup &setup, PulseStreamClient *client, int timeoutMs)
{
    if (!m_connection.hasLoop() || m_connection.inLoopThread())
        return false;
    PulseConnection::Lock lock(m_connection);
    return openLocked(setup, client, timeoutMs);
}

bool PulseStream::openLocked(const Setup &setup, PulseStreamClient *client, int timeoutMs)
{
    closeLocked();
    if (!client || setup.channels == 0 || setup.channels > PA_CHANNELS_MAX || setup.rate == 0 || setup.bufferFrames == 0
        || !m_connection.connectLocked(timeoutMs))
        return false;
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32NE, setup.rate, quint8(setup.channels)};
    pa_channel_map map;
    if (setup.map && setup.map->channels == setup.channels) {
        map = *setup.map;
    } else if (!pa_channel_map_init_auto(&map, setup.channels, PA_CHANNEL_MAP_DEFAULT)) {
        pa_channel_map_init_extend(&map, setup.channels, PA_CHANNEL_MAP_DEFAULT);
    }
    pa_stream *stream = pa_stream_new(m_connection.context(), setup.name, &spec, &map);
    if (!stream)
        return false;
    m_stream = stream;
    m_client = client;
    m_channels = setup.channels;
    m_bufferFrames = setup.bufferFrames;
    m_readFrames = 0;
    m_timing = RecordTiming::Unreported;
    m_reportRequested = false;
    m_firstFrameTime = 0;
    m_largeChange = 0;
    m_largeChangeSeen = false;
    m_reportSeconds = 0;
    m_reportMicroseconds = 0;
    const quint32 bufferBytes = setup.bufferFrames * quint32(pa_frame_size(&spec));
    const bool recording = setup.direction == Direction::Record;
    pa_buffer_attr attributes;
    attributes.maxlength = quint32(-1);
    attributes.tlength = recording ? quint32(-1) : 2 * bufferBytes;
    attributes.prebuf = quint32(-1);
    attributes.minreq = recording ? quint32(-1) : bufferBytes;
    attributes.fragsize = recording ? bufferBytes : quint32(-1);
    // A record stream of a named source stays with that source: when it
    // goes away the server ends the stream instead of moving it to another
    // one, so no other source's sound takes its place.
    const bool boundToSource = recording && !setup.deviceName.isEmpty();
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                         | PA_STREAM_INTERPOLATE_TIMING | (boundToSource ? PA_STREAM_DONT_MOVE : 0));
    pa_stream_set_state_callback(stream, &PulseStream::stateChanged, &m_connection);
    const char *device = setup.deviceName.isEmpty() ? nullptr : setup.deviceName.constData();
    int connected;
    if (recording) {
        pa_stream_set_read_callback(stream, &PulseStream::readAvailable, this);
        connected = pa_stream_connect_record(stream, device, &attributes, flags);
    } else {
        pa_stream_set_write_callback(stream, &PulseStream::writeRequested, this);
        connected = pa_stream_connect_playback(stream, device, &attributes, flags, nullptr, nullptr);
    }
    const bool ready = connected == 0
                       && m_connection.waitLocked(
                           [stream] {
                               const pa_stream_state_t state = pa_stream_get_state(stream);
                               return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                           },
                           timeoutMs)
                       && pa_stream_get_state(stream) == PA_STREAM_READY;
    if (!ready)
        closeLocked();
    return ready;
}

void PulseStream::close()
{
    if (!m_stream)
        return;
    PulseConnection::Lock lock(m_connection);
    closeLocked();
}

void PulseStream::closeLocked()
{
    if (!m_stream)
        return;
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_client = nullptr;
}

void PulseStream::stateChanged(pa_stream *, void *userdata) { static_cast<PulseConnection *>(userdata)->signal(); }

quint64 PulseStream::latencyTicks() const
{
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &latency, &negative) != 0 || negative)
        return 0;
    return quint64(latency) * (HostClock::kTicksPerSecond / PA_USEC_PER_SEC);
}

void PulseStream::writeRequested(pa_stream *stream, size_t bytes, void *userdata)
{
    auto *self = static_cast<PulseStream *>(userdata);
    const size_t frameBytes = sizeof(float) * self->m_channels;
    while (bytes >= frameBytes) {
        size_t size = std::min<size_t>(bytes / frameBytes, self->m_bufferFrames) * frameBytes;
        void *buffer = nullptr;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer || size < frameBytes)
            return;
        const auto frames = quint32(std::min<size_t>(size / frameBytes, self->m_bufferFrames));
        size = frames * frameBytes;
        std::memset(buffer, 0, size);
        self->m_client->playbackBlock(static_cast<float *>(buffer), frames, HostClock::now() + self->latencyTicks());
        pa_stream_write(stream, buffer, size, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= size;
    }
}

bool PulseStream::timeRecordedFrames(pa_stream *stream, quint64 now)
{
    const double ticksPerFrame = double(HostClock::kTicksPerSecond) / double(pa_stream_get_sample_spec(stream)->rate);
    const double frameBytes = double(sizeof(float) * m_channels);
    const double perMicrosecond = double(HostClock::kTicksPerSecond) / double(PA_USEC_PER_SEC);
    // A new timing report places the frames on the host clock: the newest
    // frame the server had queued (its write index) was captured the
    // source's latency before the report, or, from a monitor, is heard the
    // sink's latency after it (the sink renders ahead of what it plays).
    const pa_timing_info *timing = pa_stream_get_timing_info(stream);
    if (timing && !timing->write_index_corrupt && timing->write_index > 0
        && (timing->timestamp.tv_sec != m_reportSeconds || timing->timestamp.tv_usec != m_reportMicroseconds)) {
        m_reportSeconds = timing->timestamp.tv_sec;
        m_reportMicroseconds = timing->timestamp.tv_usec;
        timespec wall {};
        clock_gettime(CLOCK_REALTIME, &wall);
        const double age = (double(wall.tv_sec) - double(timing->timestamp.tv_sec)) * double(HostClock::kTicksPerSecond)
                           + (double(wall.tv_nsec) - double(timing->timestamp.tv_usec) * 1000.0);
        const double reportedAt = double(now) - std::max(0.0, age);
        const double firstFrameTime = reportedAt - double(timing->source_usec) * perMicrosecond
                                      + double(timing->sink_usec) * perMicrosecond
                                      - double(timing->write_index) / frameBytes * ticksPerFrame;
        // Reports scatter by a few milliseconds (the sink renders in
        // blocks, the report is taken anywhere among them): once frames
        // were timed, a small change is followed a quarter at a time. A
        // large one (sound the server dropped) is followed at once when the
        // next report confirms it; a single report far off (a busy server
        // thread measured its latency late) is passed over.
        const double change = firstFrameTime - m_firstFrameTime;
        if (m_timing == RecordTiming::Unreported) {
            m_firstFrameTime = firstFrameTime;
        } else if (std::abs(change) < kReportScatterTicks) {
            m_firstFrameTime += change / 4;
            m_largeChangeSeen = false;
        } else if (m_largeChangeSeen && std::abs(firstFrameTime - m_largeChange) < kReportScatterTicks) {
            m_firstFrameTime = firstFrameTime;
            m_largeChangeSeen = false;
        } else {
            m_largeChange = firstFrameTime;
            m_largeChangeSeen = true;
        }
        m_timing = RecordTiming::Reported;
    }
    if (m_timing != RecordTiming::Unreported)
        return true;
    // The first frames wait in the stream's queue for a report made after
    // they were queued (a report from before, or the frames' arrival,
    // would place them wrongly: a monitor's sink that rendered ahead pauses
    // when the stream lowers its latency, and renders ahead again later).
    const double queued = double(pa_stream_readable_size(stream)) / frameBytes;
    if (queued * ticksPerFrame < kLongestWaitForReportTicks) {
        if (!m_reportRequested) {
            m_reportRequested = true;
            if (pa_operation *operation = pa_stream_update_timing_info(stream, nullptr, nullptr))
                pa_operation_unref(operation);
        }
        return false;
    }
    // No report came: the newest frame queued arrived at the latest now.
    m_firstFrameTime = double(now) - (queued + double(m_readFrames)) * ticksPerFrame;
    m_timing = RecordTiming::ByArrival;
    return true;
}

void PulseStream::readAvailable(pa_stream *stream, size_t, void *userdata)
{
    auto *self = static_cast<PulseStream *>(userdata);
    const size_t frameBytes = sizeof(float) * self->m_channels;
    if (!self->timeRecordedFrames(stream, HostClock::now()))
        return;
    const double ticksPerFrame = double(HostClock::kTicksPerSecond) / double(pa_stream_get_sample_spec(stream)->rate);
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        const auto frames = quint32(bytes / frameBytes);
        // The frames follow the first on the host clock by their count.
        const double firstTime = self->m_firstFrameTime + double(self->m_readFrames) * ticksPerFrame;
        const auto *samples = static_cast<const float *>(data);
        for (quint32 done = 0; done < frames;) {
            const quint32 slice = std::min(frames - done, self->m_bufferFrames);
            const double hostTime = firstTime + double(done) * ticksPerFrame;
            self->m_client->recordedBlock(samples ? samples + size_t(done) * self->m_channels : nullptr, slice,
                                          hostTime > 0 ? quint64(hostTime) : 0);
            done += slice;
        }
        self->m_readFrames += frames;
        pa_stream_drop(stream);
    }
}

} // namespace plat::audio::pulse
