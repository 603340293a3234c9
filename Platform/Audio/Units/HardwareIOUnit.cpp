#include "Platform/Audio/Units/HardwareIOUnit.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/Units/PulseClientPrivate.h"
#include "Platform/Foundation/HostClock.h"

#include <pulse/stream.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

using ConfigLock = std::lock_guard<std::recursive_mutex>;

constexpr quint32 kMaximumStreamChannels = PA_CHANNELS_MAX;
constexpr quint32 kRecordingRingFrames = 32768;

AudioStreamFormat formatOfSpec(const pa_sample_spec &spec)
{
    AudioStreamFormat format;
    format.sampleRate = spec.rate;
    format.formatID = kAudioFormatLinearPCM;
    format.channelsPerFrame = spec.channels;
    format.framesPerPacket = 1;
    quint32 bytes = 0;
    switch (spec.format) {
    case PA_SAMPLE_U8:
        bytes = 1;
        format.bitsPerChannel = 8;
        break;
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE:
        bytes = 2;
        format.bitsPerChannel = 16;
        format.formatFlags = kAudioFormatFlagIsSignedInteger;
        break;
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24BE:
        bytes = 3;
        format.bitsPerChannel = 24;
        format.formatFlags = kAudioFormatFlagIsSignedInteger;
        break;
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE:
        bytes = 4;
        format.bitsPerChannel = 24;
        format.formatFlags = kAudioFormatFlagIsSignedInteger;
        break;
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE:
        bytes = 4;
        format.bitsPerChannel = 32;
        format.formatFlags = kAudioFormatFlagIsSignedInteger;
        break;
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE:
        bytes = 4;
        format.bitsPerChannel = 32;
        format.formatFlags = kAudioFormatFlagIsFloat;
        break;
    default:
        bytes = 1;
        format.bitsPerChannel = 8;
        break;
    }
    if (pa_sample_format_is_be(spec.format) == 1)
        format.formatFlags |= kAudioFormatFlagIsBigEndian;
    if (format.bitsPerChannel == bytes * 8)
        format.formatFlags |= kAudioFormatFlagIsPacked;
    format.bytesPerFrame = bytes * spec.channels;
    format.bytesPerPacket = format.bytesPerFrame;
    return format;
}

void interleave(const AudioPlaneList &planes, quint32 frames, float *destination)
{
    const quint32 channels = planes.count();
    for (quint32 c = 0; c < channels; ++c) {
        const auto *source = static_cast<const float *>(planes[c].data);
        for (quint32 i = 0; i < frames; ++i)
            destination[i * channels + c] = source[i];
    }
}

void deinterleave(const float *source, quint32 frames, AudioPlaneList &planes)
{
    const quint32 channels = planes.count();
    for (quint32 c = 0; c < channels; ++c) {
        auto *destination = static_cast<float *>(planes[c].data);
        for (quint32 i = 0; i < frames; ++i)
            destination[i] = source[i * channels + c];
    }
}

} // namespace

HardwareIOUnit::HardwareIOUnit(const UnitDescription &description, QString componentName)
    : ProcessingUnit(description, std::move(componentName), 2, 2, AudioStreamFormat::canonical(44100, 2))
{
    m_playbackTarget.resize(1);
}

HardwareIOUnit::~HardwareIOUnit()
{
    ConfigLock lock(configurationMutex());
    stopStreams();
    m_client.reset();
}

QByteArray HardwareIOUnit::sinkName() const
{
    ConfigLock lock(configurationMutex());
    return m_sinkName;
}

QByteArray HardwareIOUnit::sourceName() const
{
    ConfigLock lock(configurationMutex());
    return m_sourceName;
}

// --- formats ------------------------------------------------------------------

bool HardwareIOUnit::isStreamFormatWritable(UnitScope scope, quint32 element) const
{
    return (scope == UnitScope::Input && element == kOutputElement)
           || (scope == UnitScope::Output && element == kInputElement);
}

UnitStatus HardwareIOUnit::validateStreamFormat(UnitScope, quint32, const AudioStreamFormat &format) const
{
    const bool floatPCM = format.isLinearPCM() && format.isFloat() && !format.isBigEndian()
                          && format.bitsPerChannel == 32 && format.sampleWordSize() == 4
                          && format.framesPerPacket == 1;
    if (!floatPCM || format.channelsPerFrame == 0 || format.channelsPerFrame > kMaximumStreamChannels
        || !(format.sampleRate >= 1 && format.sampleRate <= PA_RATE_MAX))
        return kUnitErrorFormatNotSupported;
    return kUnitNoError;
}

