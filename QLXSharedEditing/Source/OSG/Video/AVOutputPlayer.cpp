#include "QLXSharedEditing/Source/OSG/Video/AVOutputPlayer.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/Preroll/PrerollGroup.h"
#include "QLXSharedEditing/Source/OSG/Preroll/PrerollPlayer.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/MediaAssetTrackAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QFileInfo>

#include <cmath>

using plat::MediaTime;
using plat::MediaTimeRange;

const QString AVOutputPlayer::kNeedBasicSegmentException = QStringLiteral("Need BasicSegment");
const QString AVOutputPlayer::kNotVideoTrackException = QStringLiteral("NotVideoTrack");
const QString AVOutputPlayer::kNoDisplayLinkException = QStringLiteral("NoDisplayLink");
const QString AVOutputPlayer::kCantCreateSampleBufferException = QStringLiteral("CantCreateSampleBuffer");
const QString AVOutputPlayer::kFrameAccessQueueLabel = QStringLiteral("com.qlx.av.video.frameaccess");
const QString AVOutputPlayer::kVideoOutputQueueLabel = QStringLiteral("com.qlx.av.video.output");

AVFPlayer::~AVFPlayer() = default;

namespace {

// The idle display link stops after this long without a new picture.
constexpr double kFreeWheelingEncodingSeconds = 0.25;
constexpr double kFreeWheelingInteractiveSeconds = 0.5;
constexpr int kExpiryEveryFrames = 15;

MediaTime oneMillisecond() { return MediaTime::make(1, 1000); }

// The media player as a preroll group sees it.
class OutputPlayerPrerollPlayer : public PrerollPlayer
{
public:
    explicit OutputPlayerPrerollPlayer(plat::PlayerPtr player)
        : m_player(std::move(player))
    {}
    std::int64_t status() const override
    {
        switch (m_player->status()) {
        case plat::Player::Status::ReadyToPlay: return PlayerAdditions::kPlayerStatusReadyToPlay;
        case plat::Player::Status::Failed: return PlayerAdditions::kPlayerStatusFailed;
        default: return PlayerAdditions::kPlayerStatusUnknown;
        }
    }
    float rate() const override { return m_player->rate(); }
    plat::ErrorPtr error() const override { return m_player->error(); }
    void prerollAtRate(float rate, PrerollCompletion completion) override
    {
        m_player->prerollAtRate(rate, std::move(completion));
    }
    void cancelPendingPrerolls() override { m_player->cancelPendingPrerolls(); }
    plat::ObservationToken observeStatusAndRate(std::function<void()>) override
    {
        // The media player announces neither: the preroll item looks at its
        // status and rate again until they are ready and 0.
        return {};
    }
    QString description() const override { return QStringLiteral("<Player %1>").arg(quintptr(m_player.get()), 0, 16); }
    bool plays(const plat::PlayerPtr &player) const { return player == m_player; }

private:
    plat::PlayerPtr m_player;
};

} // namespace

std::shared_ptr<AVOutputPlayer> AVOutputPlayer::outputPlayerForSegment(const std::shared_ptr<BasicSegment> &segment,
                                                                       const plat::MediaAssetTrackPtr &videoTrack,
                                                                       plat::ErrorPtr *, DisplayLinkMaker maker)
{
    auto player = std::make_shared<AVOutputPlayer>();
    player->initWithSegment(segment, videoTrack, std::move(maker));
    return player;
}

AVOutputPlayer::AVOutputPlayer()
    : NSObjectWithNotifications(QStringLiteral("AVOutputPlayer"))
{}

