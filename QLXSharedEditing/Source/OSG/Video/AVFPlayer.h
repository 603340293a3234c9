#pragma once
// The frame source of one video segment of the project scene, and what its
// frame targets implement. Frames travel as shared sample buffers whose
// presentation time is a source time (a time in the asset); a frame answered
// by a lookup is a reference of the caller's own.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Video/NSObjectWithNotifications.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <memory>

class BasicSegment;
class Asset;

// A frame target: the scene item that paints what its player hands it.
class QLXSHAREDEDITING_EXPORT AVFPlayerNotifications : public NotificationTarget
{
public:
    // Answers whether the target took the frame.
    virtual bool playerSeekCompletedFrameAvailable(const plat::MediaTime &sourceTime,
                                                   const plat::SampleBufferPtr &sampleBuffer) = 0;
};

class QLXSHAREDEDITING_EXPORT AVFPlayer
{
public:
    virtual ~AVFPlayer();

    virtual bool scrubToTime(const plat::MediaTime &playheadTime) = 0;
    virtual plat::SampleBufferPtr lookupFrameForTime(const plat::MediaTime &playheadTime,
                                                     const plat::MediaTime &tolerance) = 0;
    virtual plat::SampleBufferPtr frameForTime(const plat::MediaTime &playheadTime,
                                               const plat::MediaTime &tolerance) = 0;
    virtual bool isTimeVisibleInSourceTimeRange(const plat::MediaTime &sourceTime) const = 0;
    virtual void playerBeingReturnedToPool() = 0;
    virtual void playerOutOfRange() = 0;
    virtual void freeResourcesAfterItemRemovedFromOSGGraph() = 0;
    virtual bool prepareForEncoding(const plat::MediaTime &frameDuration, const plat::MediaTime &playheadTime,
                                    plat::ErrorPtr *error = nullptr) = 0;
    virtual void finishedEncoding(bool resumeInteractiveDisplay) = 0;
    virtual bool syncForwardToTime(const plat::MediaTime &playheadTime, plat::ErrorPtr *error = nullptr) = 0;
    virtual void addNotificationTarget(const std::shared_ptr<NotificationTarget> &target) = 0;
    virtual void removeNotificationTarget(const std::shared_ptr<NotificationTarget> &target) = 0;
    virtual bool isCompatibleWith(const std::shared_ptr<BasicSegment> &segment) const = 0;
    virtual std::shared_ptr<BasicSegment> replaceExistingSegmentWith(const std::shared_ptr<BasicSegment> &segment) = 0;
    virtual plat::MediaTime mapPlayheadTimeToSegmentSourceTimeIncludingTransitions(
        const plat::MediaTime &playheadTime) const = 0;
    virtual bool recreatePlayersIfAssetHasChanged(const std::shared_ptr<Asset> &changedAsset,
                                                  plat::ErrorPtr *error = nullptr) = 0;
    virtual void owningItemHiddenFromRenderer() = 0;
    virtual void cacheFirstFrame(const plat::MediaTime &playheadTime) = 0;
    virtual QSizeF trackDimensions() const = 0;
    virtual plat::MediaTime lastScrubbedTime() const = 0;
    virtual bool performDrawTimeValidation() const = 0;
    virtual void setPerformDrawTimeValidation(bool validate) = 0;
    virtual float playbackRate() const = 0;
    virtual void setPlaybackRate(float rate) = 0;
    virtual std::shared_ptr<BasicSegment> segment() const = 0;
    virtual plat::MediaTime expectedFrameDuration() const = 0;
    virtual void setExpectedFrameDuration(const plat::MediaTime &duration) = 0;
    // Never set by the segment video player: empty.
    virtual QString trackDescription() const = 0;
};

using AVFPlayerPtr = std::shared_ptr<AVFPlayer>;
