#include "Platform/Capture/SyntheticCaptureDevice.h"

#include "Platform/Capture/CaptureSourcePrivate.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Media/PixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace plat {

namespace {

std::mutex &syntheticRegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by syntheticRegistryMutex(). Never destroyed: the device-change
// notifier's queue may be listing while the process exits.
std::vector<std::shared_ptr<SyntheticCaptureDevice>> &syntheticRegistry()
{
    static auto *devices = new std::vector<std::shared_ptr<SyntheticCaptureDevice>>();
    return *devices;
}

// A running input of a synthetic device: attaches its sink to the device.
class SyntheticSourcePrivate final : public CaptureSourcePrivate
{
public:
    explicit SyntheticSourcePrivate(std::shared_ptr<SyntheticCaptureDevice> device)
        : m_device(std::move(device))
    {}
    ~SyntheticSourcePrivate() override { stop(); }

    bool start(CaptureSourceSinkPrivate *sink, const CaptureSourceRequestPrivate &, ErrorPtr *error) override
    {
        if (!m_device->isConnected())
            return fail(error,
                        Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceNotAvailable,
                                    QStringLiteral("The device %1 is not connected.").arg(m_device->localizedName())));
        m_sink = sink;
        m_device->attachSink(sink);
        return true;
    }
    void stop() override
    {
        if (m_sink) {
            m_device->detachSink(m_sink);
            m_sink = nullptr;
        }
    }

private:
    const std::shared_ptr<SyntheticCaptureDevice> m_device;
    CaptureSourceSinkPrivate *m_sink = nullptr;
};

} // namespace

SyntheticCaptureDevice::SyntheticCaptureDevice(Kind kind, const QString &uniqueID, const QString &name,
                                               CaptureMediaType type, std::vector<CaptureDeviceFormat> formats,
                                               Pacing pacing)
    : CaptureDevice(uniqueID, name, QStringLiteral("Synthetic"), type, std::move(formats))
    , m_kind(kind)
    , m_pacing(pacing)
{}

SyntheticCaptureDevice::~SyntheticCaptureDevice()
{
    std::unique_lock lock(m_sinkMutex);
    m_pacingStop = true;
    m_pacingWake.notify_all();
    lock.unlock();
    if (m_pacingThread.joinable())
        m_pacingThread.join();
}

std::shared_ptr<SyntheticCaptureDevice> SyntheticCaptureDevice::toneMicrophone(const QString &uniqueID,
                                                                               double frequency, double amplitude,
                                                                               double sampleRate, int channels,
                                                                               int blockFrames, Pacing pacing)
{
    CaptureDeviceFormat format {CaptureMediaType::Audio, fourCharCode("lpcm"), {}, sampleRate, channels, {}};
    std::shared_ptr<SyntheticCaptureDevice> device(
        new SyntheticCaptureDevice(Kind::Tone, uniqueID, QStringLiteral("Test Tone %1 Hz").arg(frequency),
                                   CaptureMediaType::Audio, {format}, pacing));
    device->m_frequency = frequency;
    device->m_amplitude = amplitude;
    device->m_blockFrames = std::max(1, blockFrames);
    device->m_audioFormat = FormatDescription::audioDescription(sampleRate, channels,
                                                                FormatDescription::AudioSampleFormat::Float32);
    return device;
}

std::shared_ptr<SyntheticCaptureDevice> SyntheticCaptureDevice::patternCamera(const QString &uniqueID, QSize size,
                                                                              double frameRate, Pacing pacing)
{
    std::vector<CaptureDeviceFormat> formats;
    // The full size first (the active format), then half of it.
    for (int divisor : {1, 2}) {
        formats.push_back(CaptureDeviceFormat {
            CaptureMediaType::Video, kPixelFormat32BGRA, size / divisor, 0, 0, {CaptureFrameRateRange {1, frameRate}}});
    }
    return std::shared_ptr<SyntheticCaptureDevice>(new SyntheticCaptureDevice(
        Kind::Pattern, uniqueID, QStringLiteral("Test Pattern Camera"), CaptureMediaType::Video, formats, pacing));
}

std::shared_ptr<SyntheticCaptureDevice> SyntheticCaptureDevice::patternCameraWithFormats(
    const QString &uniqueID, std::vector<CaptureDeviceFormat> formats, Pacing pacing)
{
    return std::shared_ptr<SyntheticCaptureDevice>(
        new SyntheticCaptureDevice(Kind::Pattern, uniqueID, QStringLiteral("Test Pattern Camera"),
                                   CaptureMediaType::Video, std::move(formats), pacing));
}