void AVOutputPlayer::initWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                     const plat::MediaAssetTrackPtr &videoTrack, DisplayLinkMaker maker)
{
    if (!segment)
        throw plat::Exception(kNeedBasicSegmentException,
                              QStringLiteral("Segments must conform to at least BasicSegment"));
    if (!videoTrack || !videoTrack->isVideo())
        throw plat::Exception(kNotVideoTrackException, QStringLiteral("Track must be of type 'video'"));
    m_lastScrubbedTime = MediaTime::invalid();
    m_readAheadBufferDuration = MediaTime::make(500, 1000);
    const MediaTime natural = MediaAssetTrackAdditions::frameDurationAccordingToNaturalFPS(*videoTrack);
    if (natural.isValid() && natural.isNumeric() && natural > MediaTime::zero()) {
        // An encode waits for its first buffer to fill, and each picture in
        // the buffers is memory the reader must first make (at full HD 8 MB
        // of 'BGRA', which a virtual machine faults in at about 25 ms): short
        // buffers start the encode sooner. Sequential reading keeps ahead of
        // the drawing, so the next buffer is full before it is needed.
        m_readAheadBufferDuration = MediaTime::makeWithSeconds(natural.seconds() * 4.5, natural.timescale() * 2);
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Set readahead time to %@, based on a natural frame duration of %@",
               m_readAheadBufferDuration.description(), natural.description());
    }
    m_segment = segment;
    m_assetTrack = videoTrack;
    if (auto owner = AssetSegment::asAssetSegment(segment)) {
        if (auto asset = owner->asset()) {
            const plat::MediaAssetPtr media = asset->avasset();
            if (media) {
                for (const auto &track : media->tracks())
                    if (track == videoTrack || track->trackID() == videoTrack->trackID())
                        m_trackAsset = media;
            }
        }
    }
    m_serializer = Serializer::serializerWithQueueName(kFrameAccessQueueLabel);
    m_trackDimensions = videoTrack->naturalSize();
    m_expectedFrameDuration = natural;
    m_videoOutputQueue = plat::DispatchQueue::createSerial(kVideoOutputQueueLabel);
    m_bufferCache = TimeBasedImageCache::cacheWithName(QStringLiteral("bufferCache"));
    std::weak_ptr<AVOutputPlayer> weakSelf = weak_from_this();
    plat::DisplayLink::Callback callback = [weakSelf](plat::HostClock::Ticks now, plat::HostClock::Ticks out) {
        if (auto self = weakSelf.lock())
            self->displayLinkCallback(now, out);
    };
    m_displayLink = maker ? maker(std::move(callback))
                          : plat::DisplayLink::createWithActiveDisplays(std::move(callback));
    if (!m_displayLink)
        throw plat::Exception(kNoDisplayLinkException,
                              plat::format("Cannot create a display link for this player, %d", -1));
    m_displayLink->stop();
}

AVOutputPlayer::~AVOutputPlayer()
{
    removeAllNotificationTargets();
    std::unique_ptr<plat::DisplayLink> link;
    if (m_serializer) {
        m_serializer->serialize([&] {
            if (m_displayLink)
                m_displayLink->stop();
            m_assetReader.reset();
            link = std::move(m_displayLink);
        });
    }
    cleanupItem();
    link.reset(); // outside the serializer: a callback may be waiting for it
    clearCache();
    cancelPendingPrerolls();
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ being deallocated", description());
}

plat::MediaAssetPtr AVOutputPlayer::trackAsset() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_trackAsset;
}

plat::MediaAssetTrackPtr AVOutputPlayer::assetTrack() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_assetTrack;
}

std::shared_ptr<BasicSegment> AVOutputPlayer::segment() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_segment.lock();
}

MediaTime AVOutputPlayer::expectedFrameDuration() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_expectedFrameDuration;
}

void AVOutputPlayer::setExpectedFrameDuration(const MediaTime &duration)
{
    std::lock_guard lock(m_propertyMutex);
    m_expectedFrameDuration = duration;
}

MediaTime AVOutputPlayer::lastScrubbedTime() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_lastScrubbedTime;
}

MediaTime AVOutputPlayer::readAheadBufferDuration() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_readAheadBufferDuration;
}

plat::SampleBufferPtr AVOutputPlayer::cachedFrame() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_cachedFrame;
}

void AVOutputPlayer::clearCache()
{
    std::lock_guard lock(m_propertyMutex);
    m_cacheFrameAtDisplayLinkRequestedSourceTime = MediaTime::invalid();
    m_cachedFrame.reset();
}

bool AVOutputPlayer::hasMediaPlayer() const
{
    std::lock_guard lock(m_lock);
    return m_player != nullptr;
}

