#include "QLXSharedModern/Classes/BadFrameChecker.h"

#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include <gtest/gtest.h>

#include <QtCore/QPoint>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using plat::PixelBuffer;

// A frame whose pixels are all the given four bytes.
plat::PixelBufferPtr filledBuffer(int width, int height, std::uint32_t format, const std::uint8_t pixel[4])
{
    plat::PixelBufferPtr buffer = PixelBuffer::create(width, height, format);
    EXPECT_TRUE(buffer);
    buffer->lockBaseAddress();
    for (int y = 0; y < height; ++y) {
        std::uint8_t *row = buffer->baseAddress() + std::size_t(y) * buffer->bytesPerRow();
        for (int x = 0; x < width; ++x)
            std::memcpy(row + std::size_t(x) * 4, pixel, 4);
    }
    buffer->unlockBaseAddress();
    return buffer;
}

void setPixel(const plat::PixelBufferPtr &buffer, int x, int y, const std::uint8_t pixel[4])
{
    buffer->lockBaseAddress();
    std::memcpy(buffer->baseAddress() + std::size_t(y) * buffer->bytesPerRow() + std::size_t(x) * 4, pixel, 4);
    buffer->unlockBaseAddress();
}

std::shared_ptr<const plat::SampleBuffer> sampleOf(const plat::PixelBufferPtr &buffer)
{
    plat::SampleBuffer::Timing timing;
    timing.presentationTimeStamp = plat::MediaTime::make(0, 30);
    timing.duration = plat::MediaTime::make(1, 30);
    return plat::SampleBuffer::createForImageBuffer(buffer, timing);
}

TEST(BadFrameCheckerTest, BlackFramesAreBadWhateverTheAlpha)
{
    const BadFrameChecker checker;
    struct Case
    {
        std::uint32_t format;
        std::uint8_t pixel[4];
    };
    // ARGB: alpha first; BGRA: alpha last.
    const Case cases[] = {
        {plat::kPixelFormat32ARGB, {255, 0, 0, 0}},
        {plat::kPixelFormat32ARGB, {0, 0, 0, 0}},
        {plat::kPixelFormat32BGRA, {0, 0, 0, 255}},
        {plat::kPixelFormat32BGRA, {0, 0, 0, 17}},
    };
    for (const Case &c : cases) {
        const auto buffer = filledBuffer(64, 48, c.format, c.pixel);
        EXPECT_TRUE(checker.isFrameBad(sampleOf(buffer), 1)) << PixelBuffer::pixelFormatName(c.format).toStdString();
        EXPECT_FALSE(buffer->isLocked());
    }
}

TEST(BadFrameCheckerTest, OneColouredPixelAnywhereMakesTheFrameGood)
{
    const BadFrameChecker checker;
    const std::uint8_t black[4] = {0, 0, 0, 0};
    // In ARGB the first byte is alpha, so {255,0,0,0} is still black there but
    // {0,0,0,1} (blue 1) is not; in BGRA byte 0 is blue.
    const std::uint8_t argbBlue[4] = {0, 0, 0, 1};
    const std::uint8_t bgraBlue[4] = {1, 0, 0, 0};
    const int width = 37;
    const int height = 29;
    const QPoint places[] = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}, {18, 14}};
    for (const QPoint place : places) {
        auto argb = filledBuffer(width, height, plat::kPixelFormat32ARGB, black);
        setPixel(argb, place.x(), place.y(), argbBlue);
        EXPECT_FALSE(checker.isFrameBad(sampleOf(argb), 2)) << place.x() << "," << place.y();
        auto bgra = filledBuffer(width, height, plat::kPixelFormat32BGRA, black);
        setPixel(bgra, place.x(), place.y(), bgraBlue);
        EXPECT_FALSE(checker.isFrameBad(sampleOf(bgra), 3)) << place.x() << "," << place.y();
    }
    // Alpha alone is not colour: an ARGB pixel {255,0,0,0} keeps the frame bad.
    auto alphaOnly = filledBuffer(width, height, plat::kPixelFormat32ARGB, black);
    const std::uint8_t opaqueBlack[4] = {255, 0, 0, 0};
    setPixel(alphaOnly, width - 1, height - 1, opaqueBlack);
    EXPECT_TRUE(checker.isFrameBad(sampleOf(alphaOnly), 4));
}

TEST(BadFrameCheckerTest, MissingOrUnreadableFramesAreBad)
{
    const BadFrameChecker checker;
    EXPECT_TRUE(checker.isFrameBad(nullptr, 0));
    EXPECT_TRUE(checker.isPixelBufferBad(nullptr, 0));
    // A planar frame does not hold 32-bit pixels: nothing can be judged, and
    // nothing is read past its rows.
    plat::PixelBufferPtr planar = PixelBuffer::create(64, 48, plat::kPixelFormat420YpCbCr8Planar);
    ASSERT_TRUE(planar);
    EXPECT_TRUE(checker.isPixelBufferBad(planar, 0));
    EXPECT_FALSE(planar->isLocked());
}

TEST(BadFrameCheckerTest, ConcurrentChecksDoNotShareTheirFlag)
{
    const BadFrameChecker checker;
    const std::uint8_t black[4] = {0, 0, 0, 0};
    const std::uint8_t white[4] = {255, 255, 255, 255};
    const auto blackFrame = sampleOf(filledBuffer(256, 256, plat::kPixelFormat32BGRA, black));
    const auto whiteFrame = sampleOf(filledBuffer(256, 256, plat::kPixelFormat32BGRA, white));
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const bool black = (t + i) % 2 == 0;
                if (checker.isFrameBad(black ? blackFrame : whiteFrame, std::uint64_t(i)) != black)
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