std::shared_ptr<SyntheticCaptureDevice> SyntheticCaptureDevice::patternPhone(const QString &uniqueID, QSize size,
                                                                             double frameRate, double frequency,
                                                                             Pacing pacing)
{
    constexpr double kPhoneSampleRate = 48000;
    const std::vector<CaptureDeviceFormat> formats {CaptureDeviceFormat {
        CaptureMediaType::Muxed, kPixelFormat32BGRA, size, 0, 0, {CaptureFrameRateRange {1, frameRate}}}};
    std::shared_ptr<SyntheticCaptureDevice> device(new SyntheticCaptureDevice(
        Kind::Muxed, uniqueID, QStringLiteral("Test Pattern Phone"), CaptureMediaType::Muxed, formats, pacing));
    device->m_frequency = frequency;
    device->m_amplitude = 0.5;
    device->m_blockFrames = std::max(1, int(std::lround(kPhoneSampleRate / frameRate)));
    device->m_audioFormat = FormatDescription::audioDescription(kPhoneSampleRate, 2,
                                                                FormatDescription::AudioSampleFormat::Float32);
    return device;
}

void SyntheticCaptureDevice::registerDevice(const std::shared_ptr<SyntheticCaptureDevice> &device)
{
    std::lock_guard lock(syntheticRegistryMutex());
    auto &devices = syntheticRegistry();
    std::erase_if(devices, [&](const auto &known) { return known->uniqueID() == device->uniqueID(); });
    devices.push_back(device);
}

void SyntheticCaptureDevice::unregisterDevice(const QString &uniqueID)
{
    std::shared_ptr<SyntheticCaptureDevice> leaving; // released outside the lock
    std::lock_guard lock(syntheticRegistryMutex());
    auto &devices = syntheticRegistry();
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        if ((*it)->uniqueID() == uniqueID) {
            leaving = *it;
            devices.erase(it);
            break;
        }
    }
}

std::vector<CaptureDevicePtr> SyntheticCaptureDevice::registeredDevices()
{
    std::lock_guard lock(syntheticRegistryMutex());
    return {syntheticRegistry().begin(), syntheticRegistry().end()};
}

std::unique_ptr<CaptureSourcePrivate> SyntheticCaptureDevice::makeSource(ErrorPtr *error) const
{
    if (!isConnected()) {
        fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceNotAvailable,
                                QStringLiteral("The device %1 is not connected.").arg(localizedName())));
        return nullptr;
    }
    auto self = std::const_pointer_cast<SyntheticCaptureDevice>(
        std::static_pointer_cast<const SyntheticCaptureDevice>(shared_from_this()));
    return std::make_unique<SyntheticSourcePrivate>(std::move(self));
}

void SyntheticCaptureDevice::attachSink(CaptureSourceSinkPrivate *sink)
{
    std::lock_guard lock(m_sinkMutex);
    m_sinks.push_back(sink);
    if (m_pacing == Pacing::RealTime && !m_pacingThread.joinable()) {
        m_pacingStop = false;
        m_pacingThread = std::thread([this] { pacingLoop(); });
    }
}

void SyntheticCaptureDevice::detachSink(CaptureSourceSinkPrivate *sink)
{
    std::thread finished;
    {
        std::lock_guard lock(m_sinkMutex);
        std::erase(m_sinks, sink);
        if (m_sinks.empty() && m_pacingThread.joinable()) {
            m_pacingStop = true;
            m_pacingWake.notify_all();
            finished = std::move(m_pacingThread);
        }
    }
    if (finished.joinable())
        finished.join();
    // An emission that copied the sink before it left ends before this returns.
    std::lock_guard emission(m_emitMutex);
}

int SyntheticCaptureDevice::runningSourceCount() const
{
    std::lock_guard lock(m_sinkMutex);
    return int(m_sinks.size());
}

double SyntheticCaptureDevice::bufferSeconds() const
{
    const CaptureDeviceFormat format = activeFormat();
    if (m_kind == Kind::Tone)
        return double(m_blockFrames) / format.sampleRate;
    const MediaTime duration = activeVideoMinFrameDuration();
    if (duration.isValid() && duration.seconds() > 0)
        return duration.seconds();
    return 1.0 / std::max(1.0, format.maxFrameRate());
}