bool AVOutputPlayer::isDisplayLinkRunning() const
{
    bool running = false;
    m_serializer->serialize([&] { running = m_displayLink && m_displayLink->isRunning(); });
    return running;
}

ReadAheadBufferPtr AVOutputPlayer::readaheadBufferOne() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_readaheadBufferOne;
}

ReadAheadBufferPtr AVOutputPlayer::readaheadBufferTwo() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_readaheadBufferTwo;
}

MediaTime AVOutputPlayer::lookupTolerance() const
{
    std::lock_guard lock(m_propertyMutex);
    if (m_isEncoding.load())
        return m_readAheadBufferDuration + m_expectedFrameDuration;
    return m_expectedFrameDuration;
}

MediaTime AVOutputPlayer::mapPlayheadTimeToSegmentSourceTimeIncludingTransitions(const MediaTime &playheadTime) const
{
    const auto bound = segment();
    if (!bound)
        return MediaTime::invalid();
    return MediaTimeRange::mapTime(playheadTime, bound->targetTimeRangeIncludingTransitions(),
                                   bound->sourceTimeRangeIncludingTransitions());
}

MediaTime AVOutputPlayer::visibleEOFInSourceTimeIncludingTransitions() const
{
    const auto bound = segment();
    if (!bound)
        return MediaTime::invalid();
    return mapPlayheadTimeToSegmentSourceTimeIncludingTransitions(bound->targetTimeRangeIncludingTransitions().end());
}

bool AVOutputPlayer::isTimeVisibleInSourceTimeRange(const MediaTime &sourceTime) const
{
    const auto bound = segment();
    if (!bound || !sourceTime.isNumeric())
        return false;
    const MediaTimeRange range = bound->sourceTimeRangeIncludingTransitions();
    return range.isValid() && sourceTime >= range.start() && sourceTime < range.end();
}

std::shared_ptr<AssetSegment> AVOutputPlayer::assetSegment() const { return AssetSegment::asAssetSegment(segment()); }

QVariantMap AVOutputPlayer::videoDecodingAttributes(bool) const
{
    // Always 4:2:2 YCbCr, in buffers an OpenGL texture and frame buffer can use.
    return {{plat::PlayerItemVideoOutput::kPixelFormatTypeKey, quint32(plat::kPixelFormat422YpCbCr8)},
            {QStringLiteral("IOSurfaceOpenGLTextureCompatibility"), true},
            {QStringLiteral("IOSurfaceOpenGLFBOCompatibility"), true},
            {QStringLiteral("IOSurfaceCoreAnimationCompatibility"), false}};
}

QString AVOutputPlayer::name() const
{
    const auto bound = segment();
    const QString segmentName = bound ? (bound->name().isEmpty() ? bound->description() : bound->name())
                                      : QStringLiteral("(null)");
    const auto track = assetTrack();
    const int trackID = track ? track->trackID() : 0;
    const auto asset = trackAsset();
    if (asset && bound) {
        const MediaTimeRange range = bound->targetTimeRangeIncludingTransitions();
        return plat::format("[%d]%@-%@/%d %2.2f-%2.2f", recycleCount(), QFileInfo(asset->path()).fileName(),
                            segmentName, trackID, range.start().seconds(), range.end().seconds());
    }
    return plat::format("%@/%d", segmentName, trackID);
}

QString AVOutputPlayer::description() const { return plat::format("[AVOP %@]", name()); }

void AVOutputPlayer::viewWillMoveToSuperview(const void *view)
{
    if (view)
        return;
    std::unique_ptr<plat::DisplayLink> link;
    m_serializer->serialize([&] {
        m_videoInfo.reset();
        link = std::move(m_displayLink);
    });
    link.reset();
    plat::PlayerItemVideoOutputPtr output;
    {
        std::lock_guard lock(m_lock);
        output = m_itemVideoOutput;
    }
    if (output)
        m_videoOutputQueue->sync([&] { output->setDelegate({}, nullptr); });
}

bool AVOutputPlayer::informDelegateOfCompletedSeek(const MediaTime &sourceTime,
                                                   const plat::SampleBufferPtr &sampleBuffer)
{
    std::atomic<bool> any {false};
    doForAllTargets<AVFPlayerNotifications>(
        [&](const std::shared_ptr<AVFPlayerNotifications> &target) {
            if (target->playerSeekCompletedFrameAvailable(sourceTime, sampleBuffer))
                any = true;
        },
        false);
    return any.load();
}

