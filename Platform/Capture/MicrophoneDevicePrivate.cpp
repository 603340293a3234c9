#include "Platform/Capture/MicrophoneDevicePrivate.h"

#include "Platform/Capture/AudioClockAlignerPrivate.h"
#include "Platform/Capture/CaptureSourcePrivate.h"
#include "Platform/Capture/MicrophoneHardwarePrivate.h"
#include "Platform/Capture/MicrophoneRingPrivate.h"
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <thread>

namespace plat {

namespace {

std::mutex &microphoneListMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by microphoneListMutex(). Never destroyed: the device-change
// notifier's queue may be listing while the process exits.
QHash<QString, std::shared_ptr<MicrophoneDevicePrivate>> &microphoneObjects()
{
    static auto *objects = new QHash<QString, std::shared_ptr<MicrophoneDevicePrivate>>();
    return *objects;
}

// Records one device through an I/O procedure of the hardware layer.
class MicrophoneSourcePrivate final : public CaptureSourcePrivate
{
public:
    MicrophoneSourcePrivate(quint32 device, QString name)
        : m_device(device)
        , m_name(std::move(name))
    {}
    ~MicrophoneSourcePrivate() override { stop(); }

    bool start(CaptureSourceSinkPrivate *sink, const CaptureSourceRequestPrivate &, ErrorPtr *error) override
    {
        m_rate = microphonehw::sampleRate(m_device);
        m_channels = microphonehw::inputChannels(m_device);
        if (m_rate <= 0 || m_channels <= 0)
            return fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceNotAvailable,
                                           QStringLiteral("The microphone %1 is not available.").arg(m_name)));
        m_format = FormatDescription::audioDescription(m_rate, m_channels,
                                                       FormatDescription::AudioSampleFormat::Float32);
        // At least two seconds of frames.
        m_ring.reset(std::size_t(m_rate * 2), m_channels);
        m_aligner = std::make_unique<AudioClockAlignerPrivate>(m_rate, m_channels);
        m_lastAliveCheck = 0;
        m_deviceGone = false;
        m_sink = sink;
        m_stopping.store(false);
        m_recording.store(false);

        m_worker = std::thread([this] { deliverLoop(); });
        qint32 status = 0;
        m_procId = microphonehw::startRecording(m_device, &MicrophoneSourcePrivate::arrived, this, &status);
        if (m_procId == 0) {
            stop();
            return fail(
                error,
                Error::make(
                    kCaptureErrorDomain, CaptureErrorCode::kAudioDeviceFailed,
                    QStringLiteral("The microphone %1 could not be started (status %2).").arg(m_name).arg(status)));
        }
        m_recording.store(true);
        return true;
    }

    void stop() override
    {
        if (m_procId != 0) {
            microphonehw::stopRecording(m_device, m_procId);
            m_procId = 0;
        }
        if (m_worker.joinable()) {
            m_stopping.store(true);
            m_arrived.release();
            m_worker.join();
        }
        m_sink = nullptr;
    }

private:
    static void arrived(void *client, const float *samples, quint32 channels, quint32 frames, quint64 hostTime)
    {
        static_cast<MicrophoneSourcePrivate *>(client)->store(samples, channels, frames, hostTime);
    }

    // Audio thread: copies the block and publishes its capture time.
    void store(const float *samples, quint32 channels, quint32 frames, quint64 hostTime)
    {
        if (channels != quint32(m_channels))
            return;
        const std::uint64_t start = m_ring.write(samples, frames);
        m_stampSequence.fetch_add(1, std::memory_order_acq_rel);
        m_stampFrame.store(start, std::memory_order_relaxed);
        m_stampHost.store(hostTime, std::memory_order_relaxed);
        m_stampSequence.fetch_add(1, std::memory_order_acq_rel);
        m_arrived.release();
    }

    // The host time of ring frame `frame`, from the latest published stamp.
    std::uint64_t hostTimeOfFrame(std::uint64_t frame) const
    {
        std::uint64_t stampFrame = 0;
        std::uint64_t stampHost = 0;
        for (;;) {
            const unsigned before = m_stampSequence.load(std::memory_order_acquire);
            stampFrame = m_stampFrame.load(std::memory_order_relaxed);
            stampHost = m_stampHost.load(std::memory_order_relaxed);
            if (!(before & 1u) && m_stampSequence.load(std::memory_order_acquire) == before)
                break;
        }
        const double offsetSeconds = (double(stampFrame) - double(frame)) / m_rate;
        const double host = double(stampHost) - offsetSeconds * double(HostClock::kTicksPerSecond);
        return host > 0 ? std::uint64_t(host) : 0;
    }

    // Whether the device is still there, asked at most every kAliveCheckTicks
    // (and always when `now` is set). The stream is bound to its source (the
    // server ends it rather than move it elsewhere when the source goes), so
    // no sound of another source arrives; the check tells the session.
    bool deviceStillThere(bool now = false)
    {
        constexpr std::uint64_t kAliveCheckTicks = 100 * HostClock::kTicksPerMillisecond;
        if (m_deviceGone)
            return false;
        const std::uint64_t time = HostClock::now();
        if (!now && time - m_lastAliveCheck < kAliveCheckTicks)
            return true;
        m_lastAliveCheck = time;
        m_deviceGone = !microphonehw::isAlive(m_device);
        // Only a recording that started can lose its device.
        if (m_deviceGone && m_recording.load())
            m_sink->sourceDidLoseDevice();
        return !m_deviceGone;
    }

