#include "Platform/Capture/MicrophoneDevicePrivate.h"

#include "Platform/Capture/AudioClockAlignerPrivate.h"
#include "Platform/Capture/CaptureSourcePrivate.h"
#include "Platform/Capture/MicrophoneHardwarePrivate.h"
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

// Guarded by microphoneListMutex().
QHash<QString, std::shared_ptr<MicrophoneDevicePrivate>> &microphoneObjects()
{
    static QHash<QString, std::shared_ptr<MicrophoneDevicePrivate>> objects;
    return objects;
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
        // Two seconds of frames, a power of two so indices wrap by masking.
        std::size_t capacity = 1;
        while (capacity < std::size_t(m_rate * 2))
            capacity <<= 1;
        m_ring.assign(capacity * std::size_t(m_channels), 0.0f);
        m_capacityFrames = capacity;
        m_written.store(0);
        m_writeEnd.store(0);
        m_read = 0;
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
        const std::uint64_t start = m_written.load(std::memory_order_relaxed);
        // Announced before the slots are written: a reader copying them
        // learns which of its frames may be overwritten.
        m_writeEnd.store(start + frames, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < frames; ++i) {
            float *slot = &m_ring[((start + i) & (m_capacityFrames - 1)) * std::size_t(m_channels)];
            for (int c = 0; c < m_channels; ++c)
                slot[c] = samples ? samples[i * std::size_t(m_channels) + std::size_t(c)] : 0.0f;
        }
        m_stampSequence.fetch_add(1, std::memory_order_acq_rel);
        m_stampFrame.store(start, std::memory_order_relaxed);
        m_stampHost.store(hostTime, std::memory_order_relaxed);
        m_stampSequence.fetch_add(1, std::memory_order_acq_rel);
        m_written.store(start + frames, std::memory_order_release);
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
        const std::uint64_t written = m_written.load(std::memory_order_acquire);
        if (written - m_read > m_capacityFrames) { // the delivery fell behind by a whole ring
            const std::uint64_t resume = written - m_capacityFrames / 2;
            loseFrames(resume - m_read);
            m_read = resume;
        }
        if (written == m_read)
            return;
        const std::uint64_t frames = written - m_read;
        m_copy.resize(std::size_t(frames) * std::size_t(m_channels));
        for (std::uint64_t i = 0; i < frames; ++i) {
            const float *slot = &m_ring[((m_read + i) & (m_capacityFrames - 1)) * std::size_t(m_channels)];
            std::memcpy(m_copy.data() + i * std::size_t(m_channels), slot, sizeof(float) * std::size_t(m_channels));
        }
        // Frames of the copy the writer may have reached since: the writer
        // is at most at `now`, and frame f is overwritten once it passes f +
        // capacity.
        std::atomic_thread_fence(std::memory_order_acquire);
        const std::uint64_t now = m_writeEnd.load(std::memory_order_relaxed);
        std::uint64_t overwritten = 0;
        if (now > m_read + m_capacityFrames)
            overwritten = std::min(frames, now - m_read - m_capacityFrames);
        const std::uint64_t firstKept = m_read + overwritten;
        if (overwritten != 0)
            loseFrames(overwritten);
        m_read = written;
        if (overwritten == frames)
            return;
        const std::uint64_t kept = frames - overwritten;
        QByteArray data;
        const std::uint64_t start = m_aligner->align(m_copy.data() + overwritten * std::size_t(m_channels), kept,
                                                     hostTimeOfFrame(firstKept), &data);
        const std::int64_t delivered = std::int64_t(std::size_t(data.size())
                                                    / (sizeof(float) * std::size_t(m_channels)));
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

    std::vector<float> m_ring; // written by the audio thread, read by the delivery thread
    std::size_t m_capacityFrames = 0;
    std::atomic<std::uint64_t> m_written {0};
    std::atomic<std::uint64_t> m_writeEnd {0}; // the end of the block being written
    std::atomic<unsigned> m_stampSequence {0};
    std::atomic<std::uint64_t> m_stampFrame {0};
    std::atomic<std::uint64_t> m_stampHost {0};
    std::counting_semaphore<> m_arrived {0};
    std::atomic<bool> m_stopping {false};
    std::atomic<bool> m_recording {false}; // the recording started
    std::uint64_t m_read = 0; // delivery thread only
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