void AVOutputPlayer::addNotificationTarget(const std::shared_ptr<NotificationTarget> &target)
{
    NSObjectWithNotifications::addNotificationTarget(target);
}

void AVOutputPlayer::removeNotificationTarget(const std::shared_ptr<NotificationTarget> &target)
{
    NSObjectWithNotifications::removeNotificationTarget(target);
}

bool AVOutputPlayer::isCompatibleWith(const std::shared_ptr<BasicSegment> &other) const
{
    const auto bound = segment();
    return bound && other && bound->isUsingSameVideoTrack(*other);
}

std::shared_ptr<BasicSegment> AVOutputPlayer::replaceExistingSegmentWith(const std::shared_ptr<BasicSegment> &other)
{
    std::shared_ptr<BasicSegment> previous;
    {
        std::lock_guard lock(m_propertyMutex);
        previous = m_segment.lock();
        m_segment = other;
    }
    ++m_recycleCount;
    return previous;
}

void AVOutputPlayer::playerOutOfRange() { m_lastVisibleInSource = false; }

void AVOutputPlayer::owningItemHiddenFromRenderer() { m_bufferCache->asyncExpireAllEntries(); }

void AVOutputPlayer::playerBeingReturnedToPool()
{
    m_isEncoding = false;
    setPlaybackRate(0);
    setClock(nullptr);
    removeAllNotificationTargets();
}

void AVOutputPlayer::setClock(const plat::PlayerPtr &clock)
{
    std::lock_guard lock(m_lock);
    m_clock = clock;
}

void AVOutputPlayer::setRateOnMediaPlayer(const plat::PlayerPtr &player, float rate)
{
    plat::PlayerPtr clock;
    {
        std::lock_guard lock(m_lock);
        clock = m_clock.lock();
    }
    const auto bound = segment();
    if (rate != 0 && clock && bound && clock != player) {
        // Before the rate: the first frame already waits for the clock.
        if (!player->followClock(clock, bound->targetTimeRangeIncludingTransitions(),
                                 bound->sourceTimeRangeIncludingTransitions()))
            QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "%@ cannot follow the clock; it plays on its own", description());
    }
    player->setRate(rate);
    if (rate == 0 || !clock || !bound)
        player->followClock(nullptr, {}, {}); // paused where the clock stopped
}

float AVOutputPlayer::playbackRate() const
{
    std::lock_guard lock(m_lock);
    return m_player ? m_player->rate() : 0.0f;
}

void AVOutputPlayer::setPlaybackRate(float rate)
{
    plat::PlayerPtr player;
    {
        std::lock_guard lock(m_lock);
        player = m_player;
    }
    if (player) {
        // Outside the lock: the player may wait for its own queue, where a
        // frame pull may be waiting for this lock.
        setRateOnMediaPlayer(player, rate);
        if (rate == 0) {
            std::lock_guard properties(m_propertyMutex);
            m_lastScrubbedTime = MediaTime::invalid();
        }
        return;
    }
    // No media player yet: try again shortly, while somebody still holds the
    // player and it is not encoding (an encoding player never gets one).
    if (m_isEncoding.load())
        return;
    std::weak_ptr<AVOutputPlayer> weakSelf = weak_from_this();
    Serializer::asyncDelayedOnMainAfter(1.0f / 30, [weakSelf, rate] {
        if (auto self = weakSelf.lock())
            self->setPlaybackRate(rate);
    });
}

void AVOutputPlayer::cancelPendingPrerolls()
{
    plat::PlayerPtr player;
    {
        std::lock_guard lock(m_lock);
        player = m_player;
    }
    if (player) {
        QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync, "Cancelling pending prerolls on : %@",
                     description());
        player->cancelPendingPrerolls();
    } else {
        QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync,
                     "Didn't cancel pending prerolls - no player on %@", description());
    }
}

