// The time-based frame cache: exact and nearest lookups with tolerances, the
// covering range, replacement, removal and the directed expiries.
#include "QLXSharedEditing/Source/OSG/Video/ReadAheadBuffer.h"
#include "QLXSharedEditing/Source/OSG/Video/TimeBasedImageCache.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

plat::MediaTime cacheTestTime(std::int64_t value, std::int32_t timescale)
{
    return plat::MediaTime::make(value, timescale);
}

plat::SampleBufferPtr cacheTestFrame(const plat::MediaTime &time)
{
    auto pixels = plat::PixelBuffer::create(4, 2, plat::kPixelFormat422YpCbCr8);
    auto frame = plat::SampleBuffer::createForImageBuffer(
        pixels, plat::SampleBuffer::Timing {plat::MediaTime::invalid(), time, plat::MediaTime::invalid()});
    EXPECT_TRUE(frame);
    return frame;
}

} // namespace

TEST(TimeBasedImageCacheTest, EmptyCacheAnswersNothing)
{
    auto cache = TimeBasedImageCache::cacheWithName(QStringLiteral("bufferCache"));
    EXPECT_EQ(cache->name(), QStringLiteral("bufferCache"));
    EXPECT_EQ(cache->cacheQueue()->queueName(), QStringLiteral("com.qlx.safe.cache"));
    EXPECT_EQ(cache->count(), 0);
    EXPECT_EQ(cache->rangeOfBuffersInCache(cacheTestTime(1, 30)), plat::MediaTimeRange::zero());
    for (const auto &time : {plat::MediaTime::zero(), cacheTestTime(1, 30), cacheTestTime(-5, 1)})
        EXPECT_EQ(cache->cacheEntryForTime(time, cacheTestTime(10, 1), cacheTestTime(10, 1)), nullptr);
    EXPECT_EQ(cache->description(), QStringLiteral("<TimeBasedImageCache [bufferCache]:#items: 0>"));
}

TEST(TimeBasedImageCacheTest, LookupsFollowTheCoveringRangeAndTheWindow)
{
    const plat::MediaTime frameDuration = cacheTestTime(1, 30);
    struct Case
    {
        const char *what;
        std::vector<plat::MediaTime> stored;
        plat::MediaTime lookup;
        plat::MediaTime before;
        plat::MediaTime after;
        int expectedIndex; // into stored, -1 for none
    };
    const std::vector<Case> cases = {
        {"inside one frame", {plat::MediaTime::zero()}, cacheTestTime(1, 60), frameDuration, frameDuration, 0},
        {"end of covering range excluded", {plat::MediaTime::zero()}, frameDuration, frameDuration, frameDuration, -1},
        {"no tolerance after: 1 ms covered",
         {plat::MediaTime::zero()},
         cacheTestTime(1, 2000),
         frameDuration,
         plat::MediaTime::zero(),
         0},
        {"no tolerance after: 2 ms not covered",
         {plat::MediaTime::zero()},
         cacheTestTime(2, 1000),
         frameDuration,
         plat::MediaTime::zero(),
         -1},
        {"window excludes the later frame",
         {plat::MediaTime::zero(), cacheTestTime(2, 30)},
         frameDuration,
         frameDuration,
         frameDuration,
         0},
        {"equal distance: earlier wins",
         {plat::MediaTime::zero(), cacheTestTime(2, 30)},
         frameDuration,
         frameDuration,
         cacheTestTime(2, 30),
         0},
        {"exact hit",
         {plat::MediaTime::zero(), cacheTestTime(2, 30)},
         cacheTestTime(4, 60),
         frameDuration,
         frameDuration,
         1},
        {"gap: nearest inside the window",
         {plat::MediaTime::zero(), cacheTestTime(10, 1), cacheTestTime(5, 1)},
         cacheTestTime(51, 10),
         cacheTestTime(1, 2),
         frameDuration,
         2},
        {"gap: window holds nothing",
         {plat::MediaTime::zero(), cacheTestTime(10, 1)},
         cacheTestTime(5, 1),
         frameDuration,
         frameDuration,
         -1},
        {"before the first frame", {cacheTestTime(1, 1)}, cacheTestTime(29, 30), frameDuration, frameDuration, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto cache = TimeBasedImageCache::cacheWithName(QStringLiteral("bufferCache"));
        std::vector<plat::SampleBufferPtr> frames;
        for (const auto &time : c.stored) {
            frames.push_back(cacheTestFrame(time));
            cache->setCacheEntry(frames.back(), time);
        }
        const plat::SampleBufferPtr found = cache->cacheEntryForTime(c.lookup, c.before, c.after);
        if (c.expectedIndex < 0)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found, frames[static_cast<size_t>(c.expectedIndex)]);
    }
}

