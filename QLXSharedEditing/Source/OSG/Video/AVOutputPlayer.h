#pragma once
// The segment video player: decoded frames of one video or screencast
// segment for the project scene. Interactive, a platform player plays a
// one-track composition of the segment's video track and a pull output hands
// its pictures to a display link, which stores them in a frame cache by
// source time and gives them to the targets; a scrub looks in the cache
// first and seeks only on a miss. Encoding (AVOutputPlayerEncoding.cpp), an
// asset reader decodes the track in order into two read-ahead buffers and
// syncForwardToTime() waits until the frame of the requested time is there.
//
// Threads: reading steps, display-link starts and stops, reader set-up and
// clean-up and the choice of read-ahead buffers run on the serializer
// "com.qlx.av.video.frameaccess"; the output's delegate calls arrive on
// "com.qlx.av.video.output"; the platform player is built on the main queue.
// m_lock (one per player) guards the platform player's rate, the scrub's
// compare-and-seek and the held frame; m_propertyMutex guards the object and
// time properties; both are leaf locks. The fill wait uses m_fillChanged with
// m_fillMutex (a leaf lock). The display link is destroyed outside the
// serializer, since its callback waits for the serializer.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Video/AVFPlayer.h"
#include "QLXSharedEditing/Source/OSG/Video/NSObjectWithNotifications.h"
#include "QLXSharedEditing/Source/OSG/Video/ReadAheadBuffer.h"
#include "QLXSharedEditing/Source/OSG/Video/TimeBasedImageCache.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Media/AssetReader.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/DisplayLink.h"
#include "Platform/Media/FormatDescription.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTimeRange.h"
#include "Platform/Media/Playback/Player.h"
#include "Platform/Media/Playback/PlayerItemVideoOutput.h"

#include <QtCore/QDateTime>
#include <QtCore/QVariantMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class PrerollGroup;
class Serializer;

