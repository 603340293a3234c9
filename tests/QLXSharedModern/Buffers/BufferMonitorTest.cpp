#include "QLXSharedModern/Buffers/BufferMonitor.h"

#include "Platform/Foundation/NotificationCenter.h"

#include "tests/support/VkTest.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

plat::SampleBufferPtr monitoredSample()
{
    plat::SampleBuffer::Contents contents;
    contents.imageBuffer = plat::PixelBuffer::create(2, 2, plat::kPixelFormat32BGRA);
    contents.formatDescription = plat::FormatDescription::videoDescriptionForImageBuffer(*contents.imageBuffer);
    contents.sampleCount = 1;
    return CountingAllocator::shared().make<plat::SampleBuffer>(std::move(contents));
}

struct Calls
{
    std::mutex mutex;
    std::vector<std::uint64_t> refCons;

    BufferMonitorItem::UIntHandler handler()
    {
        return [this](const plat::SampleBuffer *, std::uint64_t refCon) {
            std::lock_guard lock(mutex);
            refCons.push_back(refCon);
        };
    }
    std::vector<std::uint64_t> seen()
    {
        std::lock_guard lock(mutex);
        return refCons;
    }
};

TEST(CountingAllocatorTest, BlockLayoutAndCount)
{
    CountingAllocator &allocator = CountingAllocator::shared();
    EXPECT_EQ(CountingAllocator::roundedSize(13), 16u);
    const std::int64_t before = allocator.liveBlockCount();
    auto *bytes = static_cast<unsigned char *>(allocator.allocate(13));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(allocator.liveBlockCount(), before + 1);
    std::uint64_t words[2 + 2 + 4];
    std::memcpy(words, bytes - 16, sizeof words); // 16 header bytes, 16 caller bytes, 32 trailer bytes = 64
    EXPECT_EQ(words[0], 16u);
    EXPECT_EQ(words[1], CountingAllocator::kGuardValue);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(words[i], CountingAllocator::kGuardValue);
    bytes = static_cast<unsigned char *>(allocator.reallocate(bytes, 40));
    EXPECT_EQ(allocator.liveBlockCount(), before + 1);
    std::memset(bytes, 1, 40);
    allocator.deallocate(bytes);
    EXPECT_EQ(allocator.liveBlockCount(), before);
}

TEST(CountingAllocatorTest, RefusesWhatCannotBeMade)
{
    CountingAllocator &allocator = CountingAllocator::shared();
    const std::int64_t before = allocator.liveBlockCount();

    // Sizes whose block (with header and trailer) would wrap around.
    for (const std::size_t bytes : {SIZE_MAX, SIZE_MAX - 40, CountingAllocator::kMaxRequestBytes + 1}) {
        EXPECT_EQ(allocator.allocate(bytes), nullptr) << bytes;
        EXPECT_EQ(allocator.liveBlockCount(), before);
    }
    void *block = allocator.allocate(8);
    ASSERT_TRUE(block);
    EXPECT_EQ(allocator.reallocate(block, SIZE_MAX), nullptr);
    allocator.deallocate(block); // still the old, intact block
    EXPECT_EQ(allocator.liveBlockCount(), before);

    // A sample buffer placed here is checked like one from the factories;
    // the refused one's block is given back.
    plat::SampleBuffer::Contents noImage;
    noImage.formatDescription = plat::FormatDescription::videoDescription(plat::kPixelFormat32BGRA, 2, 2);
    noImage.sampleCount = 1;
    EXPECT_THROW(allocator.make<plat::SampleBuffer>(std::move(noImage)), plat::Exception);
    EXPECT_EQ(allocator.liveBlockCount(), before);
}

TEST(CountingAllocatorDeathTest, OverwrittenGuardStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto *bytes = static_cast<unsigned char *>(CountingAllocator::shared().allocate(13));
            bytes[16] = 0; // one byte past the caller's 16
            CountingAllocator::shared().deallocate(bytes);
        },
        "guard words");
}

TEST(BufferMonitorTest, HandlerRunsWhenTheBufferIsFreed)
{
    const auto monitor = BufferMonitor::create();
    Calls calls;
    plat::SampleBufferPtr sample = monitoredSample();
    monitor->monitorSampleBuffer(sample.get(), 7, calls.handler());
    monitor->monitorSampleBuffer(sample.get(), 8, calls.handler());
    EXPECT_EQ(monitor->buffersInCompression().size(), 2);
    sample.reset();
    ASSERT_TRUE(vktest::waitUntil([&] { return !calls.seen().empty(); }));
    vktest::spinEventLoop(50);
    // One announcement: the first matching item is called and removed, the second stays.
    EXPECT_EQ(calls.seen(), std::vector<std::uint64_t> {7});
    EXPECT_EQ(monitor->buffersInCompression().size(), 1);
    monitor->cleanUp();
    EXPECT_EQ(calls.seen(), (std::vector<std::uint64_t> {7, 8}));
}

TEST(BufferMonitorTest, StoppedBufferCallsNothing)
{
    const auto monitor = BufferMonitor::create();
    Calls calls;
    plat::SampleBufferPtr sample = monitoredSample();
    monitor->monitorSampleBuffer(sample.get(), 1, calls.handler());
    monitor->stopMonitoringBuffer(sample.get());
    ASSERT_TRUE(vktest::waitUntil([&] { return monitor->buffersInCompression().isEmpty(); }));
    std::atomic<int> announcements {0};
    auto token = plat::NotificationCenter::defaultCenter().addObserver(
        kCustomAllocatorIsDeallocating, nullptr, [&](const plat::Notification &) { ++announcements; });
    sample.reset();
    ASSERT_TRUE(vktest::waitUntil([&] { return announcements.load() > 0; }));
    vktest::spinEventLoop(50);
    EXPECT_TRUE(calls.seen().empty());
}

TEST(BufferMonitorTest, CleanUpCallsEveryWaitingHandlerInOrder)
{
    const auto monitor = BufferMonitor::create();
    Calls calls;
    std::vector<plat::SampleBufferPtr> samples {monitoredSample(), monitoredSample(), monitoredSample()};
    for (std::size_t i = 0; i < samples.size(); ++i)
        monitor->monitorSampleBuffer(samples[i].get(), i + 1, calls.handler());
    QVariant objectRefCon;
    monitor->monitorSampleBuffer(samples[0].get(), QVariant(QStringLiteral("context")),
                                 [&](const plat::SampleBuffer *, const QVariant &refCon) { objectRefCon = refCon; });
    monitor->cleanUp();
    EXPECT_EQ(calls.seen(), (std::vector<std::uint64_t> {1, 2, 3}));
    EXPECT_EQ(objectRefCon.toString(), QStringLiteral("context"));
    EXPECT_TRUE(monitor->buffersInCompression().isEmpty());
}

TEST(BufferMonitorTest, ItemTextsAndMatching)
{
    const auto sample = monitoredSample();
    const auto item = BufferMonitorItem::monitorItem(sample.get(), QVariant(QStringLiteral("ctx")), nullptr);
    EXPECT_TRUE(item->matchesBufferWithReference(std::uint64_t(reinterpret_cast<std::uintptr_t>(sample.get()))));
    EXPECT_FALSE(item->matchesBufferWithReference(1));
    EXPECT_EQ(item->description(),
              QStringLiteral("Monitor Item for CMSB: 0x%1, refCon: ctx")
                  .arg(QString::number(std::uint64_t(reinterpret_cast<std::uintptr_t>(sample.get())), 16)));
    item->callHandler(); // neither handler: only a warning
}

} // namespace
