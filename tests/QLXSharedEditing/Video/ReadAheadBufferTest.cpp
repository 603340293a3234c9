// The read-ahead buffer: its range moving back to earlier frames, filling,
// recycling and freeing.
#include "QLXSharedEditing/Source/OSG/Video/ReadAheadBuffer.h"

#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include <gtest/gtest.h>

namespace {

plat::MediaTime readAheadSeconds(double seconds) { return plat::MediaTime::makeWithSeconds(seconds, 1000); }

plat::SampleBufferPtr readAheadFrame(const plat::MediaTime &time)
{
    auto pixels = plat::PixelBuffer::create(4, 2, plat::kPixelFormat422YpCbCr8);
    return plat::SampleBuffer::createForImageBuffer(
        pixels, plat::SampleBuffer::Timing {plat::MediaTime::invalid(), time, plat::MediaTime::invalid()});
}

} // namespace

TEST(ReadAheadBufferTest, NewBufferIsFreeAndRecyclable)
{
    auto buffer = TimeBasedImageCache::cacheWithName<ReadAheadBuffer>(QStringLiteral("raOne"));
    EXPECT_TRUE(buffer->freeForUse());
    EXPECT_FALSE(buffer->filled());
    EXPECT_EQ(buffer->count(), 0);
    EXPECT_FALSE(buffer->range().isValid());
    EXPECT_FALSE(buffer->minInsertedTime().isValid());
    for (double t : {-1.0, 0.0, 3.5})
        EXPECT_TRUE(buffer->canBeRecycledGivenPlayheadAt(readAheadSeconds(t)));
}

TEST(ReadAheadBufferTest, RangeMovesBackToEarlierFramesAndEndsWhereFilled)
{
    auto buffer = TimeBasedImageCache::cacheWithName<ReadAheadBuffer>(QStringLiteral("raTwo"));
    buffer->setBufferStart(readAheadSeconds(2.0), readAheadSeconds(0.5));
    EXPECT_EQ(buffer->range(), plat::MediaTimeRange::makeFromTimeToTime(readAheadSeconds(2.0), readAheadSeconds(2.5)));
    EXPECT_FALSE(buffer->freeForUse());
    EXPECT_FALSE(buffer->filled());
    EXPECT_FALSE(buffer->responsibleForTime(readAheadSeconds(1.95), readAheadSeconds(0.04)));

    buffer->setCacheEntry(readAheadFrame(readAheadSeconds(1.9)), readAheadSeconds(1.9));
    EXPECT_EQ(buffer->range(), plat::MediaTimeRange::makeFromTimeToTime(readAheadSeconds(1.9), readAheadSeconds(2.5)));
    EXPECT_TRUE(buffer->responsibleForTime(readAheadSeconds(1.95), readAheadSeconds(0.04)));
    EXPECT_FALSE(buffer->responsibleForTime(readAheadSeconds(2.5), readAheadSeconds(0.04)));
    EXPECT_EQ(buffer->rangeEnd(), readAheadSeconds(2.5));

    buffer->setCacheEntry(readAheadFrame(readAheadSeconds(2.2)), readAheadSeconds(2.2));
    buffer->setBufferFilled(readAheadSeconds(2.6));
    EXPECT_EQ(buffer->range(), plat::MediaTimeRange::makeFromTimeToTime(readAheadSeconds(1.9), readAheadSeconds(2.6)));
    EXPECT_TRUE(buffer->filled());
    EXPECT_EQ(buffer->descriptionOfFrameTimes(), QStringLiteral("1.9000s, 2.2000s"));
    EXPECT_TRUE(buffer->description().startsWith(QStringLiteral("<ReadAheadBuffer [raTwo]:#items: 2, range: ")));
}

TEST(ReadAheadBufferTest, LookupHasNoWindowButKeepsTheCoveringTest)
{
    auto buffer = TimeBasedImageCache::cacheWithName<ReadAheadBuffer>(QStringLiteral("raOne"));
    buffer->setBufferStart(readAheadSeconds(0), readAheadSeconds(0.5));
    auto early = readAheadFrame(readAheadSeconds(0));
    auto late = readAheadFrame(readAheadSeconds(0.4));
    buffer->setCacheEntry(early, readAheadSeconds(0));
    buffer->setCacheEntry(late, readAheadSeconds(0.4));
    const plat::MediaTime tiny = readAheadSeconds(0.001);
    // Far outside any tolerance window, yet inside the covered range.
    EXPECT_EQ(buffer->cacheEntryForTime(readAheadSeconds(0.3), tiny, tiny), late);
    EXPECT_EQ(buffer->cacheEntryForTime(readAheadSeconds(0.1), tiny, tiny), early);
    EXPECT_EQ(buffer->cacheEntryForTime(readAheadSeconds(0.45), tiny, tiny), nullptr);
}

TEST(ReadAheadBufferTest, FilledBufferRecyclesOnlyPastItsEnd)
{
    auto buffer = TimeBasedImageCache::cacheWithName<ReadAheadBuffer>(QStringLiteral("raOne"));
    buffer->setBufferStart(readAheadSeconds(2.0), readAheadSeconds(0.5));
    EXPECT_FALSE(buffer->canBeRecycledGivenPlayheadAt(readAheadSeconds(3.0))) << "still filling";
    buffer->setBufferFilled(readAheadSeconds(2.5));
    EXPECT_FALSE(buffer->canBeRecycledGivenPlayheadAt(readAheadSeconds(2.5)));
    EXPECT_TRUE(buffer->canBeRecycledGivenPlayheadAt(readAheadSeconds(2.501)));
}

TEST(ReadAheadBufferTest, FreeingDropsFramesOnceTheQueueHasRun)
{
    auto buffer = TimeBasedImageCache::cacheWithName<ReadAheadBuffer>(QStringLiteral("raOne"));
    buffer->setBufferStart(readAheadSeconds(0), readAheadSeconds(0.5));
    for (int i = 0; i < 5; ++i)
        buffer->setCacheEntry(readAheadFrame(readAheadSeconds(i * 0.1)), readAheadSeconds(i * 0.1));
    buffer->setBufferFilled(readAheadSeconds(0.5));
    buffer->setFreeForUse();
    EXPECT_TRUE(buffer->freeForUse());
    EXPECT_FALSE(buffer->filled());
    EXPECT_FALSE(buffer->range().isValid());
    EXPECT_EQ(buffer->count(), 0);

    // Set up again at once: the queued expiry never eats the new frames.
    buffer->setBufferStart(readAheadSeconds(1), readAheadSeconds(0.5));
    buffer->setFreeForUse();
    buffer->setBufferStart(readAheadSeconds(1), readAheadSeconds(0.5));
    buffer->setCacheEntry(readAheadFrame(readAheadSeconds(1)), readAheadSeconds(1));
    EXPECT_EQ(buffer->count(), 1);
}