SampleBufferPtr SyntheticCaptureDevice::makeToneLocked(std::uint64_t hostTime)
{
    SampleBuffer::Timing timing;
    timing.presentationTimeStamp = captureHostTime(hostTime);
    const int channels = m_audioFormat->channelCount();
    const double sampleRate = m_audioFormat->sampleRate();
    QByteArray data(qsizetype(m_blockFrames) * channels * qsizetype(sizeof(float)), Qt::Uninitialized);
    auto *out = reinterpret_cast<float *>(data.data());
    for (int i = 0; i < m_blockFrames; ++i) {
        const double t = double(m_toneIndex + std::uint64_t(i)) / sampleRate;
        const float value = float(m_amplitude * std::sin(2.0 * std::numbers::pi * m_frequency * t));
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = value;
    }
    m_toneIndex += std::uint64_t(m_blockFrames);
    timing.duration = MediaTime::make(m_blockFrames, std::int32_t(sampleRate));
    return SampleBuffer::createForAudio(data, m_blockFrames, m_audioFormat, timing);
}

SampleBufferPtr SyntheticCaptureDevice::makeSampleLocked(std::uint64_t hostTime)
{
    if (m_kind == Kind::Tone)
        return makeToneLocked(hostTime);
    const CaptureDeviceFormat format = activeFormat();
    SampleBuffer::Timing timing;
    timing.presentationTimeStamp = captureHostTime(hostTime);
    const QSize size = format.dimensions;
    PixelBufferPtr pixels = PixelBuffer::create(size.width(), size.height(), kPixelFormat32BGRA,
                                                PixelBufferAttributes {true});
    if (!pixels)
        return nullptr;
    pixels->lockBaseAddress();
    const std::uint64_t frame = m_sampleIndex++;
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<std::uint32_t *>(pixels->baseAddress() + std::size_t(y) * pixels->bytesPerRow());
        for (int x = 0; x < size.width(); ++x) {
            const std::uint32_t bar = std::uint32_t(((std::uint64_t(x) + frame * 4) / 16) % 8);
            row[x] = 0xFF000000u | ((bar & 1) ? 0xFF0000u : 0) | ((bar & 2) ? 0x00FF00u : 0) | ((bar & 4) ? 0xFFu : 0);
        }
    }
    // The frame number in the first pixel: blue low byte, green middle, red high.
    std::uint8_t *first = pixels->baseAddress();
    first[0] = std::uint8_t(frame & 0xFF);
    first[1] = std::uint8_t((frame >> 8) & 0xFF);
    first[2] = std::uint8_t((frame >> 16) & 0xFF);
    pixels->unlockBaseAddress();
    if (format.mediaSubType != kPixelFormat32BGRA && PixelBuffer::isSupportedPixelFormat(format.mediaSubType)) {
        if (PixelBufferPtr converted = pixels->copyConverted(format.mediaSubType))
            pixels = std::move(converted);
    }
    timing.duration = MediaTime::make(std::llround(bufferSeconds() * 1e6), 1000000);
    return SampleBuffer::createForImageBuffer(pixels, timing);
}

void SyntheticCaptureDevice::emitLocked(std::uint64_t hostTime)
{
    std::vector<SampleBufferPtr> samples {makeSampleLocked(hostTime)};
    // A muxed device's sound of the same moment follows its picture.
    if (m_kind == Kind::Muxed)
        samples.push_back(makeToneLocked(hostTime));
    std::erase(samples, nullptr);
    if (samples.empty())
        return;
    ++m_produced;
    std::vector<CaptureSourceSinkPrivate *> sinks;
    {
        std::lock_guard lock(m_sinkMutex);
        sinks = m_sinks;
    }
    for (const SampleBufferPtr &sample : samples)
        for (CaptureSourceSinkPrivate *sink : sinks)
            sink->sourceDidCapture(sample);
}

int SyntheticCaptureDevice::emitNext(std::uint64_t hostTime)
{
    std::lock_guard emission(m_emitMutex);
    const int receivers = runningSourceCount();
    emitLocked(hostTime);
    return receivers;
}

void SyntheticCaptureDevice::pacingLoop()
{
    const HostClock::Ticks start = HostClock::now();
    std::uint64_t index = 0;
    std::unique_lock lock(m_sinkMutex);
    while (!m_pacingStop) {
        const HostClock::Ticks due = start + HostClock::fromSeconds(double(index) * bufferSeconds());
        if (m_pacingWake.wait_for(lock, std::chrono::nanoseconds(HostClock::ticksUntil(due)),
                                  [this] { return m_pacingStop; }))
            break;
        lock.unlock();
        {
            std::lock_guard emission(m_emitMutex);
            emitLocked(due);
        }
        ++index;
        lock.lock();
    }
}

} // namespace plat
