#include "Platform/Audio/Units/HardwareIOUnit.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/HAL/AudioHardware.h"
#include "Platform/Audio/Pulse/PulseSampleFormat.h"
#include "Platform/Audio/Pulse/PulseStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

using ConfigLock = std::lock_guard<std::recursive_mutex>;

constexpr quint32 kMaximumStreamChannels = PA_CHANNELS_MAX;
constexpr quint32 kRecordingRingFrames = 32768;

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

// The unit's two streams and the clients that hand their blocks to the unit.
struct HardwareIOUnit::Streams
{
    struct Playback : audio::pulse::PulseStreamClient
    {
        HardwareIOUnit *unit = nullptr;
        void playbackBlock(float *interleaved, quint32 frames, quint64 hostTime) override
        {
            unit->writePlayback(interleaved, frames, hostTime);
        }
        void recordedBlock(const float *, quint32, quint64) override {}
    };
    struct Recording : audio::pulse::PulseStreamClient
    {
        HardwareIOUnit *unit = nullptr;
        void playbackBlock(float *, quint32, quint64) override {}
        void recordedBlock(const float *interleaved, quint32 frames, quint64 hostTime) override
        {
            unit->storeRecorded(interleaved, frames, hostTime);
        }
    };

    explicit Streams(HardwareIOUnit *unit)
    {
        playbackClient.unit = unit;
        recordingClient.unit = unit;
    }

    Playback playbackClient;
    Recording recordingClient;
    audio::pulse::PulseStream playback;
    audio::pulse::PulseStream recording;
};

HardwareIOUnit::HardwareIOUnit(const UnitDescription &description, QString componentName)
    : ProcessingUnit(description, std::move(componentName), 2, 2, AudioStreamFormat::canonical(44100, 2))
{
    m_playbackTarget.resize(1);
}

HardwareIOUnit::~HardwareIOUnit()
{
    ConfigLock lock(configurationMutex());
    stopStreams();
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
                          && format.bitsPerChannel == 32 && format.sampleWordSize() == 4 && format.framesPerPacket == 1;
    if (!floatPCM || format.channelsPerFrame == 0 || format.channelsPerFrame > kMaximumStreamChannels
        || !(format.sampleRate >= 1 && format.sampleRate <= PA_RATE_MAX))
        return kUnitErrorFormatNotSupported;
    return kUnitNoError;
}

void HardwareIOUnit::readDeviceFormats()
{
    auto &connection = audio::pulse::PulseConnection::streams();
    pa_sample_spec spec {};
    pa_channel_map map {};
    if (connection.deviceSpec(m_sinkName, false, &spec, &map, audio::pulse::kServerTimeoutMs))
        assignStreamFormat(UnitScope::Output, kOutputElement, audio::pulse::streamFormatOfSampleSpec(spec));
    if (connection.deviceSpec(m_sourceName, true, &spec, &map, audio::pulse::kServerTimeoutMs))
        assignStreamFormat(UnitScope::Input, kInputElement, audio::pulse::streamFormatOfSampleSpec(spec));
}

quint32 HardwareIOUnit::bufferDevice() const
{
    if (m_deviceId != 0)
        return m_deviceId;
    using namespace plat::audio;
    const PropertyAddress address {m_outputEnabled ? selector::kDefaultOutputDevice : selector::kDefaultInputDevice,
                                   kScopeGlobal, kElementMaster};
    AudioObjectId device = 0;
    quint32 size = sizeof(device);
    if (AudioHardware::getPropertyData(kSystemObjectId, address, 0, nullptr, &size, &device) != kHardwareNoError)
        return 0;
    return device;
}

quint32 HardwareIOUnit::bufferFrameSize() const
{
    quint32 frames = m_bufferFrameSize;
    if (frames == 0) {
        using namespace plat::audio;
        if (const quint32 device = bufferDevice()) {
            quint32 size = sizeof(frames);
            const PropertyAddress address {selector::kBufferFrameSize, kScopeGlobal, kElementMaster};
            if (AudioHardware::getPropertyData(device, address, 0, nullptr, &size, &frames) != kHardwareNoError)
                frames = 0;
        }
    }
    if (frames == 0)
        frames = kDefaultBufferFrameSize;
    return std::min(frames, maximumFramesPerSlice());
}

UnitStatus HardwareIOUnit::setBufferFrameSize(quint32 frames)
{
    if (frames < 16 || frames > maximumFramesPerSlice())
        return kUnitErrorInvalidPropertyValue;
    using namespace plat::audio;
    if (const quint32 device = bufferDevice()) {
        const PropertyAddress address {selector::kBufferFrameSize, kScopeGlobal, kElementMaster};
        if (AudioHardware::setPropertyData(device, address, 0, nullptr, sizeof(frames), &frames) != kHardwareNoError)
            return kUnitErrorInvalidPropertyValue;
    }
    m_bufferFrameSize = frames;
    return kUnitNoError;
}

// --- properties ---------------------------------------------------------------