TEST(TimeBasedImageCacheTest, CoveringRangeSpansGaps)
{
    auto cache = TimeBasedImageCache::cacheWithName(QStringLiteral("bufferCache"));
    cache->setCacheEntry(cacheTestFrame(cacheTestTime(10, 1)), cacheTestTime(10, 1));
    cache->setCacheEntry(cacheTestFrame(plat::MediaTime::zero()), plat::MediaTime::zero());
    const plat::MediaTimeRange covering = cache->rangeOfBuffersInCache(cacheTestTime(1, 30));
    EXPECT_EQ(covering.start(), plat::MediaTime::zero());
    EXPECT_EQ(covering.end(), cacheTestTime(301, 30));
    EXPECT_TRUE(cache->containsBufferAtTime(cacheTestTime(5, 1), cacheTestTime(1, 30)));
    EXPECT_FALSE(cache->containsBufferAtTime(cacheTestTime(301, 30), cacheTestTime(1, 30)));
    EXPECT_EQ(cache->timeKeysInOrder(), (QList<plat::MediaTime> {plat::MediaTime::zero(), cacheTestTime(10, 1)}));
}

TEST(TimeBasedImageCacheTest, EqualTimesReplaceAndNullRemoves)
{
    auto cache = TimeBasedImageCache::cacheWithName(QStringLiteral("bufferCache"));
    std::weak_ptr<plat::SampleBuffer> first;
    {
        auto frame = cacheTestFrame(cacheTestTime(1, 30));
        first = frame;
        cache->setCacheEntry(frame, cacheTestTime(1, 30));
    }
    ASSERT_FALSE(first.expired()) << "the cache keeps its own reference";
    auto second = cacheTestFrame(cacheTestTime(2, 60));
    cache->setCacheEntry(second, cacheTestTime(2, 60)); // equal to 1/30
    EXPECT_EQ(cache->count(), 1);
    EXPECT_TRUE(first.expired()) << "the replaced frame is released";
    EXPECT_EQ(cache->cacheEntryForTime(cacheTestTime(1, 30), plat::MediaTime::zero(), plat::MediaTime::zero()), second);

    cache->setCacheEntry(nullptr, cacheTestTime(1, 30));
    EXPECT_EQ(cache->count(), 0);
    cache->setCacheEntry(cacheTestFrame(plat::MediaTime::invalid()), plat::MediaTime::invalid());
    EXPECT_EQ(cache->count(), 0) << "a time that is not numeric is refused";
}

TEST(TimeBasedImageCacheTest, DirectedExpiriesKeepTheFrameAtTheTime)
{
    auto fill = [](TimeBasedImageCache &cache) {
        for (int i = 0; i < 5; ++i)
            cache.setCacheEntry(cacheTestFrame(cacheTestTime(i, 10)), cacheTestTime(i, 10));
    };
    auto cache = TimeBasedImageCache::cacheWithName(QStringLiteral("bufferCache"));
    fill(*cache);
    cache->syncExpireEntriesPreviousTo(cacheTestTime(2, 10));
    EXPECT_EQ(cache->timeKeysInOrder(),
              (QList<plat::MediaTime> {cacheTestTime(2, 10), cacheTestTime(3, 10), cacheTestTime(4, 10)}));
    cache->syncExpireEntriesForwardFrom(cacheTestTime(3, 10));
    EXPECT_EQ(cache->timeKeysInOrder(), (QList<plat::MediaTime> {cacheTestTime(2, 10), cacheTestTime(3, 10)}));

    cache->recreateCache();
    fill(*cache);
    cache->asyncExpireEntriesPreviousTo(cacheTestTime(1, 10));
    cache->asyncExpireEntriesForwardFrom(cacheTestTime(3, 10));
    // Queued expiries run before the next synchronous access.
    EXPECT_EQ(cache->timeKeysInOrder(),
              (QList<plat::MediaTime> {cacheTestTime(1, 10), cacheTestTime(2, 10), cacheTestTime(3, 10)}));
    cache->killCacheObjectForTests();
    EXPECT_EQ(cache->count(), 0);
}

TEST(TimeBasedImageCacheTest, LookedUpFrameOutlivesAConcurrentExpiry)
{
    auto cache = TimeBasedImageCache::cacheWithName(QStringLiteral("bufferCache"));
    const plat::MediaTime tolerance = cacheTestTime(1, 30);
    std::atomic<bool> stop {false};
    std::thread expirer([&] {
        int step = 0;
        while (!stop.load()) {
            const plat::MediaTime time = cacheTestTime(step % 30, 30);
            cache->setCacheEntry(cacheTestFrame(time), time);
            cache->asyncExpireAllEntries();
            ++step;
        }
    });
    for (int i = 0; i < 3000; ++i) {
        if (auto frame = cache->cacheEntryForTime(cacheTestTime(i % 30, 30), tolerance, tolerance)) {
            // The reference the lookup handed over keeps the pixels alive.
            ASSERT_TRUE(frame->imageBuffer());
            EXPECT_EQ(frame->imageBuffer()->width(), 4);
        }
    }
    stop.store(true);
    expirer.join();
}

TEST(TimeBasedImageCacheTest, SubclassFactoryMakesTheSubclass)
{
    auto buffer = TimeBasedImageCache::cacheWithName<ReadAheadBuffer>(QStringLiteral("raOne"));
    std::shared_ptr<TimeBasedImageCache> asBase = buffer;
    EXPECT_NE(std::dynamic_pointer_cast<ReadAheadBuffer>(asBase), nullptr);
    EXPECT_TRUE(asBase->description().startsWith(QStringLiteral("<ReadAheadBuffer [raOne]:")));
}