class QLXSHAREDEDITING_EXPORT AVOutputPlayer : public AVFPlayer,
                                               public NSObjectWithNotifications,
                                               public plat::PlayerItemVideoOutputPullDelegate,
                                               public std::enable_shared_from_this<AVOutputPlayer>
{
public:
    static const QString kNeedBasicSegmentException; // "Need BasicSegment"
    static const QString kNotVideoTrackException; // "NotVideoTrack"
    static const QString kNoDisplayLinkException; // "NoDisplayLink"
    static const QString kCantCreateSampleBufferException; // "CantCreateSampleBuffer"
    static const QString kFrameAccessQueueLabel; // "com.qlx.av.video.frameaccess"
    static const QString kVideoOutputQueueLabel; // "com.qlx.av.video.output"

    // A new player on the segment's video track (a track of the segment's
    // asset); raises the exceptions above. The error is never set. Tests
    // pass a manual display link maker; by default the link follows the
    // screens.
    using DisplayLinkMaker = std::function<std::unique_ptr<plat::DisplayLink>(plat::DisplayLink::Callback)>;
    static std::shared_ptr<AVOutputPlayer> outputPlayerForSegment(const std::shared_ptr<BasicSegment> &segment,
                                                                  const plat::MediaAssetTrackPtr &videoTrack,
                                                                  plat::ErrorPtr *error = nullptr,
                                                                  DisplayLinkMaker displayLinkMaker = {});
    AVOutputPlayer();
    ~AVOutputPlayer() override;

    // AVFPlayer.
    bool scrubToTime(const plat::MediaTime &playheadTime) override;
    plat::SampleBufferPtr lookupFrameForTime(const plat::MediaTime &playheadTime,
                                             const plat::MediaTime &tolerance) override;
    plat::SampleBufferPtr frameForTime(const plat::MediaTime &playheadTime, const plat::MediaTime &tolerance) override;
    bool isTimeVisibleInSourceTimeRange(const plat::MediaTime &sourceTime) const override;
    void playerBeingReturnedToPool() override;
    void playerOutOfRange() override;
    void freeResourcesAfterItemRemovedFromOSGGraph() override;
    bool prepareForEncoding(const plat::MediaTime &frameDuration, const plat::MediaTime &playheadTime,
                            plat::ErrorPtr *error = nullptr) override;
    void finishedEncoding(bool resumeInteractiveDisplay) override;
    bool syncForwardToTime(const plat::MediaTime &playheadTime, plat::ErrorPtr *error = nullptr) override;
    void addNotificationTarget(const std::shared_ptr<NotificationTarget> &target) override;
    void removeNotificationTarget(const std::shared_ptr<NotificationTarget> &target) override;
    bool isCompatibleWith(const std::shared_ptr<BasicSegment> &segment) const override;
    std::shared_ptr<BasicSegment> replaceExistingSegmentWith(const std::shared_ptr<BasicSegment> &segment) override;
    plat::MediaTime mapPlayheadTimeToSegmentSourceTimeIncludingTransitions(
        const plat::MediaTime &playheadTime) const override;
    bool recreatePlayersIfAssetHasChanged(const std::shared_ptr<Asset> &changedAsset,
                                          plat::ErrorPtr *error = nullptr) override;
    void owningItemHiddenFromRenderer() override;
    void cacheFirstFrame(const plat::MediaTime &playheadTime) override;
    QSizeF trackDimensions() const override { return m_trackDimensions; }
    plat::MediaTime lastScrubbedTime() const override;
    bool performDrawTimeValidation() const override { return m_performDrawTimeValidation.load(); }
    void setPerformDrawTimeValidation(bool validate) override { m_performDrawTimeValidation = validate; }
    float playbackRate() const override;
    void setPlaybackRate(float rate) override;
    std::shared_ptr<BasicSegment> segment() const override;
    plat::MediaTime expectedFrameDuration() const override;
    void setExpectedFrameDuration(const plat::MediaTime &duration) override;
    QString trackDescription() const override { return {}; }

    // Further operations.
    // The clock the pictures follow while they play (the scene's sound
    // clock): from the next rate change on, a playing platform player takes
    // its time from it, through the segment's target and source ranges. Null:
    // its own host clock.
    void setClock(const plat::PlayerPtr &clock);
    void addToPrerollGroup(const std::shared_ptr<PrerollGroup> &group, const plat::MediaTime &playheadTime);
    void cancelPendingPrerolls();
    bool informDelegateOfCompletedSeek(const plat::MediaTime &sourceTime, const plat::SampleBufferPtr &sampleBuffer);
    plat::MediaTime lookupTolerance() const;
    plat::MediaTime visibleEOFInSourceTimeIncludingTransitions() const;
    std::shared_ptr<class AssetSegment> assetSegment() const;
    QVariantMap videoDecodingAttributes(bool useYCbCr) const;
    bool useYUV() const { return true; }
    // Only a null view does anything.
    void viewWillMoveToSuperview(const void *view);
    QString name() const;
    QString description() const;
    plat::MediaAssetTrackPtr assetTrack() const;
    int recycleCount() const { return m_recycleCount.load(); }
    plat::MediaTime readAheadBufferDuration() const;
    plat::SampleBufferPtr cachedFrame() const;
    void clearCache();
    bool isEncoding() const { return m_isEncoding.load(); }
    bool eof() const { return m_eof.load(); }
    bool hasMediaPlayer() const;
    bool isDisplayLinkRunning() const;
    // How many seeks the platform player was asked for (tests and logs).
    int seekCount() const { return m_seekCount.load(); }
    const std::shared_ptr<TimeBasedImageCache> &bufferCache() const { return m_bufferCache; }
    ReadAheadBufferPtr readaheadBufferOne() const;
    ReadAheadBufferPtr readaheadBufferTwo() const;
    QString bufferDebugging(const plat::MediaTime &sourceTime);

    // The display-link pump (also called by a manual link's tick).
    void displayLinkCallback(plat::HostClock::Ticks now, plat::HostClock::Ticks outputTime);

    // Pull delegate.
    void outputMediaDataWillChange(plat::PlayerItemVideoOutput &output) override;
    void outputSequenceWasFlushed(plat::PlayerItemVideoOutput &output) override;

    using ReconstructionHandler = std::function<void(bool success, bool alreadyRunning, plat::ErrorPtr error)>;
    void reconstructPlayerOutputObject(ReconstructionHandler handler);
    std::shared_ptr<plat::Composition> compositionForTrack(plat::ErrorPtr *error) const;

private:
    void initWithSegment(const std::shared_ptr<BasicSegment> &segment, const plat::MediaAssetTrackPtr &videoTrack,
                         DisplayLinkMaker displayLinkMaker);
    plat::MediaAssetPtr trackAsset() const;
    void turnOnDisplayLink();
    void turnOffDisplayLink();
    void cleanupItem();
    plat::SampleBufferPtr storeRetrievedFrame(const plat::PixelBufferPtr &pixels, const plat::MediaTime &time,
                                              TimeBasedImageCache &cache);
    void pullFrame(plat::HostClock::Ticks outputTime);
    void setRateOnMediaPlayer(const plat::PlayerPtr &player, float rate);

    // Encoding (AVOutputPlayerEncoding.cpp).
    bool setupSequentialReader(plat::ErrorPtr *error, const plat::MediaTime &overridingStartTime);
    void cleanupSequentialReader();
    bool readAnotherIntoReadaheadBuffers();
    void pumpReading();
    ReadAheadBufferPtr configureNextAvailableReadAheadBufferStartingAt(const plat::MediaTime &time);
    bool tryToSelectNextReadaheadBuffer(const plat::SampleBufferPtr &sample, const plat::MediaTime &frameTime);
    ReadAheadBufferPtr selectReadAheadBufferFor(const plat::MediaTime &sourceTime, bool requireFilled);
    bool expiredFilledReadaheadBuffer(const ReadAheadBufferPtr &buffer, const plat::MediaTime &sourceTime);
    bool waitForBufferToBeFilled(const ReadAheadBufferPtr &buffer);
    void checkStateOfReader();
    void setEOF(const plat::MediaTime &time);
    void continueWaitingWithMessage(const QString &message);
    QString debugStringForBuffer(const ReadAheadBufferPtr &buffer, const plat::MediaTime &sourceTime);
    void signalFill();
    void setFirstBufferForNextFrame(plat::SampleBufferPtr frame);
    plat::SampleBufferPtr firstBufferForNextFrame() const;

    // Binding.
    mutable std::mutex m_propertyMutex; // object and time properties
    std::weak_ptr<BasicSegment> m_segment;
    plat::MediaAssetTrackPtr m_assetTrack;
    plat::MediaAssetPtr m_trackAsset; // the asset the track belongs to
    QSizeF m_trackDimensions;
    std::atomic<int> m_recycleCount {0};

    // Timing (m_propertyMutex).
    plat::MediaTime m_expectedFrameDuration;
    plat::MediaTime m_readAheadBufferDuration;
    plat::MediaTime m_lastScrubbedTime = plat::MediaTime::invalid();
    std::atomic<plat::HostClock::Ticks> m_lastHostTime {0};
    std::atomic<int> m_frameExpiryCounter {0};

    // Interactive machinery.
    mutable std::recursive_mutex m_lock; // the player's own lock
    plat::PlayerPtr m_player; // m_lock
    std::weak_ptr<plat::Player> m_clock; // m_lock
    std::shared_ptr<class PrerollPlayer> m_prerollPlayer; // m_lock: the media player as preroll groups (weakly) hold it
    plat::PlayerItemPtr m_playerItem; // m_lock
    plat::PlayerItemVideoOutputPtr m_itemVideoOutput; // m_lock
    plat::DispatchQueuePtr m_videoOutputQueue;
    std::shared_ptr<Serializer> m_serializer;
    std::shared_ptr<TimeBasedImageCache> m_bufferCache;
    std::unique_ptr<plat::DisplayLink> m_displayLink; // serializer
    plat::FormatDescriptionPtr m_videoInfo; // serializer
    plat::HostClock::Ticks m_lastPictureHostTime = 0; // serializer: the last new picture, or the link's start
    plat::SampleBufferPtr m_cachedFrame; // m_propertyMutex
    std::atomic<bool> m_cacheFrameAtDisplayLink {false};
    plat::MediaTime m_cacheFrameAtDisplayLinkRequestedSourceTime = plat::MediaTime::invalid(); // m_propertyMutex
    plat::MediaTime m_cacheFrameAtDisplayLinkTolerance; // m_propertyMutex
    std::atomic<bool> m_playerBeingReconstructed {false};
    std::atomic<bool> m_lastVisibleInSource {false};
    std::atomic<bool> m_performDrawTimeValidation {false};
    std::atomic<int> m_seekCount {0};

    // Encoding-mode fields.
    std::atomic<bool> m_isEncoding {false};
    plat::MediaTime m_encodingFrameDuration; // m_propertyMutex
    std::unique_ptr<plat::AssetReader> m_assetReader; // serializer
    ReadAheadBufferPtr m_readaheadBufferOne; // m_propertyMutex
    ReadAheadBufferPtr m_readaheadBufferTwo; // m_propertyMutex
    ReadAheadBufferPtr m_currentBuffer; // serializer
    plat::SampleBufferPtr m_firstBufferForNextFrame; // m_lock
    std::atomic<bool> m_eof {false};
    plat::ErrorPtr m_encodingReaderError; // m_propertyMutex
    plat::MediaTime m_lastSequentialFrameTime = plat::MediaTime::invalid(); // serializer
    plat::MediaTime m_lastRestartTime = plat::MediaTime::invalid(); // serializer: where a read error last restarted
    bool m_storedSinceRestart = false; // serializer: a frame was stored after that restart
    QDateTime m_lastNotificationTime; // serializer
    QString m_lastWaitingMessage; // serializer
    std::mutex m_fillMutex;
    std::condition_variable m_fillChanged;
    std::uint64_t m_fillGeneration = 0; // m_fillMutex
};

using AVOutputPlayerPtr = std::shared_ptr<AVOutputPlayer>;