void HardwareIOUnit::readDeviceFormats()
{
    if (!m_client)
        m_client = std::make_unique<PulseClientPrivate>();
    pa_sample_spec spec{};
    pa_channel_map map{};
    if (m_client->deviceSpec(m_sinkName, false, &spec, &map, kServerTimeoutMs))
        assignStreamFormat(UnitScope::Output, kOutputElement, formatOfSpec(spec));
    if (m_client->deviceSpec(m_sourceName, true, &spec, &map, kServerTimeoutMs))
        assignStreamFormat(UnitScope::Input, kInputElement, formatOfSpec(spec));
}

// --- properties ---------------------------------------------------------------

UnitStatus HardwareIOUnit::customPropertyInfo(UnitPropertyId id, UnitScope scope, quint32 element,
                                              quint32 *dataSize, bool *writable)
{
    quint32 size = sizeof(quint32);
    bool canWrite = true;
    switch (id) {
    case kUnitPropertyEnableIO:
        if (scope == UnitScope::Global)
            return kUnitErrorInvalidScope;
        if (!((scope == UnitScope::Input && element == kInputElement)
              || (scope == UnitScope::Output && element == kOutputElement)))
            return kUnitErrorInvalidElement;
        canWrite = !isInitialized();
        break;
    case kUnitPropertyCurrentDevice:
    case kUnitPropertyBufferFrameSize:
        if (scope != UnitScope::Global)
            return kUnitErrorInvalidScope;
        break;
    case kUnitPropertySetInputCallback:
        if (scope != UnitScope::Global)
            return kUnitErrorInvalidScope;
        size = sizeof(UnitRenderCallbackRecord);
        break;
    default:
        return kUnitErrorInvalidProperty;
    }
    if (dataSize)
        *dataSize = size;
    if (writable)
        *writable = canWrite;
    return kUnitNoError;
}

UnitStatus HardwareIOUnit::getCustomProperty(UnitPropertyId id, UnitScope scope, quint32 element, void *data,
                                             quint32 *ioDataSize)
{
    quint32 size = 0;
    if (const UnitStatus status = customPropertyInfo(id, scope, element, &size, nullptr); status != kUnitNoError)
        return status;
    if (!data || !ioDataSize || *ioDataSize < size)
        return kUnitErrorBadParameter;
    if (id == kUnitPropertySetInputCallback) {
        std::memcpy(data, &m_inputCallback, sizeof(m_inputCallback));
    } else {
        quint32 value = 0;
        if (id == kUnitPropertyEnableIO)
            value = (scope == UnitScope::Input ? m_inputEnabled : m_outputEnabled) ? 1 : 0;
        else if (id == kUnitPropertyCurrentDevice)
            value = m_deviceId;
        else
            value = m_bufferFrameSize;
        std::memcpy(data, &value, sizeof(value));
    }
    *ioDataSize = size;
    return kUnitNoError;
}

UnitStatus HardwareIOUnit::setCustomProperty(UnitPropertyId id, UnitScope scope, quint32 element, const void *data,
                                             quint32 dataSize)
{
    quint32 size = 0;
    bool writable = false;
    if (const UnitStatus status = customPropertyInfo(id, scope, element, &size, &writable); status != kUnitNoError)
        return status;
    if (!data || dataSize != size)
        return kUnitErrorBadParameter;
    if (id == kUnitPropertyEnableIO && !writable)
        return kUnitErrorInitialized;
    if (id == kUnitPropertySetInputCallback) {
        UnitRenderGateHold hold(renderGate());
        std::memcpy(&m_inputCallback, data, sizeof(m_inputCallback));
        return kUnitNoError;
    }
    quint32 value = 0;
    std::memcpy(&value, data, sizeof(value));
    switch (id) {
    case kUnitPropertyEnableIO:
        (scope == UnitScope::Input ? m_inputEnabled : m_outputEnabled) = value != 0;
        return kUnitNoError;
    case kUnitPropertyCurrentDevice:
        return setCurrentDevice(value);
    default:
        if (value < 16 || value > maximumFramesPerSlice())
            return kUnitErrorInvalidPropertyValue;
        m_bufferFrameSize = value;
        return kUnitNoError;
    }
}

