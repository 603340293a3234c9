#include "Platform/Media/Playback/AudioFeedPrivate.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Units/UnitComponent.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PlatformErrorCodes.h"
#include "Platform/Media/Playback/CompositionAudioRenderer.h"
#include "Platform/Media/Playback/PlaybackTimePrivate.h"
#include "Platform/Media/Playback/Player.h"

#include <algorithm>
#include <cstring>

namespace plat::playback {

namespace {

constexpr int kRate = CompositionAudioRenderer::kSampleRate;
constexpr std::uint32_t kChunk = 1024;

std::int64_t framesToNs(std::uint64_t frames)
{
    return static_cast<std::int64_t>(static_cast<__int128>(frames) * kNanosecondsPerSecond / kRate);
}

} // namespace

AudioFeed::AudioFeed(AnchorCell *heard, QByteArray sinkName)
    : m_heard(heard)
    , m_sinkName(std::move(sinkName))
{
    m_thread = std::thread([this] { run(); });
}

AudioFeed::~AudioFeed()
{
    if (m_unit) {
        m_unit->stop();
        m_unit.reset(); // no callback runs after this
    }
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool AudioFeed::ensureOutput(ErrorPtr *error)
{
    if (m_unit)
        return true;
    auto component = UnitComponent::find({kUnitTypeOutput, kUnitSubTypeHardwareIO, kUnitManufacturerBuiltIn, 0, 0});
    UnitStatus status = kUnitNoError;
    std::shared_ptr<ProcessingUnit> unit = component ? component->instantiate(&status) : nullptr;
    auto failed = [&](const QString &what) {
        fail(error, Error::make(kPlatformErrorDomain, Player::kNoSoundOutput,
                                {{kLocalizedDescriptionKey, format("Cannot play sound: %@ (%d)", what, int(status))}}));
        return false;
    };
    if (!unit)
        return failed(QStringLiteral("no output unit"));
    if (!m_sinkName.isEmpty()) {
        const quint32 device = audio::deviceForPulseName(QString::fromUtf8(m_sinkName));
        if (device == 0
            || (status = unit->setPropertyValue(kUnitPropertyCurrentDevice, UnitScope::Global, 0, device))
                   != kUnitNoError)
            return failed(format("no sink \"%@\"", QString::fromUtf8(m_sinkName)));
    }
    if ((status = unit->setStreamFormat(UnitScope::Input, 0, AudioStreamFormat::canonical(kRate, 2, true)))
            != kUnitNoError
        || (status = unit->setPropertyValue(kUnitPropertySetRenderCallback, UnitScope::Input, 0,
                                            UnitRenderCallbackRecord {&AudioFeed::renderCallback, this}))
               != kUnitNoError
        || (status = unit->initialize()) != kUnitNoError || (status = unit->start()) != kUnitNoError)
        return failed(QStringLiteral("the output did not start"));
    m_unit = std::move(unit);
    return true;
}

UnitStatus AudioFeed::renderCallback(void *refCon, UnitRenderFlags *, const UnitRenderTime *time, quint32,
                                     quint32 frames, AudioPlaneList *data)
{
    auto *self = static_cast<AudioFeed *>(refCon);
    AudioPlane &plane = (*data)[0];
    auto *out = static_cast<float *>(plane.data);
    const std::uint32_t capacity = plane.byteSize / (2 * sizeof(float));
    frames = std::min(frames, capacity);
    std::memset(out, 0, std::size_t(frames) * 2 * sizeof(float));
    self->play(out, frames, time->hostTime);
    return kUnitNoError;
}

void AudioFeed::play(float *out, std::uint32_t frames, HostClock::Ticks hostTime)
{
    Ring *ring = m_current.load(std::memory_order_acquire);
    m_inUse.store(ring, std::memory_order_seq_cst);
    if (ring != m_current.load(std::memory_order_seq_cst)) {
        m_inUse.store(nullptr, std::memory_order_release); // replaced meanwhile: silence this once
        return;
    }
    if (ring && m_playing.load(std::memory_order_acquire)) {
        const std::uint64_t read = ring->read.load(std::memory_order_relaxed);
        const std::uint64_t written = ring->written.load(std::memory_order_acquire);
        const std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(frames, written - read));
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = std::size_t((read + i) % kRingFrames) * 2;
            out[2 * i] = ring->data[at];
            out[2 * i + 1] = ring->data[at + 1];
        }
        if (count > 0) {
            ring->read.store(read + count, std::memory_order_release);
            ClockAnchor anchor;
            anchor.host = hostTime;
            anchor.itemNs = ring->startNs + framesToNs(read);
            anchor.rate = 1.0;
            anchor.tag = ring->generation;
            anchor.capNs = ring->startNs + framesToNs(read + count);
            m_heard->store(anchor);
            if (written - read - count < kRingFrames / 2)
                m_changed.notify_one(); // room for the worker (notify takes no lock)
        }
    }
    m_inUse.store(nullptr, std::memory_order_release);
}

