#include "Platform/Audio/Sound/SoundStream.h"

#include "Platform/Audio/Pulse/PulseStream.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace plat {

// Shared by the object, its queue's open and close blocks and the stream's
// callback. The stream and the voices belong to the callback once open.
class SoundStreamState final : public audio::pulse::PulseStreamClient
{
public:
    explicit SoundStreamState(const Sound &sound)
        : rate(sound.m_rate)
        , channels(sound.m_channels)
        , samples(sound.m_samples)
        , frames(qint64(sound.m_samples->size() / qsizetype(sizeof(float)) / sound.m_channels))
    {
        for (auto &slot : requests)
            slot.store(0, std::memory_order_relaxed);
    }

    void open()
    {
        audio::pulse::PulseStream::Setup setup;
        setup.direction = audio::pulse::PulseStream::Direction::Playback;
        setup.rate = rate;
        setup.channels = channels;
        // 20 ms blocks: the server holds two of them.
        setup.bufferFrames = std::max<quint32>(64, rate / 50);
        setup.name = "Vortiq Kelvane sounds";
        const bool opened = stream.open(setup, this);
        {
            std::lock_guard lock(stateLock);
            if (!opened)
                error = Error::make(Sound::kErrorDomain, 3,
                                    QStringLiteral("Unable to open a playback stream for the sound"));
            settled = true;
        }
        settledChanged.notify_all();
    }

    void close() { stream.close(); }

    // Any thread: asks for the sound to be heard at hostTime.
    void request(quint64 hostTime)
    {
        for (auto &slot : requests) {
            quint64 expected = 0;
            if (slot.compare_exchange_strong(expected, hostTime, std::memory_order_acq_rel))
                return;
        }
    }

    // The stream's loop thread, its lock held: no locks, no allocation.
    void playbackBlock(float *interleaved, quint32 blockFrames, quint64 hostTime) override
    {
        const double ticksPerFrame = double(HostClock::kTicksPerSecond) / double(rate);
        const quint64 blockEnd = hostTime + quint64(double(blockFrames) * ticksPerFrame);
        for (auto &slot : requests) {
            const quint64 wanted = slot.load(std::memory_order_acquire);
            if (wanted == 0 || wanted >= blockEnd)
                continue;
            slot.store(0, std::memory_order_release);
            const qint64 offset = wanted <= hostTime ? 0 : qint64(double(wanted - hostTime) / ticksPerFrame);
            for (Voice &voice : voices) {
                if (!voice.active) {
                    voice = Voice {true, offset, 0};
                    started.fetch_add(1, std::memory_order_relaxed);
                    break;
                }
            }
        }
        const auto *source = reinterpret_cast<const float *>(samples->constData());
        for (Voice &voice : voices) {
            if (!voice.active)
                continue;
            const auto wait = quint32(std::min<qint64>(voice.delay, blockFrames));
            voice.delay -= wait;
            for (quint32 f = wait; f < blockFrames && voice.position < frames; ++f, ++voice.position) {
                for (quint32 c = 0; c < channels; ++c)
                    interleaved[size_t(f) * channels + c] += source[size_t(voice.position) * channels + c];
            }
            if (voice.position >= frames)
                voice.active = false;
        }
    }

    void recordedBlock(const float *, quint32, quint64) override {}

    const quint32 rate;
    const quint32 channels;
    const std::shared_ptr<const QByteArray> samples;
    const qint64 frames;
    audio::pulse::PulseStream stream;
    std::array<std::atomic<quint64>, SoundStream::kVoices> requests;
    struct Voice
    {
        bool active = false;
        qint64 delay = 0; // frames of silence before the first frame
        qint64 position = 0; // next frame of the sound
    };
    std::array<Voice, SoundStream::kVoices> voices {};
    std::atomic<int> started {0};

    mutable std::mutex stateLock;
    mutable std::condition_variable settledChanged;
    bool settled = false; // stateLock
    ErrorPtr error; // stateLock
};

SoundStream::SoundStream(std::shared_ptr<const Sound> sound)
{
    if (!sound)
        return;
    m_sound = std::move(sound);
    m_state = std::make_shared<SoundStreamState>(*m_sound);
    m_queue = DispatchQueue::createSerial(QStringLiteral("plat.sound.stream"));
    m_queue->async([state = m_state] { state->open(); });
}

SoundStream::~SoundStream()
{
    if (!m_state)
        return;
    // After the open, on the same queue, once a play asked for just now
    // has been heard; the state lives until then.
    const auto heard = std::chrono::milliseconds(qint64((kLeadSeconds + m_sound->duration() + 0.2) * 1000.0));
    m_queue->after(heard, [state = m_state] { state->close(); });
}

void SoundStream::play() { playAsOf(HostClock::now()); }

void SoundStream::playAsOf(quint64 requestedAt)
{
    if (!m_state)
        return;
    {
        std::lock_guard lock(m_state->stateLock);
        if (m_state->error) {
            // No stream: the sound gets one of its own.
            m_sound->play();
            return;
        }
    }
    m_state->request(requestedAt + quint64(kLeadSeconds * double(HostClock::kTicksPerSecond)));
}

bool SoundStream::waitUntilOpen(int timeoutMs) const
{
    if (!m_state)
        return false;
    std::unique_lock lock(m_state->stateLock);
    m_state->settledChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_state->settled; });
    return m_state->settled && !m_state->error;
}

ErrorPtr SoundStream::openError() const
{
    if (!m_state)
        return Error::make(Sound::kErrorDomain, 5, QStringLiteral("No sound to play"));
    std::lock_guard lock(m_state->stateLock);
    return m_state->error;
}

int SoundStream::playsStarted() const { return m_state ? m_state->started.load(std::memory_order_relaxed) : 0; }

} // namespace plat