void AVOutputPlayer::addToPrerollGroup(const std::shared_ptr<PrerollGroup> &group, const MediaTime &playheadTime)
{
    scrubToTime(playheadTime);
    std::shared_ptr<PrerollPlayer> preroll;
    {
        std::lock_guard lock(m_lock);
        if (!m_player)
            return;
        auto *current = dynamic_cast<OutputPlayerPrerollPlayer *>(m_prerollPlayer.get());
        if (!current || !current->plays(m_player))
            m_prerollPlayer = std::make_shared<OutputPlayerPrerollPlayer>(m_player);
        preroll = m_prerollPlayer;
    }
    if (group)
        group->queuePreroll(preroll);
}

std::shared_ptr<plat::Composition> AVOutputPlayer::compositionForTrack(plat::ErrorPtr *error) const
{
    const auto track = assetTrack();
    const auto asset = trackAsset();
    if (!asset || !track) {
        ErrorDomain::setError(error, "The asset track %@ doesn't have an asset. Has the asset been moved?",
                              track ? QString::number(track->trackID()) : QStringLiteral("(null)"));
        return nullptr;
    }
    auto composition = std::make_shared<plat::Composition>();
    auto &videoTrack = composition->addMutableTrack(plat::MediaAssetTrack::MediaType::Video, track->trackID());
    const MediaTimeRange range = track->timeRange();
    if (range.isValid() && range.start().isNumeric() && range.duration().isNumeric()
        && range.duration() > MediaTime::zero()) {
        plat::ErrorPtr cause;
        if (!videoTrack.insertTimeRange(range, *asset, *track, MediaTime::zero(), &cause)) {
            ErrorDomain::setErrorCausedBy(error, cause,
                                          "Cannot insert entire track at kCMTimeZero with preferred track ID %d. "
                                          "Track range %@",
                                          track->trackID(), range.description());
            return nullptr;
        }
    } else {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "The track %d has an invalid time range (for insertion) of %@. Maybe damaged?", track->trackID(),
               range.description());
    }
    return composition;
}

void AVOutputPlayer::cleanupItem()
{
    plat::PlayerItemVideoOutputPtr output;
    plat::PlayerItemPtr item;
    {
        std::lock_guard lock(m_lock);
        output = std::move(m_itemVideoOutput);
        item = std::move(m_playerItem);
        m_itemVideoOutput.reset();
        m_playerItem.reset();
    }
    if (output)
        output->setDelegate({}, nullptr);
    if (item && output)
        item->removeOutput(output);
}

void AVOutputPlayer::reconstructPlayerOutputObject(ReconstructionHandler handler)
{
    if (m_playerBeingReconstructed.exchange(true)) {
        handler(true, true, nullptr);
        return;
    }
    plat::ErrorPtr error;
    auto composition = compositionForTrack(&error);
    if (!composition) {
        m_playerBeingReconstructed = false;
        handler(false, false, error);
        return;
    }
    std::weak_ptr<AVOutputPlayer> weakSelf = weak_from_this();
    Serializer::asyncOnMain([weakSelf, composition, handler] {
        auto self = weakSelf.lock();
        if (!self) {
            handler(false, false, nullptr);
            return;
        }
        self->cancelPendingPrerolls();
        float rate = 0;
        MediaTime time = MediaTime::invalid();
        bool hadItem = false;
        {
            std::lock_guard lock(self->m_lock);
            if (self->m_playerItem && self->m_player) {
                hadItem = true;
                rate = self->m_player->rate();
                time = self->m_player->currentTime();
            }
        }
        if (hadItem)
            self->cleanupItem();
        auto output = plat::PlayerItemVideoOutput::outputWithPixelBufferAttributes(self->videoDecodingAttributes(true));
        if (!output) {
            plat::ErrorPtr failure;
            ErrorDomain::setError(&failure, "Unable to create a player output for segment %@ and track %d",
                                  self->segment() ? self->segment()->description() : QStringLiteral("(null)"),
                                  self->assetTrack() ? self->assetTrack()->trackID() : 0);
            self->m_playerBeingReconstructed = false;
            handler(false, false, failure);
            return;
        }
        output->setSuppressesPlayerRendering(true);
        output->setDelegate(self, self->m_videoOutputQueue);
        output->requestNotificationOfMediaDataChange(0.1);
        auto item = plat::PlayerItem::playerItemWithComposition(composition);
        item->addOutput(output);
        auto player = plat::Player::playerWithPlayerItem(item);
        {
            std::lock_guard lock(self->m_lock);
            self->m_playerItem = item;
            self->m_itemVideoOutput = output;
            self->m_player = player;
        }
        if (hadItem) {
            player->seekToTime(time);
            self->setRateOnMediaPlayer(player, rate);
        }
        handler(true, false, nullptr);
        self->m_playerBeingReconstructed = false;
    });
}

