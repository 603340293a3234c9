#include "QLXSharedEditing/Source/OSG/Video/TimeBasedImageCache.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"

#include <limits>

const QString TimeBasedImageCache::kCacheQueueLabel = QStringLiteral("com.qlx.safe.cache");

namespace {

const plat::MediaTime kTimeBasedCacheMinimumFrameDuration = plat::MediaTime::make(1, 1000);

} // namespace

TimeBasedImageCache::TimeBasedImageCache(const QString &name)
    : m_name(name)
    , m_cacheQueue(Serializer::serializerWithQueueName(kCacheQueueLabel))
    , m_cache(std::make_shared<Table>())
{
    recreateCache();
}

TimeBasedImageCache::~TimeBasedImageCache()
{
    // Frames are released here, on the queue, so that no store or lookup runs
    // at the same time.
    m_cacheQueue->serialize([table = m_cache] { table->clear(); });
}

void TimeBasedImageCache::recreateCache()
{
    m_cacheQueue->serialize([table = m_cache] { table->clear(); });
}

void TimeBasedImageCache::setCacheEntry(const plat::SampleBufferPtr &sampleBuffer, const plat::MediaTime &time)
{
    if (!time.isNumeric()) {
        QLXLogInArea(kLoggingVideo, kQLXLogFlagError, kQLXLogAsync, "%@ refused a frame at the time %@", description(),
                     time.description());
        return;
    }
    m_cacheQueue->serialize([&] {
        if (!sampleBuffer) {
            m_cache->erase(time);
            return;
        }
        // An equal time already stored keeps its key; the frame is replaced.
        (*m_cache)[time] = sampleBuffer;
    });
}

plat::SampleBufferPtr TimeBasedImageCache::cacheEntryForTime(const plat::MediaTime &time,
                                                             const plat::MediaTime &toleranceBefore,
                                                             const plat::MediaTime &toleranceAfter)
{
    const plat::MediaTime frameDuration = plat::MediaTime::maximum(kTimeBasedCacheMinimumFrameDuration, toleranceAfter);
    if (!containsBufferAtTime(time, frameDuration))
        return nullptr;
    plat::SampleBufferPtr answer;
    m_cacheQueue->serialize([&] {
        const auto exact = m_cache->find(time);
        if (exact != m_cache->end()) {
            answer = exact->second;
            return;
        }
        const std::optional<plat::MediaTime> key = closestKeyOnQueue(time, toleranceBefore, toleranceAfter);
        if (key) {
            const auto found = m_cache->find(*key);
            if (found != m_cache->end())
                answer = found->second;
        }
    });
    return answer;
}

std::optional<plat::MediaTime> TimeBasedImageCache::keyValueClosestTo(const plat::MediaTime &time,
                                                                      const plat::MediaTime &toleranceBefore,
                                                                      const plat::MediaTime &toleranceAfter)
{
    std::optional<plat::MediaTime> key;
    m_cacheQueue->serialize([&] { key = closestKeyOnQueue(time, toleranceBefore, toleranceAfter); });
    return key;
}

std::optional<plat::MediaTime> TimeBasedImageCache::closestKeyOnQueue(const plat::MediaTime &time,
                                                                      const plat::MediaTime &toleranceBefore,
                                                                      const plat::MediaTime &toleranceAfter)
{
    const plat::MediaTimeRange window = restrictedTimeRangeFor(time, toleranceBefore, toleranceAfter);
    const bool windowApplies = window.isValid() && window.duration().epoch() == 0;
    std::optional<plat::MediaTime> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    // The table is in ascending time order, so among equally near keys the
    // earliest is kept.
    for (const auto &[key, frame] : *m_cache) {
        (void)frame;
        if (windowApplies && !window.containsTime(key))
            continue;
        const double distance = time.subtract(key).absoluteValue().seconds();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = key;
        }
    }
    return best;
}

plat::MediaTimeRange TimeBasedImageCache::restrictedTimeRangeFor(const plat::MediaTime &time,
                                                                 const plat::MediaTime &toleranceBefore,
                                                                 const plat::MediaTime &toleranceAfter) const
{
    return plat::MediaTimeRange::makeFromTimeToTime(time.subtract(toleranceBefore), time.add(toleranceAfter));
}

plat::MediaTimeRange TimeBasedImageCache::rangeOfBuffersInCache(const plat::MediaTime &frameDuration)
{
    plat::MediaTimeRange covering = plat::MediaTimeRange::invalid();
    m_cacheQueue->serialize([&] {
        if (m_cache->empty())
            return;
        // Keys are ascending: the union of every [k, k + d) runs from the
        // first key to the last key's end.
        const plat::MediaTimeRange first = plat::MediaTimeRange::make(m_cache->begin()->first, frameDuration);
        const plat::MediaTimeRange last = plat::MediaTimeRange::make(m_cache->rbegin()->first, frameDuration);
        covering = first.unionWith(last);
    });
    if (!covering.isValid())
        return plat::MediaTimeRange::zero();
    return covering;
}

bool TimeBasedImageCache::containsBufferAtTime(const plat::MediaTime &time, const plat::MediaTime &frameDuration)
{
    return rangeOfBuffersInCache(frameDuration).containsTime(time);
}

QList<plat::MediaTime> TimeBasedImageCache::timeKeysInOrder()
{
    QList<plat::MediaTime> keys;
    m_cacheQueue->serialize([&] {
        keys.reserve(static_cast<qsizetype>(m_cache->size()));
        for (const auto &entry : *m_cache)
            keys.append(entry.first);
    });
    return keys;
}

int TimeBasedImageCache::count()
{
    int answer = 0;
    m_cacheQueue->serialize([&] { answer = static_cast<int>(m_cache->size()); });
    return answer;
}

void TimeBasedImageCache::expireEntriesUsingTime(Table &table, const plat::MediaTime &time, bool forward)
{
    if (time.isIndefinite()) {
        table.clear();
        return;
    }
    if (!time.isNumeric())
        return;
    if (forward)
        table.erase(table.upper_bound(time), table.end());
    else
        table.erase(table.begin(), table.lower_bound(time));
}

void TimeBasedImageCache::queueExpiry(const plat::MediaTime &time, bool forward)
{
    m_cacheQueue->async([table = m_cache, time, forward] { expireEntriesUsingTime(*table, time, forward); });
}

void TimeBasedImageCache::syncExpireEntriesPreviousTo(const plat::MediaTime &time)
{
    m_cacheQueue->serialize([&] { expireEntriesUsingTime(*m_cache, time, false); });
}

void TimeBasedImageCache::asyncExpireEntriesPreviousTo(const plat::MediaTime &time) { queueExpiry(time, false); }

void TimeBasedImageCache::syncExpireEntriesForwardFrom(const plat::MediaTime &time)
{
    m_cacheQueue->serialize([&] { expireEntriesUsingTime(*m_cache, time, true); });
}

void TimeBasedImageCache::asyncExpireEntriesForwardFrom(const plat::MediaTime &time) { queueExpiry(time, true); }

void TimeBasedImageCache::asyncExpireAllEntries() { queueExpiry(plat::MediaTime::indefinite(), false); }

void TimeBasedImageCache::killCacheObjectForTests() { asyncExpireAllEntries(); }

QString TimeBasedImageCache::description()
{
    return plat::format("<%@ [%@]:", className(), m_name)
           + plat::format("#items: %lu", static_cast<unsigned long>(count())) + QStringLiteral(">");
}
