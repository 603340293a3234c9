#pragma once
// A stand-in video player for the tests of what holds players (the pool, the
// scene): it shows no frame, and every call answers at once with success or
// an empty value. It keeps its segment weakly, is compatible with that
// segment only, and takes another one in its place. A test derives from it
// and overrides what it counts, holds or compares differently.
#include "QLXSharedEditing/Source/OSG/Video/AVFPlayer.h"

#include <memory>

class InertPlayer : public AVFPlayer
{
public:
    explicit InertPlayer(const std::shared_ptr<BasicSegment> &owner)
        : bound(owner)
    {}
    bool scrubToTime(const plat::MediaTime &) override { return true; }
    plat::SampleBufferPtr lookupFrameForTime(const plat::MediaTime &, const plat::MediaTime &) override
    {
        return nullptr;
    }
    plat::SampleBufferPtr frameForTime(const plat::MediaTime &, const plat::MediaTime &) override { return nullptr; }
    bool isTimeVisibleInSourceTimeRange(const plat::MediaTime &) const override { return true; }
    void playerBeingReturnedToPool() override {}
    void playerOutOfRange() override {}
    void freeResourcesAfterItemRemovedFromOSGGraph() override {}
    bool prepareForEncoding(const plat::MediaTime &, const plat::MediaTime &, plat::ErrorPtr *) override
    {
        return true;
    }
    void finishedEncoding(bool) override {}
    bool syncForwardToTime(const plat::MediaTime &, plat::ErrorPtr *) override { return true; }
    void addNotificationTarget(const std::shared_ptr<NotificationTarget> &) override {}
    void removeNotificationTarget(const std::shared_ptr<NotificationTarget> &) override {}
    bool isCompatibleWith(const std::shared_ptr<BasicSegment> &other) const override { return other == bound.lock(); }
    std::shared_ptr<BasicSegment> replaceExistingSegmentWith(const std::shared_ptr<BasicSegment> &other) override
    {
        auto previous = bound.lock();
        bound = other;
        return previous;
    }
    plat::MediaTime mapPlayheadTimeToSegmentSourceTimeIncludingTransitions(const plat::MediaTime &t) const override
    {
        return t;
    }
    bool recreatePlayersIfAssetHasChanged(const std::shared_ptr<Asset> &, plat::ErrorPtr *) override { return true; }
    void owningItemHiddenFromRenderer() override {}
    void cacheFirstFrame(const plat::MediaTime &) override {}
    QSizeF trackDimensions() const override { return {160, 32}; }
    plat::MediaTime lastScrubbedTime() const override { return plat::MediaTime::zero(); }
    bool performDrawTimeValidation() const override { return false; }
    void setPerformDrawTimeValidation(bool) override {}
    float playbackRate() const override { return 0; }
    void setPlaybackRate(float) override {}
    std::shared_ptr<BasicSegment> segment() const override { return bound.lock(); }
    plat::MediaTime expectedFrameDuration() const override { return plat::MediaTime::make(1, 30); }
    void setExpectedFrameDuration(const plat::MediaTime &) override {}
    QString trackDescription() const override { return {}; }

    std::weak_ptr<BasicSegment> bound;
};