UnitStatus HardwareIOUnit::customPropertyInfo(UnitPropertyId id, UnitScope scope, quint32 element, quint32 *dataSize,
                                              bool *writable)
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
    default: return kUnitErrorInvalidProperty;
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
            value = bufferFrameSize();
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
        // The recording callback reads the record under this lock, never the gate.
        audio::pulse::PulseConnection::Lock lock(audio::pulse::PulseConnection::streams());
        std::memcpy(&m_inputCallback, data, sizeof(m_inputCallback));
        return kUnitNoError;
    }
    quint32 value = 0;
    std::memcpy(&value, data, sizeof(value));
    switch (id) {
    case kUnitPropertyEnableIO:
        (scope == UnitScope::Input ? m_inputEnabled : m_outputEnabled) = value != 0;
        return kUnitNoError;
    case kUnitPropertyCurrentDevice: return setCurrentDevice(value);
    default: return setBufferFrameSize(value);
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

void HardwareIOUnit::stopOutput() { stopStreams(); }

UnitStatus HardwareIOUnit::startStreams()
{
    stopStreams();
    if (!m_streams)
        m_streams = std::make_unique<Streams>(this);
    if (!audio::pulse::PulseConnection::streams().connect(audio::pulse::kServerTimeoutMs))
        return kUnitErrorDeviceUnavailable;
    UnitStatus status = kUnitNoError;
    if (m_outputEnabled)
        status = openStream(false);
    if (status == kUnitNoError && m_inputEnabled)
        status = openStream(true);
    if (status != kUnitNoError) {
        stopStreams();
        return status;
    }
    m_streamsStarted = true;
    return kUnitNoError;
}

UnitStatus HardwareIOUnit::openStream(bool recording)
{
    const AudioStreamFormat format = recording ? streamFormat(UnitScope::Output, kInputElement)
                                               : streamFormat(UnitScope::Input, kOutputElement);
    audio::pulse::PulseStream::Setup setup;
    setup.direction = recording ? audio::pulse::PulseStream::Direction::Record
                                : audio::pulse::PulseStream::Direction::Playback;
    setup.deviceName = recording ? m_sourceName : m_sinkName;
    setup.rate = quint32(std::lround(format.sampleRate));
    setup.channels = format.channelsPerFrame;
    setup.bufferFrames = bufferFrameSize();
    setup.name = recording ? "Recording" : "Playback";
    const bool opened = recording ? m_streams->recording.open(setup, &m_streams->recordingClient)
                                  : m_streams->playback.open(setup, &m_streams->playbackClient);
    return opened ? kUnitNoError : kUnitErrorDeviceUnavailable;
}

void HardwareIOUnit::stopStreams()
{
    m_streamsStarted = false;
    if (!m_streams)
        return;
    m_streams->playback.close();
    m_streams->recording.close();
}

// --- stream callbacks (the audio thread, the streams connection's lock held) ---

void HardwareIOUnit::writePlayback(float *interleaved, quint32 frames, quint64 hostTime)
{
    const UnitRenderTime time {m_playbackSampleTime, hostTime};
    m_playbackSampleTime += frames;
    if (!renderGate().tryEnter())
        return; // reconfiguring: this block stays silent
    if (isInitialized()) {
        const AudioStreamFormat &format = inputFormatForRender(kOutputElement);
        AudioPlaneList *target = &m_playbackTarget;
        if (format.isInterleaved())
            m_playbackTarget[0] = AudioPlane {format.channelsPerFrame, quint32(frames * format.bytesPerFrame),
                                              interleaved};
        else
            target = &m_playbackPlanes.prepare(frames);
        callRenderNotifications(kUnitRenderPreRender, time, kOutputElement, frames, *target);
        const UnitStatus status = pullInputInto(kOutputElement, time, frames, *target);
        if (status != kUnitNoError)
            target->zeroData();
        callRenderNotifications(kUnitRenderPostRender | (status ? kUnitRenderPostRenderError : 0), time, kOutputElement,
                                frames, *target);
        if (status == kUnitNoError && !format.isInterleaved())
            interleave(*target, frames, interleaved);
        const float volume = m_volume.load(std::memory_order_relaxed);
        if (status == kUnitNoError && volume != 1.0f) {
            const quint32 samples = frames * format.channelsPerFrame;
            for (quint32 i = 0; i < samples; ++i)
                interleaved[i] *= volume;
        }
    }
    renderGate().leave();
}

// The ring has one writer (this callback) and one reader (rendering bus 1):
// every block is stored, whatever a reader is doing. The ring's storage is
// made and released only while no stream runs.
void HardwareIOUnit::storeRecorded(const float *interleaved, quint32 frames, quint64 hostTime)
{
    const UnitRenderTime time {m_recordedSampleTime, hostTime};
    m_recordedSampleTime += frames;
    // Before the unit is ready nothing is kept; a hole in the recording lets
    // its time pass and the ring reads silence there.
    if (!interleaved || !isInitialized())
        return;
    AudioPlaneList &planes = m_recordedPlanes.prepare(frames);
    deinterleave(interleaved, frames, planes);
    m_recorded.Store(&planes, frames, AudioRingBuffer::SampleTime(time.sampleTime));
    const UnitRenderCallbackRecord callback = m_inputCallback;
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

UnitStatus HardwareIOUnit::getParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float &value)
{
    if (id != kParamVolume || scope != UnitScope::Output || element != kOutputElement)
        return kUnitErrorInvalidParameter;
    value = m_volume.load();
    return kUnitNoError;
}

UnitStatus HardwareIOUnit::setParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float value)
{
    if (id != kParamVolume || scope != UnitScope::Output || element != kOutputElement)
        return kUnitErrorInvalidParameter;
    if (std::isnan(value))
        return kUnitErrorInvalidPropertyValue;
    m_volume.store(std::clamp(value, 0.0f, 1.0f));
    return kUnitNoError;
}

} // namespace plat
