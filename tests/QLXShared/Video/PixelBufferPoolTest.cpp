#include "QLXShared/Source/Video/PixelBufferPool.h"
#include "QLXShared/Source/Video/RecyclingPixelBufferPool.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

TEST(PixelBufferPool, SurfaceAttributesTruncateTheSizeAndAskForOpenGL)
{
    const QVariantMap attributes = PixelBufferPool::surfaceAndOpenGLCompatibleAttributes(QSizeF(1280.7, 720));
    EXPECT_EQ(attributes.value(kPixelBufferWidthKey).toUInt(), 1280u);
    EXPECT_EQ(attributes.value(kPixelBufferHeightKey).toUInt(), 720u);
    EXPECT_EQ(attributes.value(kPixelBufferPixelFormatTypeKey).toInt(), 32);
    const QVariantMap surface = attributes.value(kPixelBufferSurfacePropertiesKey).toMap();
    EXPECT_TRUE(surface.value(kPixelBufferSurfaceOpenGLTextureCompatibilityKey).toBool());
    EXPECT_TRUE(surface.value(kPixelBufferSurfaceOpenGLFBOCompatibilityKey).toBool());
    EXPECT_FALSE(surface.value(kPixelBufferSurfaceLayerCompatibilityKey).toBool());
    EXPECT_EQ(PixelBufferPool::defaultPoolAttributes(4, 2).size(), 3);

    const QVariantList formats = PixelBufferPool::pixelFormats();
    ASSERT_EQ(formats.size(), 4);
    EXPECT_EQ(formats[0].toMap().value(QStringLiteral("format")).toUInt(), plat::kPixelFormat32BGRA);
    EXPECT_EQ(formats[2].toMap().value(QStringLiteral("name")).toString(),
              QStringLiteral("UYVY 4:2:2 byte ordering   16"));
    EXPECT_EQ(formats[3].toMap().value(QStringLiteral("format")).toUInt(), 32u);
}

TEST(PixelBufferPool, CompatibilityFollowsTheExactSizeUntilReleased)
{
    auto pool = PixelBufferPool::initWithPoolAttributes(
        PixelBufferPool::surfaceAndOpenGLCompatibleAttributes(QSizeF(640, 480)));
    ASSERT_TRUE(pool);
    EXPECT_TRUE(pool->isPoolCompatibleWith(QSizeF(640, 480)));
    EXPECT_FALSE(pool->isPoolCompatibleWith(QSizeF(640, 481)));
    const plat::PixelBufferPtr buffer = pool->getBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(buffer->isSurfaceBacked());
    EXPECT_EQ(buffer->pixelFormatType(), plat::kPixelFormat32ARGB);
    pool->releaseBufferPool();
    EXPECT_FALSE(pool->isPoolCompatibleWith(QSizeF(640, 480)));
    EXPECT_EQ(pool->sizeOfBuffersInPool(), QSizeF(0, 0));
    EXPECT_TRUE(pool->pixelBufferAttributes().isEmpty());
    try {
        pool->getBuffer();
        ADD_FAILURE() << "no pool, no buffer";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("NoBuffer"));
    }
    EXPECT_EQ(buffer->width(), 640) << "a buffer outlives its pool";
}

TEST(PixelBufferPool, BuffersComeBackCleanAndAreHandedOutAgain)
{
    auto pool = PixelBufferPool::initWithWidthAndHeight(64, 32);
    ASSERT_TRUE(pool);
    const plat::PixelBuffer *first = nullptr;
    {
        plat::PixelBufferPtr buffer = pool->getBuffer();
        first = buffer.get();
        pool->lockBuffer(buffer);
        buffer->setAttachment(QStringLiteral("frame"), 1, plat::PixelBuffer::AttachmentMode::ShouldPropagate);
    }
    EXPECT_EQ(pool->bufferPool()->freeBufferCount(), 1u);
    plat::PixelBufferPtr again = pool->getBuffer();
    EXPECT_EQ(again.get(), first) << "the waiting buffer is reused";
    EXPECT_FALSE(again->isLocked());
    EXPECT_FALSE(again->attachment(QStringLiteral("frame")).isValid());
    EXPECT_EQ(pool->bufferPool()->allocatedBufferCount(), 1u);
}