UnitStatus HardwareIOUnit::setCurrentDevice(quint32 deviceId)
{
    if (deviceId == 0)
        return kUnitErrorInvalidPropertyValue;
    const QByteArray sink = plat::audio::pulseNameForDevice(deviceId, false).toUtf8();
    const QByteArray source = plat::audio::pulseNameForDevice(deviceId, true).toUtf8();
    if ((sink.isEmpty() && source.isEmpty()) || (m_outputEnabled && sink.isEmpty())
        || (m_inputEnabled && source.isEmpty()))
        return kUnitErrorInvalidPropertyValue;
    const bool restart = m_streamsStarted;
    stopStreams();
    m_deviceId = deviceId;
    m_sinkName = sink;
    m_sourceName = source;
    readDeviceFormats();
    return restart ? startStreams() : kUnitNoError;
}

// --- life cycle ---------------------------------------------------------------

UnitStatus HardwareIOUnit::prepareToRender()
{
    if (!m_inputEnabled && !m_outputEnabled)
        return kUnitErrorFailedInitialization;
    const AudioStreamFormat playback = inputFormatForRender(kOutputElement);
    const AudioStreamFormat recorded = outputFormatForRender(kInputElement);
    const AudioStreamFormat recordedPlanar = AudioStreamFormat::canonical(recorded.sampleRate,
                                                                          recorded.channelsPerFrame);
    const quint32 frames = maximumFramesPerSlice();
    if ((!playback.isInterleaved() && !m_playbackPlanes.allocate(playback, frames))
        || !m_recordedPlanes.allocate(recordedPlanar, frames) || !m_fetchPlanes.allocate(recordedPlanar, frames))
        return kUnitErrorOutOfMemory;
    m_recorded.Allocate(int(recorded.channelsPerFrame), sizeof(float), std::max(kRecordingRingFrames, 4 * frames));
    m_playbackSampleTime = 0;
    m_recordedSampleTime = 0;
    m_readSampleTime.store(-1);
    if (m_restartStreams) {
        m_restartStreams = false;
        return startStreams();
    }
    return kUnitNoError;
}

void HardwareIOUnit::releaseRenderResources()
{
    // Reallocating under running streams is not safe: they stop here and
    // start again when the unit is prepared while it runs.
    m_restartStreams = m_streamsStarted && isRunning();
    stopStreams();
    m_playbackPlanes.release();
    m_recordedPlanes.release();
    m_fetchPlanes.release();
    m_recorded.Deallocate();
}

UnitStatus HardwareIOUnit::startOutput()
{
    readDeviceFormats();
    return startStreams();
}

void HardwareIOUnit::stopOutput()
{
    stopStreams();
}

UnitStatus HardwareIOUnit::startStreams()
{
    stopStreams();
    if (!m_client)
        m_client = std::make_unique<PulseClientPrivate>();
    if (!m_client->connect(kServerTimeoutMs))
        return kUnitErrorDeviceUnavailable;
    UnitStatus status = kUnitNoError;
    if (m_outputEnabled)
        status = connectStream(false);
    if (status == kUnitNoError && m_inputEnabled)
        status = connectStream(true);
    if (status != kUnitNoError) {
        stopStreams();
        return status;
    }
    m_streamsStarted = true;
    return kUnitNoError;
}

