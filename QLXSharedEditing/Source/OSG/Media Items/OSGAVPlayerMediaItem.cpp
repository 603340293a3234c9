#include "QLXSharedEditing/Source/OSG/Media Items/OSGAVPlayerMediaItem.h"

#include "QLXSharedEditing/Source/OSG/Video/AVOutputPlayer.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLRendererInfo.h"

#include <typeinfo>

OSGAVPlayerMediaItem::OSGAVPlayerMediaItem(ConstructionKey key)
    : OSGSampleBufferOSGItem(key)
{}

OSGAVPlayerMediaItem::~OSGAVPlayerMediaItem() = default;

void OSGAVPlayerMediaItem::bindToPlayer(const AVFPlayerPtr &player)
{
    {
        std::lock_guard lock(m_playerMutex);
        m_player = player;
    }
    if (!player)
        return;
    setTrackDimensions(player->trackDimensions());
    player->addNotificationTarget(
        std::shared_ptr<NotificationTarget>(shared_from_this(), static_cast<NotificationTarget *>(this)));
}

AVFPlayerPtr OSGAVPlayerMediaItem::player() const
{
    std::lock_guard lock(m_playerMutex);
    return m_player;
}

bool OSGAVPlayerMediaItem::playerSeekCompletedFrameAvailable(const plat::MediaTime &frameTime,
                                                             const plat::SampleBufferPtr &sampleBuffer)
{
    const AVFPlayerPtr bound = player();
    if (bound && bound->isTimeVisibleInSourceTimeRange(frameTime)) {
        QLXLogInArea(kLoggingAssetRenderer, kQLXLogFlagInfo, kQLXLogAsync,
                     "Frame at time %@ is now ready (is visible in STR) - request a redraw",
                     StringCMTimeAdditions::stringForCMTime(frameTime));
        setBufferToBePainted(sampleBuffer);
    } else {
        QLXLogInArea(kLoggingAssetRenderer, kQLXLogFlagInfo, kQLXLogAsync,
                     "Frame at time %@ is now ready (black, not visible in STR) - request a redraw",
                     StringCMTimeAdditions::stringForCMTime(frameTime));
        setBufferToBePainted(nullptr);
    }
    return true;
}

void OSGAVPlayerMediaItem::setRepaintRequired()
{
    // The buffer is taken under the item's lock; the player is asked outside
    // it, since the player may hold its own lock while it hands a frame over.
    plat::MediaTime frameTime = plat::MediaTime::invalid();
    bool paintBlack = true;
    const plat::SampleBufferPtr buffer = bufferToBePainted();
    if (buffer) {
        frameTime = buffer->presentationTimeStamp();
        paintBlack = expectToPaintBlackFrame(buffer, frameTime);
    } else {
        QLXLogInArea(kLoggingAssetRenderer, kQLXLogFlagInfo, kQLXLogAsync, "No frame available for drawing.");
    }
    m_shouldPaintEmptyFrame = paintBlack;
    if (ableToPaintWithFrameTime(frameTime)) {
        QLXLogInArea(kLoggingAssetRenderer, kQLXLogFlagInfo, kQLXLogAsync, "Can draw frame for time %@. PaintBlack:%d",
                     StringCMTimeAdditions::stringForCMTime(frameTime), paintBlack ? 1 : 0);
        OSGSampleBufferOSGItem::setRepaintRequired();
    } else {
        QLXLogInArea(kLoggingAssetRenderer, kQLXLogFlagInfo, kQLXLogAsync,
                     "Would draw frame for time %@, but canRedisplay was NO - so not doing so",
                     StringCMTimeAdditions::stringForCMTime(frameTime));
        setRepaintNotRequired();
        m_shouldPaintEmptyFrame = true;
    }
}

bool OSGAVPlayerMediaItem::ableToPaintWithFrameTime(const plat::MediaTime &frameTime) const
{
    if (!player()) {
        QLXLogInArea(kLoggingAssetRenderer, kQLXLogFlagInfo, kQLXLogAsync,
                     "Ignoring redraw request - we have no player");
        return false;
    }
    if (frameTime.isValid())
        return true;
    QLXLogInArea(kLoggingAssetRenderer, kQLXLogFlagInfo, kQLXLogAsync,
                 "Will request blank frame because current frame time is invalid");
    return false;
}

bool OSGAVPlayerMediaItem::expectToPaintBlackFrame(const plat::SampleBufferPtr &, const plat::MediaTime &) const
{
    const AVFPlayerPtr bound = player();
    const plat::MediaTime lastSeek = bound ? bound->lastScrubbedTime() : plat::MediaTime::zero();
    if (bound && !bound->isTimeVisibleInSourceTimeRange(lastSeek) && bound->performDrawTimeValidation()) {
        QLXLogInArea(kLoggingAssetRenderer, kQLXLogFlagInfo, kQLXLogAsync,
                     "Will request blank frame because player last seek of %@ is not within the source time range.",
                     StringCMTimeAdditions::stringForCMTime(lastSeek));
        return true;
    }
    return false;
}

void OSGAVPlayerMediaItem::playerOutOfRange()
{
    if (const AVFPlayerPtr bound = player())
        bound->playerOutOfRange();
}

void OSGAVPlayerMediaItem::itemIsBeingHidden()
{
    OSGSampleBufferOSGItem::itemIsBeingHidden();
    if (const AVFPlayerPtr bound = player())
        bound->owningItemHiddenFromRenderer();
}

void OSGAVPlayerMediaItem::freeResourcesAfterItemRemovedFromOSGGraph()
{
    OSGSampleBufferOSGItem::freeResourcesAfterItemRemovedFromOSGGraph();
    {
        std::lock_guard lock(m_playerMutex);
        m_player.reset();
    }
    setBufferToBePainted(nullptr);
}

QString OSGAVPlayerMediaItem::description() const
{
    const AVFPlayerPtr bound = player();
    const auto *output = dynamic_cast<const AVOutputPlayer *>(bound.get());
    const QString playerText = output ? output->description()
                                      : plat::format("%p", static_cast<const void *>(bound.get()));
    return plat::format("%s with %@", typeid(*this).name(), playerText);
}

bool OSGAVPlayerMediaItem::showsPicturesIn2DTexture() const
{
    // Asked of the X screen once: every scene context is made on it.
    static const bool onTheCpu = [] {
        const std::optional<plat::GLRendererInfo> info = plat::GLRendererInfo::forDefaultScreen();
        return info && info->hasRendererQuery && !info->accelerated;
    }();
    return onTheCpu;
}