// An FFmpeg frame made from a buffer (createFrameReference) reads the
// buffer's memory for as long as it lives, whoever still holds the buffer.
TEST(PixelBufferPool, ABufferAnFFmpegFrameStillReadsIsNeverHandedOutForNewPixels)
{
    struct Case
    {
        const char *name;
        bool frameOutlivesTheBuffer;
    };
    for (const Case &c : {Case {"frame let go first", false}, Case {"frame outlives the buffer", true}}) {
        SCOPED_TRACE(c.name);
        auto pool = PixelBufferPool::initWithWidthAndHeight(64, 32);
        ASSERT_TRUE(pool);
        const std::shared_ptr<RecyclingPixelBufferPool> buffers = pool->bufferPool();
        const auto fill = [](const plat::PixelBufferPtr &buffer, std::uint8_t value) {
            buffer->lockBaseAddress();
            std::memset(buffer->baseAddress(), value, buffer->dataSize());
            const std::uint8_t *address = buffer->baseAddress();
            buffer->unlockBaseAddress();
            return address;
        };
        AVFrame *frame = nullptr;
        const std::uint8_t *firstMemory = nullptr;
        {
            plat::PixelBufferPtr buffer = buffers->createPixelBuffer();
            ASSERT_TRUE(buffer);
            firstMemory = fill(buffer, 0xab);
            frame = buffer->createFrameReference();
            ASSERT_TRUE(frame);
            if (!c.frameOutlivesTheBuffer)
                av_frame_free(&frame);
        }
        EXPECT_EQ(buffers->freeBufferCount(), c.frameOutlivesTheBuffer ? 0u : 1u);
        plat::PixelBufferPtr next = buffers->createPixelBuffer();
        ASSERT_TRUE(next);
        const std::uint8_t *nextMemory = fill(next, 0x11);
        EXPECT_EQ(nextMemory == firstMemory, !c.frameOutlivesTheBuffer) << "reused only once no frame reads it";
        EXPECT_EQ(buffers->allocatedBufferCount(), 1u);
        if (frame) {
            int changed = 0;
            for (int y = 0; y < frame->height; ++y) {
                const std::uint8_t *row = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
                changed += int(std::count_if(row, row + 4 * frame->width, [](std::uint8_t v) { return v != 0xab; }));
            }
            EXPECT_EQ(changed, 0) << "the frame still shows the picture it was made from";
            av_frame_free(&frame);
        }
        next.reset();
        EXPECT_EQ(buffers->freeBufferCount(), 1u) << "a buffer no frame reads comes back";
    }
}

TEST(PixelBufferPool, TheAllocationThresholdRefusesOneBufferTooMany)
{
    auto pool = PixelBufferPool::initWithWidthAndHeight(16, 16);
    const std::shared_ptr<RecyclingPixelBufferPool> buffers = pool->bufferPool();
    std::int32_t status = 1;
    plat::PixelBufferPtr a = buffers->createPixelBufferWithAllocationThreshold(2, &status);
    plat::PixelBufferPtr b = buffers->createPixelBufferWithAllocationThreshold(2, &status);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(buffers->createPixelBufferWithAllocationThreshold(2, &status));
    EXPECT_EQ(status, -6689);
    a.reset();
    EXPECT_TRUE(buffers->createPixelBufferWithAllocationThreshold(2, &status)) << "a returned buffer is reused";
    EXPECT_EQ(status, 0);
}

TEST(PixelBufferPool, ABurstOfBuffersIsLetGoOnceIdleWhileRecentOnesAreReused)
{
    const QVariantMap poolAttributes {{kPixelBufferPoolMaximumBufferAgeKey, 0.05}};
    std::int32_t status = 1;
    const auto buffers = RecyclingPixelBufferPool::create(poolAttributes,
                                                          PixelBufferPool::defaultPoolAttributes(1920, 1080), &status);
    ASSERT_TRUE(buffers) << status;
    EXPECT_DOUBLE_EQ(buffers->maximumBufferAge().count(), 0.05);
    {
        std::vector<plat::PixelBufferPtr> burst;
        for (int i = 0; i < 8; ++i)
            burst.push_back(buffers->createPixelBuffer());
    }
    ASSERT_EQ(buffers->freeBufferCount(), 8u);
    const plat::PixelBuffer *recent = nullptr;
    {
        plat::PixelBufferPtr buffer = buffers->createPixelBuffer();
        recent = buffer.get();
    }
    plat::PixelBufferPtr reused = buffers->createPixelBuffer();
    EXPECT_EQ(reused.get(), recent) << "a buffer that just came back is handed out again";
    reused.reset();

    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    plat::PixelBufferPtr afterPause = buffers->createPixelBuffer();
    ASSERT_TRUE(afterPause);
    EXPECT_EQ(buffers->freeBufferCount(), 0u) << "every waiting buffer had been idle too long";
    EXPECT_EQ(buffers->allocatedBufferCount(), 1u);

    afterPause.reset();
    EXPECT_EQ(buffers->freeBufferCount(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    buffers->releaseIdleBuffers();
    EXPECT_EQ(buffers->allocatedBufferCount(), 0u);

    const auto defaultAge = RecyclingPixelBufferPool::create({}, PixelBufferPool::defaultPoolAttributes(4, 4));
    EXPECT_DOUBLE_EQ(defaultAge->maximumBufferAge().count(), 1.0);
}

TEST(PixelBufferPool, BadAttributesMakeNoPoolAndFailedBuffersExplainThemselves)
{
    EXPECT_FALSE(PixelBufferPool::initWithPoolAttributes({}));
    EXPECT_FALSE(PixelBufferPool::initWithPoolAttributes(PixelBufferPool::defaultPoolAttributes(0, 10)));
    EXPECT_FALSE(PixelBufferPool::initWithPoolAttributes(PixelBufferPool::defaultPoolAttributes(10, 10, 0x12345678)));
    std::int32_t status = 0;
    EXPECT_FALSE(
        RecyclingPixelBufferPool::create({}, PixelBufferPool::defaultPoolAttributes(10, 10, 0x12345678), &status));
    EXPECT_EQ(status, RecyclingPixelBufferPool::kInvalidPixelFormat);

    auto pool = PixelBufferPool::initWithWidthAndHeight(8, 8);
    pool->releaseBufferPool();
    plat::ErrorPtr error;
    EXPECT_FALSE(pool->createNewBuffer(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("PixelBufferPool"));
    EXPECT_EQ(error->code(), RecyclingPixelBufferPool::kInvalidArgument);
    EXPECT_TRUE(error->localizedDescription().endsWith(QStringLiteral("unable to create a new buffer from the pool")));
}