std::uint64_t AudioFeed::restart(const CompositionPtr &composition, AudioMixPtr mix, std::int64_t itemNs,
                                 std::int64_t endNs)
{
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        generation = ++m_generation;
        m_composition = composition;
        m_mix = std::move(mix);
        m_startNs = itemNs;
        m_endNs = endNs;
        m_restartPending = true;
        m_current.store(nullptr, std::memory_order_release);
    }
    m_changed.notify_all();
    return generation;
}

void AudioFeed::stop()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_restartPending = false;
        m_current.store(nullptr, std::memory_order_release);
    }
    m_changed.notify_all();
}

void AudioFeed::setAudioMix(AudioMixPtr mix)
{
    {
        std::lock_guard lock(m_mutex);
        m_mix = std::move(mix);
    }
    m_changed.notify_all();
}

bool AudioFeed::isPrimed(std::uint64_t generation) const
{
    std::lock_guard lock(m_mutex);
    return m_primedGeneration == generation;
}

void AudioFeed::setPrimedListener(PrimedListener listener)
{
    std::lock_guard lock(m_mutex);
    m_primedListener = std::move(listener);
}

ErrorPtr AudioFeed::renderError() const
{
    std::lock_guard lock(m_mutex);
    return m_renderError;
}

void AudioFeed::retireUnused()
{
    Ring *current = m_current.load(std::memory_order_acquire);
    Ring *inUse = m_inUse.load(std::memory_order_seq_cst);
    std::erase_if(m_rings,
                  [&](const std::unique_ptr<Ring> &ring) { return ring.get() != current && ring.get() != inUse; });
}

void AudioFeed::run()
{
    std::unique_ptr<CompositionAudioRenderer> renderer;
    CompositionPtr rendered;
    std::vector<float> chunk(std::size_t(kChunk) * 2);
    std::unique_lock lock(m_mutex);
    for (;;) {
        Ring *ring = m_current.load(std::memory_order_acquire);
        if (m_quit)
            return;
        if (m_restartPending) {
            m_restartPending = false;
            if (m_composition != rendered || !renderer) {
                rendered = m_composition;
                renderer = std::make_unique<CompositionAudioRenderer>(rendered, m_mix);
            }
            renderer->setAudioMix(m_mix);
            renderer->seek(fromNanoseconds(m_startNs));
            auto fresh = std::make_unique<Ring>();
            fresh->generation = m_generation;
            fresh->startNs = m_startNs;
            const std::int64_t span = std::max<std::int64_t>(0, m_endNs - m_startNs);
            fresh->endFrames = std::uint64_t(static_cast<__int128>(span) * kRate / kNanosecondsPerSecond);
            ring = fresh.get();
            m_rings.push_back(std::move(fresh));
            m_current.store(ring, std::memory_order_release);
        }
        retireUnused();
        const std::uint64_t written = ring ? ring->written.load(std::memory_order_relaxed) : 0;
        const std::uint64_t read = ring ? ring->read.load(std::memory_order_acquire) : 0;
        const bool done = !ring || written >= ring->endFrames;
        if (ring && m_primedGeneration != ring->generation && (written >= kPrimedFrames || done)) {
            m_primedGeneration = ring->generation;
            PrimedListener listener = m_primedListener;
            const std::uint64_t generation = ring->generation;
            lock.unlock();
            if (listener)
                listener(generation);
            lock.lock();
            continue;
        }
        if (done || kRingFrames - (written - read) < kChunk) {
            // Full, finished or idle: wait for the callback to make room, a
            // restart, or (with rings to free) a moment.
            m_changed.wait_for(lock, std::chrono::milliseconds(m_rings.size() > 1 ? 5 : 50));
            continue;
        }
        renderer->setAudioMix(m_mix);
        const std::uint32_t frames = std::uint32_t(std::min<std::uint64_t>(kChunk, ring->endFrames - written));
        const std::uint64_t generation = ring->generation;
        lock.unlock();
        ErrorPtr failure;
        renderer->render(chunk.data(), int(frames), &failure);
        lock.lock();
        if (failure && !m_renderError)
            m_renderError = failure;
        if (m_current.load(std::memory_order_acquire) != ring || ring->generation != generation)
            continue; // restarted meanwhile
        for (std::uint32_t i = 0; i < frames; ++i) {
            const std::size_t at = std::size_t((written + i) % kRingFrames) * 2;
            ring->data[at] = chunk[2 * i];
            ring->data[at + 1] = chunk[2 * i + 1];
        }
        ring->written.store(written + frames, std::memory_order_release);
    }
}

} // namespace plat::playback