UnitStatus HardwareIOUnit::connectStream(bool recording)
{
    const AudioStreamFormat format = recording ? streamFormat(UnitScope::Output, kInputElement)
                                               : streamFormat(UnitScope::Input, kOutputElement);
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, quint32(std::lround(format.sampleRate)), quint8(format.channelsPerFrame)};
    pa_channel_map map;
    if (!pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT))
        pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    const quint32 bufferBytes = m_bufferFrameSize * quint32(pa_frame_size(&spec));

    PulseClientPrivate::Lock lock(*m_client);
    pa_stream *stream = pa_stream_new(m_client->context(), recording ? "Recording" : "Playback", &spec, &map);
    if (!stream)
        return kUnitErrorDeviceUnavailable;
    pa_stream_set_state_callback(stream, &HardwareIOUnit::streamStateChanged, m_client.get());
    pa_buffer_attr attributes;
    attributes.maxlength = quint32(-1);
    attributes.tlength = recording ? quint32(-1) : 2 * bufferBytes;
    attributes.prebuf = quint32(-1);
    attributes.minreq = recording ? quint32(-1) : bufferBytes;
    attributes.fragsize = recording ? bufferBytes : quint32(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                         | PA_STREAM_INTERPOLATE_TIMING);
    int connected;
    if (recording) {
        pa_stream_set_read_callback(stream, &HardwareIOUnit::recordingArrived, this);
        connected = pa_stream_connect_record(stream, m_sourceName.isEmpty() ? nullptr : m_sourceName.constData(),
                                             &attributes, flags);
    } else {
        pa_stream_set_write_callback(stream, &HardwareIOUnit::playbackRequested, this);
        connected = pa_stream_connect_playback(stream, m_sinkName.isEmpty() ? nullptr : m_sinkName.constData(),
                                               &attributes, flags, nullptr, nullptr);
    }
    const bool ready = connected == 0 && m_client->waitLocked(
                                             [stream] {
                                                 const pa_stream_state_t state = pa_stream_get_state(stream);
                                                 return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                                             },
                                             kServerTimeoutMs)
                       && pa_stream_get_state(stream) == PA_STREAM_READY;
    (recording ? m_recordingStream : m_playbackStream) = stream;
    return ready ? kUnitNoError : kUnitErrorDeviceUnavailable;
}

void HardwareIOUnit::stopStreams()
{
    m_streamsStarted = false;
    if (!m_client || (!m_playbackStream && !m_recordingStream))
        return;
    PulseClientPrivate::Lock lock(*m_client);
    for (pa_stream **stream : {&m_playbackStream, &m_recordingStream}) {
        if (!*stream)
            continue;
        pa_stream_set_write_callback(*stream, nullptr, nullptr);
        pa_stream_set_read_callback(*stream, nullptr, nullptr);
        pa_stream_set_state_callback(*stream, nullptr, nullptr);
        pa_stream_disconnect(*stream);
        pa_stream_unref(*stream);
        *stream = nullptr;
    }
}

// --- stream callbacks (the main loop's thread, its lock held) ------------------

void HardwareIOUnit::streamStateChanged(pa_stream *, void *userdata)
{
    static_cast<PulseClientPrivate *>(userdata)->signal();
}

void HardwareIOUnit::playbackRequested(pa_stream *stream, size_t bytes, void *userdata)
{
    static_cast<HardwareIOUnit *>(userdata)->writePlayback(stream, bytes);
}

void HardwareIOUnit::recordingArrived(pa_stream *stream, size_t, void *userdata)
{
    static_cast<HardwareIOUnit *>(userdata)->readRecording(stream);
}

void HardwareIOUnit::writePlayback(pa_stream *stream, size_t bytes)
{
    const size_t frameBytes = pa_frame_size(pa_stream_get_sample_spec(stream));
    while (bytes >= frameBytes) {
        size_t size = std::min<size_t>(bytes / frameBytes, maximumFramesPerSlice()) * frameBytes;
        void *buffer = nullptr;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer || size < frameBytes)
            break;
        const auto frames = quint32(std::min<size_t>(size / frameBytes, maximumFramesPerSlice()));
        size = frames * frameBytes;
        const UnitRenderTime time{m_playbackSampleTime, HostClock::now()};
        UnitStatus status = kUnitErrorCannotDoInCurrentContext;
        if (renderGate().tryEnter()) {
            if (isInitialized()) {
                const AudioStreamFormat &format = inputFormatForRender(kOutputElement);
                AudioPlaneList *target = &m_playbackTarget;
                if (format.isInterleaved())
                    m_playbackTarget[0] = AudioPlane{format.channelsPerFrame, quint32(size), buffer};
                else
                    target = &m_playbackPlanes.prepare(frames);
                callRenderNotifications(kUnitRenderPreRender, time, kOutputElement, frames, *target);
                status = pullInputInto(kOutputElement, time, frames, *target);
                if (status != kUnitNoError)
                    target->zeroData();
                callRenderNotifications(kUnitRenderPostRender | (status ? kUnitRenderPostRenderError : 0), time,
                                        kOutputElement, frames, *target);
                if (status == kUnitNoError && !format.isInterleaved())
                    interleave(*target, frames, static_cast<float *>(buffer));
            }
            renderGate().leave();
        }
        if (status != kUnitNoError)
            std::memset(buffer, 0, size);
        pa_stream_write(stream, buffer, size, nullptr, 0, PA_SEEK_RELATIVE);
        m_playbackSampleTime += frames;
        bytes -= size;
    }
}

