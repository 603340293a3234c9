#include "QLXSharedModern/Audio/Queueing/QLXAudioTapHandoff.h"

#include <utility>

std::shared_ptr<QLXAudioTapHandoff> QLXAudioTapHandoff::create(const plat::AudioStreamFormat &format,
                                                               quint32 framesPerBlock, quint32 blockCount,
                                                               std::shared_ptr<plat::DispatchQueue> writerQueue,
                                                               Writer writer, std::chrono::milliseconds drainInterval)
{
    if (!writer)
        return nullptr;
    return create(
        format, framesPerBlock, blockCount, std::move(writerQueue),
        TimedWriter([writer = std::move(writer)](const plat::AudioPlaneList &planes, quint32 frames, qint64 sampleTime,
                                                 double) { writer(planes, frames, sampleTime); }),
        drainInterval);
}

std::shared_ptr<QLXAudioTapHandoff> QLXAudioTapHandoff::create(const plat::AudioStreamFormat &format,
                                                               quint32 framesPerBlock, quint32 blockCount,
                                                               std::shared_ptr<plat::DispatchQueue> writerQueue,
                                                               TimedWriter writer,
                                                               std::chrono::milliseconds drainInterval)
{
    if (!writerQueue || !writer)
        return nullptr;
    auto handoff = std::make_shared<QLXAudioTapHandoff>(ConstructionKey(), std::move(writerQueue), std::move(writer),
                                                        drainInterval);
    if (!handoff->m_ring.allocate(format, framesPerBlock, blockCount))
        return nullptr;
    return handoff;
}

QLXAudioTapHandoff::QLXAudioTapHandoff(ConstructionKey, std::shared_ptr<plat::DispatchQueue> writerQueue,
                                       TimedWriter writer, std::chrono::milliseconds drainInterval)
    : m_writerQueue(std::move(writerQueue))
    , m_writer(std::move(writer))
    , m_drainInterval(drainInterval.count() > 0 ? drainInterval : kDefaultDrainInterval)
{}

QLXAudioTapHandoff::~QLXAudioTapHandoff()
{
    // The timer's handler holds this object weakly: it cannot run past here.
    std::shared_ptr<plat::DispatchTimerSource> timer;
    {
        std::lock_guard lock(m_timerMutex);
        timer = std::move(m_timer);
    }
    if (timer)
        timer->cancel();
}

void QLXAudioTapHandoff::start()
{
    auto timer = plat::DispatchTimerSource::create(m_writerQueue);
    const std::weak_ptr<QLXAudioTapHandoff> weak = weak_from_this();
    timer->setEventHandler([weak] {
        if (const auto self = weak.lock())
            self->drainOnQueue();
    });
    timer->setTimer(m_drainInterval, m_drainInterval, m_drainInterval / 4);
    std::shared_ptr<plat::DispatchTimerSource> previous;
    {
        std::lock_guard lock(m_timerMutex);
        previous = std::exchange(m_timer, timer);
    }
    if (previous)
        previous->cancel();
    timer->resume();
}

void QLXAudioTapHandoff::stop()
{
    std::shared_ptr<plat::DispatchTimerSource> timer;
    {
        std::lock_guard lock(m_timerMutex);
        timer = std::move(m_timer);
    }
    if (timer)
        timer->cancel();
    // Behind any drain the timer queued: what is left goes out now, and no
    // writer call runs after this returns.
    m_writerQueue->sync([this] { drainOnQueue(); });
}

void QLXAudioTapHandoff::drainOnQueue() { m_ring.drain(m_writer); }
