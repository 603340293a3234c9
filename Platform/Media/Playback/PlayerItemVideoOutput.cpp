#include "Platform/Media/Playback/PlayerItemVideoOutput.h"

#include "Platform/Media/Playback/PlaybackTimePrivate.h"
#include "Platform/Media/Playback/Player.h"
#include "Platform/Media/Playback/PlayerItem.h"
#include "Platform/Media/Playback/VideoFeedPrivate.h"

namespace plat {

const QString PlayerItemVideoOutput::kPixelFormatTypeKey = QStringLiteral("PixelFormatType");

std::shared_ptr<PlayerItemVideoOutput> PlayerItemVideoOutput::outputWithPixelBufferAttributes(
    const QVariantMap &attributes)
{
    const QVariant format = attributes.value(kPixelFormatTypeKey);
    if (format.isValid() && format.toUInt() != kPixelFormat422YpCbCr8 && format.toUInt() != kPixelFormat32BGRA)
        return nullptr; // pictures come only as '2vuy' or 'BGRA'
    return std::make_shared<PlayerItemVideoOutput>(attributes);
}

std::uint32_t PlayerItemVideoOutput::pixelFormat() const
{
    const QVariant format = m_attributes.value(kPixelFormatTypeKey);
    return format.isValid() && format.toUInt() == kPixelFormat32BGRA ? kPixelFormat32BGRA : kPixelFormat422YpCbCr8;
}

PlayerItemVideoOutput::PlayerItemVideoOutput(QVariantMap attributes)
    : m_attributes(std::move(attributes))
{}

void PlayerItemVideoOutput::setDelegate(std::weak_ptr<PlayerItemVideoOutputPullDelegate> delegate,
                                        std::shared_ptr<DispatchQueue> queue)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
    m_delegateQueue = std::move(queue);
}

void PlayerItemVideoOutput::requestNotificationOfMediaDataChange(double)
{
    std::lock_guard lock(m_mutex);
    m_changeRequested = true;
}

std::shared_ptr<PlayerItem> PlayerItemVideoOutput::item() const
{
    std::lock_guard lock(m_mutex);
    return m_item.lock();
}

MediaTime PlayerItemVideoOutput::itemTimeForHostTime(HostClock::Ticks hostTime) const
{
    const auto playing = item();
    const auto player = playing ? playing->player() : nullptr;
    return player ? player->itemTimeForDisplayAtHostTime(hostTime) : MediaTime::invalid();
}

bool PlayerItemVideoOutput::hasNewPixelBufferForItemTime(const MediaTime &itemTime) const
{
    const auto playing = item();
    if (!playing || !itemTime.isNumeric())
        return false;
    playback::VideoFeed &feed = playing->videoFeed();
    const auto due = feed.dueFrame(playback::toNanoseconds(itemTime));
    return due && due->serial > feed.lastDelivered();
}

PixelBufferPtr PlayerItemVideoOutput::copyPixelBufferForItemTime(const MediaTime &itemTime, MediaTime *displayTime)
{
    const auto playing = item();
    if (!playing || !itemTime.isNumeric())
        return nullptr;
    playback::VideoFeed &feed = playing->videoFeed();
    const auto due = feed.dueFrame(playback::toNanoseconds(itemTime));
    if (!due)
        return nullptr;
    feed.markDelivered(due->serial);
    if (displayTime)
        *displayTime = playback::fromNanoseconds(due->itemNs);
    return due->pixels;
}

void PlayerItemVideoOutput::attachItem(const std::shared_ptr<PlayerItem> &item)
{
    std::lock_guard lock(m_mutex);
    m_item = item;
}

void PlayerItemVideoOutput::detachItem()
{
    std::lock_guard lock(m_mutex);
    m_item.reset();
}

void PlayerItemVideoOutput::notifyMediaDataWillChange()
{
    std::shared_ptr<PlayerItemVideoOutputPullDelegate> delegate;
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(m_mutex);
        if (!m_changeRequested)
            return;
        delegate = m_delegate.lock();
        queue = m_delegateQueue;
        if (!delegate || !queue)
            return;
        m_changeRequested = false;
    }
    queue->async([weakSelf = weak_from_this(), weakDelegate = std::weak_ptr(delegate)] {
        auto self = weakSelf.lock();
        auto target = weakDelegate.lock();
        if (self && target)
            target->outputMediaDataWillChange(*self);
    });
}

void PlayerItemVideoOutput::notifySequenceFlushed()
{
    std::shared_ptr<PlayerItemVideoOutputPullDelegate> delegate;
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(m_mutex);
        delegate = m_delegate.lock();
        queue = m_delegateQueue;
    }
    if (!delegate || !queue)
        return;
    queue->async([weakSelf = weak_from_this(), weakDelegate = std::weak_ptr(delegate)] {
        auto self = weakSelf.lock();
        auto target = weakDelegate.lock();
        if (self && target)
            target->outputSequenceWasFlushed(*self);
    });
}

} // namespace plat