bool AVOutputPlayer::scrubToTime(const MediaTime &playheadTime)
{
    if (!hasMediaPlayer() && !m_isEncoding.load()) {
        std::weak_ptr<AVOutputPlayer> weakSelf = weak_from_this();
        reconstructPlayerOutputObject(
            [weakSelf, playheadTime](bool success, bool alreadyRunning, plat::ErrorPtr error) {
                if (!success) {
                    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Couldn't reconstruct the player, %@",
                           error ? error->localizedDescription() : QString());
                    return;
                }
                if (alreadyRunning)
                    return;
                Serializer::asyncOnMain([weakSelf, playheadTime] {
                    if (auto self = weakSelf.lock())
                        self->scrubToTime(playheadTime);
                });
            });
        return true;
    }
    const MediaTime s = mapPlayheadTimeToSegmentSourceTimeIncludingTransitions(playheadTime);
    const MediaTime tolerance = lookupTolerance();
    const plat::SampleBufferPtr frame = lookupFrameForTime(playheadTime, tolerance);
    if (frame) {
        informDelegateOfCompletedSeek(s, frame);
        std::lock_guard lock(m_propertyMutex);
        m_lastScrubbedTime = s;
    }
    const bool wasVisible = m_lastVisibleInSource.load();
    const bool visible = isTimeVisibleInSourceTimeRange(s);
    if (visible != wasVisible)
        m_lastVisibleInSource = visible;
    if (!frame && !wasVisible) {
        if (const plat::SampleBufferPtr first = cachedFrame()) {
            QLXLog(kQLXLogFlagVerbose, kQLXLogAsync,
                   "Using cached frame with time %@ for scrub time %@ because nothing in the frame cache",
                   first->presentationTimeStamp().description(), s.description());
            informDelegateOfCompletedSeek(s, first);
        }
    }
    plat::PlayerPtr player;
    {
        std::lock_guard lock(m_lock);
        player = m_player;
    }
    bool seek = false;
    {
        std::lock_guard properties(m_propertyMutex);
        if (!(s == m_lastScrubbedTime)) {
            m_lastScrubbedTime = s;
            seek = true;
        }
    }
    // The seek goes to the player outside the lock (it may wait for the
    // player's queue).
    if (seek && player) {
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ User has requested time %@, for player %@", description(),
               s.description(), QString::number(quintptr(player.get()), 16));
        const MediaTime around = tolerance - oneMillisecond();
        ++m_seekCount;
        player->seekToTime(s, around, around);
    }
    return true;
}

plat::SampleBufferPtr AVOutputPlayer::lookupFrameForTime(const MediaTime &playheadTime, const MediaTime &tolerance)
{
    const MediaTime s = mapPlayheadTimeToSegmentSourceTimeIncludingTransitions(playheadTime);
    if (!s.isNumeric())
        return nullptr;
    std::shared_ptr<TimeBasedImageCache> store;
    if (m_isEncoding.load()) {
        m_serializer->serialize([&] { store = selectReadAheadBufferFor(s, true); });
    } else {
        store = m_bufferCache;
    }
    return store ? store->cacheEntryForTime(s, tolerance, tolerance) : nullptr;
}

plat::SampleBufferPtr AVOutputPlayer::frameForTime(const MediaTime &playheadTime, const MediaTime &tolerance)
{
    return lookupFrameForTime(playheadTime, tolerance);
}

