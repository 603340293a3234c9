#include "Platform/Media/PicturePool.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using plat::PicturePool;
using plat::PixelBuffer;
using plat::PixelBufferPtr;

constexpr int kWidth = 640, kHeight = 360;

const std::uint8_t *baseOf(const PixelBufferPtr &picture)
{
    picture->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    const std::uint8_t *base = picture->baseAddress();
    picture->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    return base;
}

// Waits (at most 10 s) for the pool's prepared pictures to be made.
bool waitForIdle(PicturePool &pool, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pool.idleCount() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return pool.idleCount() == count;
}

// Prepared pictures wait idle and are the ones handed out next, zeroed, of
// the size and format asked; prepared beyond kKeptIdle, the rest are freed.
TEST(PicturePoolTest, PreparedPicturesAreHandedOutBeforeAnyIsMade)
{
    const auto pool = std::make_shared<PicturePool>();
    pool->prepare(kWidth, kHeight, plat::kPixelFormat32BGRA, 3);
    ASSERT_TRUE(waitForIdle(*pool, 3));
    std::vector<PixelBufferPtr> taken;
    for (int i = 0; i < 3; ++i) {
        taken.push_back(pool->take(kWidth, kHeight, plat::kPixelFormat32BGRA));
        ASSERT_TRUE(taken.back());
        EXPECT_EQ(pool->idleCount(), 2 - i) << "taken from the prepared ones";
        EXPECT_EQ(taken.back()->width(), kWidth);
        EXPECT_EQ(taken.back()->height(), kHeight);
        EXPECT_EQ(taken.back()->pixelFormatType(), plat::kPixelFormat32BGRA);
        const std::uint8_t *base = baseOf(taken.back());
        EXPECT_EQ(std::vector<std::uint8_t>(base, base + taken.back()->dataSize()),
                  std::vector<std::uint8_t>(taken.back()->dataSize(), 0));
    }
    EXPECT_EQ(pool->heldCount(), 3);

    const auto crowded = std::make_shared<PicturePool>();
    crowded->prepare(16, 16, plat::kPixelFormat32BGRA, int(PicturePool::kKeptIdle) + 3);
    ASSERT_TRUE(waitForIdle(*crowded, int(PicturePool::kKeptIdle)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // any late block has run
    EXPECT_EQ(crowded->idleCount(), int(PicturePool::kKeptIdle));
}

// A picture let go of, on any thread, comes back and is handed out again
// (its memory, without its attachments); one an FFmpeg frame still reads is
// never handed out again, nor one of another size; pictures outlive their
// pool.
TEST(PicturePoolTest, PicturesLetGoOfComeBackUnlessStillReadOrOfAnotherSize)
{
    auto pool = std::make_shared<PicturePool>();
    PixelBufferPtr first = pool->take(kWidth, kHeight, plat::kPixelFormat32BGRA);
    ASSERT_TRUE(first);
    first->setAttachment(plat::kPixelBufferOpaqueAlphaKey, true, PixelBuffer::AttachmentMode::ShouldNotPropagate);
    const std::uint8_t *firstBase = baseOf(first);
    std::thread([held = std::move(first)]() mutable { held.reset(); }).join();
    first.reset();
    EXPECT_EQ(pool->heldCount(), 0);
    EXPECT_EQ(pool->idleCount(), 1);
    PixelBufferPtr again = pool->take(kWidth, kHeight, plat::kPixelFormat32BGRA);
    ASSERT_TRUE(again);
    EXPECT_EQ(baseOf(again), firstBase);
    EXPECT_FALSE(again->attachment(plat::kPixelBufferOpaqueAlphaKey).isValid());

    // Read by an FFmpeg frame after its last holder let go: not kept.
    AVFrame *reference = again->createFrameReference();
    ASSERT_TRUE(reference);
    again.reset();
    EXPECT_EQ(pool->idleCount(), 0);
    PixelBufferPtr other = pool->take(kWidth, kHeight, plat::kPixelFormat32BGRA);
    ASSERT_TRUE(other);
    EXPECT_NE(baseOf(other), firstBase);
    av_frame_free(&reference);

    // Another size: the idle picture is not handed out.
    const std::uint8_t *otherBase = baseOf(other);
    other.reset();
    EXPECT_EQ(pool->idleCount(), 1);
    PixelBufferPtr smaller = pool->take(kWidth / 2, kHeight / 2, plat::kPixelFormat32BGRA);
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->width(), kWidth / 2);
    EXPECT_NE(baseOf(smaller), otherBase);
    EXPECT_EQ(pool->idleCount(), 0);

    // The pool goes first: the picture is still whole, then simply freed.
    const std::uint8_t *smallerBase = baseOf(smaller);
    pool.reset();
    EXPECT_EQ(baseOf(smaller), smallerBase);
    smaller.reset();
}

} // namespace