    // Hands on what the ring holds. The audio thread may overwrite frames
    // while they are copied: the frames overwritten by then are counted as
    // lost, not delivered.
    void deliverArrived()
    {
        const MicrophoneRingPrivate::Taken taken = m_ring.read(&m_copy);
        if (taken.lostFrames != 0)
            loseFrames(taken.lostFrames);
        if (taken.frames == 0)
            return;
        QByteArray data;
        const std::uint64_t gapsBefore = m_aligner->gapFrames();
        const std::uint64_t steppedOutBefore = m_aligner->steppedOutFrames();
        const std::uint64_t start = m_aligner->align(m_copy.data(), taken.frames, hostTimeOfFrame(taken.firstFrame),
                                                     &data);
        // Where the times jumped the track loses sound: said, not hidden.
        if (const std::uint64_t gap = m_aligner->gapFrames() - gapsBefore)
            m_sink->sourceDidLose(CaptureLossCause::MicrophoneGap, gap);
        if (const std::uint64_t steppedOut = m_aligner->steppedOutFrames() - steppedOutBefore)
            m_sink->sourceDidLose(CaptureLossCause::MicrophoneStepBack, steppedOut);
        const auto delivered = std::int64_t(std::size_t(data.size()) / (sizeof(float) * std::size_t(m_channels)));
        if (delivered == 0)
            return;
        SampleBuffer::Timing timing;
        timing.presentationTimeStamp = captureHostTime(start);
        timing.duration = MediaTime::make(delivered, std::int32_t(m_rate));
        if (SampleBufferPtr sample = SampleBuffer::createForAudio(data, delivered, m_format, timing))
            m_sink->sourceDidCapture(sample);
    }

    void loseFrames(std::uint64_t frames)
    {
        m_aligner->skip(frames);
        m_sink->sourceDidLose(CaptureLossCause::MicrophoneOverrun, frames);
    }

    void deliverLoop()
    {
        while (true) {
            // Also woken without sound, so that a device whose stream the
            // server ended is noticed.
            if (!m_arrived.try_acquire_for(std::chrono::milliseconds(100))) {
                if (!m_stopping.load())
                    deviceStillThere();
                continue;
            }
            // After a stop the recording has ended: what the ring still
            // holds is delivered before the loop ends.
            const bool stopping = m_stopping.load();
            if (deviceStillThere(stopping))
                deliverArrived();
            if (stopping)
                return;
        }
    }

    const quint32 m_device;
    const QString m_name;
    quintptr m_procId = 0;
    double m_rate = 0;
    int m_channels = 0;
    FormatDescriptionPtr m_format;
    CaptureSourceSinkPrivate *m_sink = nullptr;

    MicrophoneRingPrivate m_ring; // written by the audio thread, read by the delivery thread
    std::atomic<unsigned> m_stampSequence {0};
    std::atomic<std::uint64_t> m_stampFrame {0};
    std::atomic<std::uint64_t> m_stampHost {0};
    std::counting_semaphore<> m_arrived {0};
    std::atomic<bool> m_stopping {false};
    std::atomic<bool> m_recording {false}; // the recording started
    std::unique_ptr<AudioClockAlignerPrivate> m_aligner; // delivery thread only
    std::vector<float> m_copy; // delivery thread only
    std::uint64_t m_lastAliveCheck = 0; // delivery thread only
    bool m_deviceGone = false; // delivery thread only
    std::thread m_worker;
};

} // namespace

MicrophoneDevicePrivate::MicrophoneDevicePrivate(QString uniqueID, QString name, quint32 objectID, double sampleRate,
                                                 int channels)
    : CaptureDevice(std::move(uniqueID), name, QStringLiteral("PulseAudio source"), CaptureMediaType::Audio,
                    {CaptureDeviceFormat {CaptureMediaType::Audio, fourCharCode("lpcm"), {}, sampleRate, channels, {}}})
    , m_objectID(objectID)
{}

std::vector<CaptureDevicePtr> MicrophoneDevicePrivate::microphones()
{
    std::vector<CaptureDevicePtr> found;
    // Read before the list lock: the reads may wait for the server.
    const std::vector<microphonehw::InputDeviceFacts> facts = microphonehw::inputDevices();
    std::lock_guard lock(microphoneListMutex());
    auto &objects = microphoneObjects();
    for (const microphonehw::InputDeviceFacts &fact : facts) {
        if (fact.uniqueID.isEmpty())
            continue;
        auto it = objects.find(fact.uniqueID);
        if (it == objects.end() || it.value()->audioObjectID() != fact.objectID
            || it.value()->activeFormat().channelCount != fact.channels)
            it = objects.insert(fact.uniqueID,
                                std::make_shared<MicrophoneDevicePrivate>(fact.uniqueID, fact.name, fact.objectID,
                                                                          fact.sampleRate, fact.channels));
        found.push_back(it.value());
    }
    return found;
}

CaptureDevicePtr MicrophoneDevicePrivate::defaultMicrophone()
{
    const quint32 id = microphonehw::defaultInputDevice();
    if (id == 0)
        return nullptr;
    for (const CaptureDevicePtr &device : microphones()) {
        if (device->audioObjectID() == id)
            return device;
    }
    return nullptr;
}

bool MicrophoneDevicePrivate::isConnected() const { return microphonehw::isAlive(m_objectID); }

std::unique_ptr<CaptureSourcePrivate> MicrophoneDevicePrivate::makeSource(ErrorPtr *error) const
{
    if (!isConnected()) {
        fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceNotAvailable,
                                QStringLiteral("The microphone %1 is not connected.").arg(localizedName())));
        return nullptr;
    }
    return std::make_unique<MicrophoneSourcePrivate>(m_objectID, localizedName());
}

} // namespace plat