void AVOutputPlayer::cacheFirstFrame(const MediaTime &playheadTime)
{
    const MediaTime s = mapPlayheadTimeToSegmentSourceTimeIncludingTransitions(playheadTime);
    const MediaTime tolerance = lookupTolerance() - oneMillisecond();
    {
        std::lock_guard lock(m_propertyMutex);
        m_cacheFrameAtDisplayLinkRequestedSourceTime = s;
        m_cacheFrameAtDisplayLinkTolerance = tolerance;
    }
    m_cacheFrameAtDisplayLink = true;
    {
        std::lock_guard lock(m_lock);
        if (m_player) {
            ++m_seekCount;
            m_player->seekToTime(s, tolerance, tolerance);
        }
    }
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Recaching first frame for %@ at source time: %@", description(),
           s.description());
}

void AVOutputPlayer::turnOnDisplayLink()
{
    m_serializer->serialize([&] {
        if (!m_displayLink || m_displayLink->isRunning())
            return;
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ Display link started", description());
        m_lastPictureHostTime = plat::HostClock::now();
        m_displayLink->start();
    });
}

void AVOutputPlayer::turnOffDisplayLink()
{
    plat::PlayerItemVideoOutputPtr output;
    m_serializer->serialize([&] {
        if (!m_displayLink)
            return;
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ Shutting down display link to conserve power", description());
        m_displayLink->stop();
        std::lock_guard lock(m_lock);
        output = m_itemVideoOutput;
    });
    if (output)
        output->requestNotificationOfMediaDataChange(0.1);
}

void AVOutputPlayer::outputMediaDataWillChange(plat::PlayerItemVideoOutput &)
{
    m_lastHostTime = plat::HostClock::now();
    turnOnDisplayLink();
}

void AVOutputPlayer::outputSequenceWasFlushed(plat::PlayerItemVideoOutput &)
{
    m_bufferCache->asyncExpireAllEntries();
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ Output sequence flushed - clearing buffer cache.", description());
}

void AVOutputPlayer::displayLinkCallback(plat::HostClock::Ticks, plat::HostClock::Ticks outputTime)
{
    m_lastHostTime = outputTime;
    bool encoding = false;
    bool present = false;
    m_serializer->serialize([&] {
        present = m_displayLink != nullptr;
        encoding = m_isEncoding.load();
    });
    if (!present)
        return;
    if (encoding) {
        pumpReading();
        return;
    }
    pullFrame(outputTime);
}

void AVOutputPlayer::pullFrame(plat::HostClock::Ticks outputTime)
{
    m_serializer->serialize([&] {
        if (!m_displayLink)
            return;
        plat::PlayerItemVideoOutputPtr output;
        plat::PlayerPtr player;
        {
            std::lock_guard lock(m_lock);
            output = m_itemVideoOutput;
            player = m_player;
        }
        const MediaTime itemTime = output ? output->itemTimeForHostTime(outputTime) : MediaTime::zero();
        if (!output || !output->hasNewPixelBufferForItemTime(itemTime)) {
            // Idle: with nothing new for a while, stop until the output
            // announces new pictures. Not while playing: the time may stand
            // (a followed clock waiting for its sound, a slow decode) and
            // pictures come again with no announcement.
            if (player && player->rate() != 0)
                return;
            const double idle = plat::HostClock::toSeconds(plat::HostClock::now()
                                                           - std::min(plat::HostClock::now(), m_lastPictureHostTime));
            const double period = m_isEncoding.load() ? kFreeWheelingEncodingSeconds : kFreeWheelingInteractiveSeconds;
            if (idle > period && m_displayLink->isRunning()) {
                QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ Shutting down display link to conserve power",
                       description());
                m_displayLink->stop();
                if (output)
                    output->requestNotificationOfMediaDataChange(0.1);
            }
            return;
        }
        MediaTime shown;
        const plat::PixelBufferPtr pixels = output->copyPixelBufferForItemTime(itemTime, &shown);
        m_lastPictureHostTime = plat::HostClock::now();
        const plat::SampleBufferPtr frame = storeRetrievedFrame(pixels, shown, *m_bufferCache);
        if (!frame)
            return;
        if (m_cacheFrameAtDisplayLink.load()) {
            bool cached = false;
            {
                std::lock_guard lock(m_propertyMutex);
                const MediaTime wanted = m_cacheFrameAtDisplayLinkRequestedSourceTime;
                if (wanted.isNumeric()
                    && std::abs((frame->presentationTimeStamp() - wanted).seconds())
                           <= m_cacheFrameAtDisplayLinkTolerance.seconds()) {
                    m_cachedFrame = frame;
                    m_cacheFrameAtDisplayLink = false;
                    cached = true;
                }
            }
            // Logged after the lock: the name reads the segment under it.
            if (cached)
                QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Caching frame at time %@ for %@",
                       frame->presentationTimeStamp().description(), name());
        }
        informDelegateOfCompletedSeek(shown, frame);
        const int stored = ++m_frameExpiryCounter;
        if (stored % kExpiryEveryFrames == 0) {
            QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ - Expiring old buffers from cache", description());
            if (player && player->rate() > 0)
                m_bufferCache->asyncExpireEntriesPreviousTo(shown);
            else
                m_bufferCache->asyncExpireEntriesForwardFrom(shown);
        }
    });
}

