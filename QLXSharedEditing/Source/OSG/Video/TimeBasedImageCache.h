#pragma once
// Decoded video frames kept under their presentation time, answering for a
// requested time the exact frame or the nearest one within a tolerance. The
// segment video player keeps one for interactive playback ("bufferCache");
// the read-ahead buffers of the encoding path derive from it.
//
// Frames are shared sample buffers: the cache holds one reference to each
// stored frame, and a lookup hands the caller a reference of its own, so an
// expiry that runs after the answer never frees a frame still in use.
//
// Threads: every access runs on the cache's own serial queue (each cache has
// its own, all labelled "com.qlx.safe.cache"); stores, lookups, counts and the
// two synchronous expiries wait for it, the other expiries are queued. No
// other lock is taken on that queue and nothing on it waits for another queue.
#include "QLXSharedEditingExport.h"

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <map>
#include <memory>
#include <optional>

class Serializer;

class QLXSHAREDEDITING_EXPORT TimeBasedImageCache
{
public:
    static const QString kCacheQueueLabel; // "com.qlx.safe.cache"

    // A new cache of the class T (this class or one derived from it).
    template <typename T = TimeBasedImageCache> static std::shared_ptr<T> cacheWithName(const QString &name)
    {
        return std::make_shared<T>(name);
    }

    // There is no cache without a name.
    explicit TimeBasedImageCache(const QString &name);
    virtual ~TimeBasedImageCache();
    TimeBasedImageCache(const TimeBasedImageCache &) = delete;
    TimeBasedImageCache &operator=(const TimeBasedImageCache &) = delete;

    QString name() const { return m_name; }
    const std::shared_ptr<Serializer> &cacheQueue() const { return m_cacheQueue; }

    // Drops every frame and starts with an empty table.
    void recreateCache();

    // Stores the frame under the time, replacing (and releasing) a frame
    // stored under an equal time; a null frame removes that time's entry. A
    // time that is not numeric is refused (logged, nothing changes).
    virtual void setCacheEntry(const plat::SampleBufferPtr &sampleBuffer, const plat::MediaTime &time);

    // The frame under exactly t, else the one nearest to t within the lookup
    // window; null when t lies outside the covered range or nothing is near.
    plat::SampleBufferPtr cacheEntryForTime(const plat::MediaTime &time, const plat::MediaTime &toleranceBefore,
                                            const plat::MediaTime &toleranceAfter);
    // The stored time nearest to t inside the lookup window (the earliest of
    // equally near ones), or none.
    std::optional<plat::MediaTime> keyValueClosestTo(const plat::MediaTime &time,
                                                     const plat::MediaTime &toleranceBefore,
                                                     const plat::MediaTime &toleranceAfter);
    // The lookup window [t - before, t + after); an invalid range means no
    // window (every stored time qualifies).
    virtual plat::MediaTimeRange restrictedTimeRangeFor(const plat::MediaTime &time,
                                                        const plat::MediaTime &toleranceBefore,
                                                        const plat::MediaTime &toleranceAfter) const;

    // The smallest range covering [key, key + frameDuration) for every stored
    // time; the zero range when empty or when no valid range results.
    plat::MediaTimeRange rangeOfBuffersInCache(const plat::MediaTime &frameDuration);
    // Whether that range contains t (start inclusive, end exclusive).
    bool containsBufferAtTime(const plat::MediaTime &time, const plat::MediaTime &frameDuration);

    QList<plat::MediaTime> timeKeysInOrder();
    int count();

    void syncExpireEntriesPreviousTo(const plat::MediaTime &time);
    void asyncExpireEntriesPreviousTo(const plat::MediaTime &time);
    void syncExpireEntriesForwardFrom(const plat::MediaTime &time);
    void asyncExpireEntriesForwardFrom(const plat::MediaTime &time);
    void asyncExpireAllEntries();
    void killCacheObjectForTests();

    // "<TimeBasedImageCache [name]:#items: 3>"
    virtual QString description();

protected:
    virtual QString className() const { return QStringLiteral("TimeBasedImageCache"); }

private:
    using Table = std::map<plat::MediaTime, plat::SampleBufferPtr>;

    // On the queue: removes entries earlier (forward false) or later (forward
    // true) than t; all of them for the indefinite time.
    static void expireEntriesUsingTime(Table &table, const plat::MediaTime &time, bool forward);
    void queueExpiry(const plat::MediaTime &time, bool forward);
    std::optional<plat::MediaTime> closestKeyOnQueue(const plat::MediaTime &time,
                                                     const plat::MediaTime &toleranceBefore,
                                                     const plat::MediaTime &toleranceAfter);

    const QString m_name;
    const std::shared_ptr<Serializer> m_cacheQueue;
    // Touched only on m_cacheQueue. The table object stays for the cache's
    // life (emptied in place), so a queued expiry holding it never outlives
    // what it works on.
    const std::shared_ptr<Table> m_cache;
};

using TimeBasedImageCachePtr = std::shared_ptr<TimeBasedImageCache>;
