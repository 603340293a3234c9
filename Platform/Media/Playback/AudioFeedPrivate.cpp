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

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat::playback {

namespace {

constexpr int kRate = CompositionAudioRenderer::kSampleRate;
constexpr std::uint32_t kChunk = 1024;

std::int64_t framesToNs(std::uint64_t frames)
{
    return static_cast<std::int64_t>(static_cast<__int128>(frames) * kNanosecondsPerSecond / kRate);
}

// The item time `frames` heard at `rate` after the ring's start.
std::int64_t heardToItemNs(std::int64_t startNs, std::uint64_t frames, double rate)
{
    const std::int64_t heardNs = framesToNs(frames);
    return startNs + (rate == 1.0 ? heardNs : static_cast<std::int64_t>(std::llround(double(heardNs) * rate)));
}

} // namespace

// The composition's sound stretched to be heard at a rate other than 1 with
// its pitch kept; the worker's alone.
class AudioFeed::RateStretch
{
public:
    explicit RateStretch(double rate)
        : m_stretcher(std::size_t(kRate), 2,
                      RubberBand::RubberBandStretcher::OptionProcessRealTime
                          | RubberBand::RubberBandStretcher::OptionThreadingNever,
                      1.0 / rate, 1.0)
    {
        m_stretcher.setMaxProcessSize(kChunk);
        // Padded at the start and its delay dropped, so what is heard starts
        // with the first sample rendered.
        std::size_t pad = m_stretcher.getPreferredStartPad();
        const std::vector<float> zeros(kChunk, 0.0f);
        const float *silence[2] = {zeros.data(), zeros.data()};
        while (pad > 0) {
            const std::size_t n = std::min<std::size_t>(pad, kChunk);
            m_stretcher.process(silence, n, false);
            pad -= n;
        }
        m_discard = m_stretcher.getStartDelay();
        drain();
    }

    // Interleaved stereo frames; `last` after the final ones.
    void feed(const float *interleaved, std::uint32_t frames, bool last)
    {
        for (auto &plane : m_planes)
            plane.resize(std::max<std::size_t>(frames, 1));
        for (std::uint32_t i = 0; i < frames; ++i) {
            m_planes[0][i] = interleaved[2 * i];
            m_planes[1][i] = interleaved[2 * i + 1];
        }
        const float *in[2] = {m_planes[0].data(), m_planes[1].data()};
        m_stretcher.process(in, frames, last);
        drain();
    }

    std::uint64_t ready() const { return m_out.size() / 2 - m_taken; }

    // Moves `frames` (at most ready()) interleaved frames into `out`.
    void take(float *out, std::uint32_t frames)
    {
        std::memcpy(out, m_out.data() + m_taken * 2, sizeof(float) * 2 * frames);
        m_taken += frames;
        if (m_taken > 16 * kChunk) {
            m_out.erase(m_out.begin(), m_out.begin() + std::ptrdiff_t(m_taken * 2));
            m_taken = 0;
        }
    }

private:
    void drain()
    {
        for (;;) {
            const int available = m_stretcher.available();
            if (available <= 0)
                return;
            for (auto &plane : m_planes)
                plane.resize(std::size_t(available));
            float *out[2] = {m_planes[0].data(), m_planes[1].data()};
            const std::size_t got = m_stretcher.retrieve(out, std::size_t(available));
            const std::size_t from = std::min(got, m_discard);
            m_discard -= from;
            for (std::size_t i = from; i < got; ++i) {
                m_out.push_back(m_planes[0][i]);
                m_out.push_back(m_planes[1][i]);
            }
        }
    }

    RubberBand::RubberBandStretcher m_stretcher;
    std::size_t m_discard = 0;
    std::vector<float> m_planes[2];
    std::vector<float> m_out; // interleaved; m_taken frames of it already in the ring
    std::size_t m_taken = 0;
};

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
            anchor.itemNs = heardToItemNs(ring->startNs, read, ring->rate);
            anchor.rate = ring->rate;
            anchor.tag = ring->generation;
            anchor.capNs = heardToItemNs(ring->startNs, read + count, ring->rate);
            m_heard->store(anchor);
            if (written - read - count < kRingFrames / 2)
                m_changed.notify_one(); // room for the worker (notify takes no lock)
        }
    }
    m_inUse.store(nullptr, std::memory_order_release);
}

std::uint64_t AudioFeed::restart(const CompositionPtr &composition, AudioMixPtr mix, std::int64_t itemNs,
                                 std::int64_t endNs, double rate)
{
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        generation = ++m_generation;
        m_composition = composition;
        m_mix = std::move(mix);
        m_startNs = itemNs;
        m_endNs = endNs;
        m_rate = rate > 0 && std::isfinite(rate) ? rate : 1.0;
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
    // At a rate other than 1: the stretcher, and the composition's frames
    // fed to it of all there are to feed.
    std::unique_ptr<RateStretch> stretch;
    std::uint64_t fed = 0;
    std::uint64_t toFeed = 0;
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
            fresh->rate = m_rate;
            const std::int64_t span = std::max<std::int64_t>(0, m_endNs - m_startNs);
            const std::uint64_t spanFrames = std::uint64_t(static_cast<__int128>(span) * kRate / kNanosecondsPerSecond);
            fresh->endFrames = m_rate == 1.0 ? spanFrames : std::uint64_t(std::ceil(double(spanFrames) / m_rate));
            stretch = m_rate == 1.0 ? nullptr : std::make_unique<RateStretch>(m_rate);
            fed = 0;
            toFeed = spanFrames;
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
        std::uint32_t frames = std::uint32_t(std::min<std::uint64_t>(kChunk, ring->endFrames - written));
        const std::uint64_t generation = ring->generation;
        lock.unlock();
        ErrorPtr failure;
        if (!stretch) {
            renderer->render(chunk.data(), int(frames), &failure);
        } else {
            // Enough of the stretched sound for a chunk, or all there is.
            while (stretch->ready() < frames && fed < toFeed) {
                const std::uint32_t in = std::uint32_t(std::min<std::uint64_t>(kChunk, toFeed - fed));
                renderer->render(chunk.data(), int(in), failure ? nullptr : &failure);
                fed += in;
                stretch->feed(chunk.data(), in, fed >= toFeed);
            }
            frames = std::uint32_t(std::min<std::uint64_t>(frames, stretch->ready()));
            stretch->take(chunk.data(), frames);
        }
        lock.lock();
        if (failure && !m_renderError)
            m_renderError = failure;
        if (m_current.load(std::memory_order_acquire) != ring || ring->generation != generation)
            continue; // restarted meanwhile
        if (frames == 0) {
            ring->endFrames = written; // the stretcher gave all it had
            continue;
        }
        for (std::uint32_t i = 0; i < frames; ++i) {
            const std::size_t at = std::size_t((written + i) % kRingFrames) * 2;
            ring->data[at] = chunk[2 * i];
            ring->data[at + 1] = chunk[2 * i + 1];
        }
        ring->written.store(written + frames, std::memory_order_release);
    }
}

} // namespace plat::playback