plat::SampleBufferPtr AVOutputPlayer::storeRetrievedFrame(const plat::PixelBufferPtr &pixels, const MediaTime &time,
                                                          TimeBasedImageCache &cache)
{
    if (!pixels)
        return nullptr;
    if (!m_videoInfo || !m_videoInfo->matchesImageBuffer(*pixels))
        m_videoInfo = plat::FormatDescription::videoDescriptionForImageBuffer(*pixels);
    plat::ErrorPtr error;
    auto frame = plat::SampleBuffer::createForImageBuffer(
        pixels, plat::SampleBuffer::Timing {MediaTime::invalid(), time, MediaTime::invalid()}, m_videoInfo, &error);
    if (!frame)
        throw plat::Exception(kCantCreateSampleBufferException,
                              plat::format("Unable to create the sample buffer for the provided pixel buffer, %d", -1));
    const int before = cache.count();
    cache.setCacheEntry(frame, time);
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ Stored frame for time %@ into %@. Had %d items, now have %d",
           description(), time.description(), cache.description(), before, cache.count());
    return frame;
}

bool AVOutputPlayer::recreatePlayersIfAssetHasChanged(const std::shared_ptr<Asset> &, plat::ErrorPtr *error)
{
    const auto owner = assetSegment();
    bool needed = false;
    if (!trackAsset()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Asset of track is nil, requires reassignment");
        needed = true;
    } else if (owner && owner->asset() && owner->asset()->avasset() != trackAsset()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Asset of track is different to the segment, requires reassignment");
        needed = true;
    }
    if (!needed)
        return true;
    const plat::MediaAssetPtr current = owner && owner->asset() ? owner->asset()->avasset() : nullptr;
    if (!current) {
        ErrorDomain::setError(error, "Cannot update assetTrack, there's no current asset for %@",
                              segment() ? segment()->description() : QStringLiteral("(null)"));
        return false;
    }
    const auto replacement = owner->asset()->findTrackEquivalentTo(assetTrack(), owner->asset().get());
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Replacing %d with %d", assetTrack() ? assetTrack()->trackID() : 0,
           replacement ? replacement->trackID() : 0);
    {
        std::lock_guard lock(m_propertyMutex);
        m_assetTrack = replacement;
        m_trackAsset = replacement ? current : nullptr;
    }
    reconstructPlayerOutputObject([](bool success, bool, plat::ErrorPtr failure) {
        if (!success)
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to reconstruct player due to asset change: %@",
                   failure ? failure->localizedDescription() : QString());
    });
    return true;
}

void AVOutputPlayer::freeResourcesAfterItemRemovedFromOSGGraph()
{
    removeAllNotificationTargets();
    std::unique_ptr<plat::DisplayLink> link;
    m_serializer->serialize([&] {
        if (m_displayLink)
            m_displayLink->stop();
        link = std::move(m_displayLink);
    });
    link.reset();
    cleanupItem();
    clearCache();
    finishedEncoding(false);
    m_bufferCache->asyncExpireAllEntries();
    cancelPendingPrerolls();
    std::lock_guard lock(m_lock);
    m_player.reset();
}