void HardwareIOUnit::readRecording(pa_stream *stream)
{
    const size_t frameBytes = pa_frame_size(pa_stream_get_sample_spec(stream));
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            break;
        const auto frames = quint32(bytes / frameBytes);
        if (!data) {
            // A hole in the recording: its time passes, the ring reads silence.
            m_recordedSampleTime += frames;
        } else {
            const auto *samples = static_cast<const float *>(data);
            const quint32 channels = quint32(frameBytes / sizeof(float));
            for (quint32 done = 0; done < frames;) {
                const quint32 slice = std::min(frames - done, maximumFramesPerSlice());
                storeRecorded(samples + size_t(done) * channels, slice);
                done += slice;
            }
        }
        pa_stream_drop(stream);
    }
}

void HardwareIOUnit::storeRecorded(const float *interleaved, quint32 frames)
{
    pa_usec_t latency = 0;
    int negative = 0;
    const quint64 latencyTicks =
        (m_recordingStream && pa_stream_get_latency(m_recordingStream, &latency, &negative) == 0 && !negative)
            ? quint64(latency) * 1000
            : 0;
    const quint64 now = HostClock::now();
    const UnitRenderTime time{m_recordedSampleTime, now > latencyTicks ? now - latencyTicks : 0};
    UnitRenderCallbackRecord callback;
    if (renderGate().tryEnter()) {
        if (isInitialized()) {
            AudioPlaneList &planes = m_recordedPlanes.prepare(frames);
            deinterleave(interleaved, frames, planes);
            m_recorded.Store(&planes, frames, AudioRingBuffer::SampleTime(m_recordedSampleTime));
            callback = m_inputCallback;
        }
        renderGate().leave();
    }
    m_recordedSampleTime += frames;
    if (callback.function) {
        UnitRenderFlags flags = 0;
        callback.function(callback.refCon, &flags, &time, kInputElement, frames, nullptr);
    }
}

// --- rendering ----------------------------------------------------------------

UnitStatus HardwareIOUnit::renderBus(UnitRenderFlags &, const UnitRenderTime &, quint32 outputBus, quint32 frames,
                                     AudioPlaneList &data)
{
    if (outputBus != kInputElement || !m_inputEnabled)
        return kUnitErrorInvalidElement;
    return renderRecorded(frames, data);
}

// Hands out recorded frames in order: from the oldest unread one, or the
// newest block when nothing was read yet. When the reader catches up with
// the recording, the missing frames read as silence and the reader waits.
UnitStatus HardwareIOUnit::renderRecorded(quint32 frames, AudioPlaneList &data)
{
    AudioRingBuffer::SampleTime start = 0;
    AudioRingBuffer::SampleTime end = 0;
    if (m_recorded.GetTimeBounds(start, end) != AudioRingBuffer::kOK)
        return kUnitErrorCannotDoInCurrentContext;
    qint64 readTime = m_readSampleTime.load(std::memory_order_relaxed);
    if (readTime < 0)
        readTime = std::max<qint64>(start, end - frames);
    readTime = std::max<qint64>(readTime, start);
    const bool interleaved = outputFormatForRender(kInputElement).isInterleaved();
    AudioPlaneList &target = interleaved ? m_fetchPlanes.prepare(frames) : data;
    if (readTime >= end) {
        target.zeroData();
    } else {
        const qint32 fetched = m_recorded.Fetch(&target, frames, readTime);
        if (fetched != AudioRingBuffer::kOK)
            return kUnitErrorCannotDoInCurrentContext;
        readTime += std::min<qint64>(frames, end - readTime);
    }
    m_readSampleTime.store(readTime, std::memory_order_relaxed);
    if (interleaved)
        interleave(target, frames, static_cast<float *>(data[0].data));
    return kUnitNoError;
}

} // namespace plat
