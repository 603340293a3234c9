// Asynchronous read-back of frames through a ring of pixel-pack buffers:
// byte for byte what glReadPixels reads, frames in the order of the reads,
// each as it was when its read started, pack buffers lent to frames and used
// again once given back (also from other threads and after the reader is
// gone), and 4:2:0 frames converted on the GPU beside a CPU conversion.
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLFrameReadback.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/Media/PixelBuffer.h"

#include "tests/support/PixelBufferBytes.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A picture that differs in every byte and from one seed to the next.
QByteArray readbackPattern(int width, int height, int seed)
{
    QByteArray bytes(width * height * 4, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + (i / (width * 4)) * 13 + seed * 31) & 0xFF);
    return bytes;
}

// Rows of a frame in the order of a one-behind copy (as read, or flipped),
// rowsWanted of them: those past the frame repeat its last one.
QByteArray oneBehindRows(const QByteArray &frame, int width, int height, plat::GLFrameReadback::Rows rows,
                         int rowsWanted)
{
    QByteArray bytes;
    for (int y = 0; y < rowsWanted; ++y) {
        const int clamped = std::min(y, height - 1);
        const int row = rows == plat::GLFrameReadback::Rows::Flipped ? height - 1 - clamped : clamped;
        bytes.append(frame.mid(row * width * 4, width * 4));
    }
    return bytes;
}

// A 4:2:0 picture's planes without row padding.
struct Readback420Planes
{
    std::vector<int> luma, cb, cr;
};

// The CPU's conversion of BGRA bytes (rows as read) to video-range 4:2:0:
// each chroma sample the mean of its 2 x 2 block, the last row and column
// standing in for missing ones.
Readback420Planes readback420OnCpu(const QByteArray &bgra, int width, int height, bool rec709)
{
    const double kr = rec709 ? 0.2126 : 0.299, kb = rec709 ? 0.0722 : 0.114, kg = 1.0 - kr - kb;
    const auto rgbAt = [&](int x, int y, double rgb[3]) {
        x = std::min(x, width - 1);
        y = std::min(y, height - 1);
        const auto *p = reinterpret_cast<const unsigned char *>(bgra.constData()) + (y * width + x) * 4;
        rgb[0] = p[2] / 255.0;
        rgb[1] = p[1] / 255.0;
        rgb[2] = p[0] / 255.0;
    };
    Readback420Planes planes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double rgb[3];
            rgbAt(x, y, rgb);
            planes.luma.push_back(int(std::lround(16 + 219 * (kr * rgb[0] + kg * rgb[1] + kb * rgb[2]))));
        }
    }
    for (int by = 0; by < (height + 1) / 2; ++by) {
        for (int bx = 0; bx < (width + 1) / 2; ++bx) {
            double mean[3] = {0, 0, 0};
            for (int i = 0; i < 4; ++i) {
                double rgb[3];
                rgbAt(bx * 2 + i % 2, by * 2 + i / 2, rgb);
                for (int c = 0; c < 3; ++c)
                    mean[c] += rgb[c] / 4;
            }
            const double yl = kr * mean[0] + kg * mean[1] + kb * mean[2];
            planes.cb.push_back(int(std::lround(128 + 112 * (mean[2] - yl) / (1 - kb))));
            planes.cr.push_back(int(std::lround(128 + 112 * (mean[0] - yl) / (1 - kr))));
        }
    }
    return planes;
}

// A 'y420' or '420v' buffer's samples.
Readback420Planes readback420Of(plat::PixelBuffer &buffer)
{
    Readback420Planes planes;
    buffer.lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    const auto row = [&](int plane, int y) {
        return buffer.baseAddressOfPlane(plane) + buffer.bytesPerRowOfPlane(plane) * std::size_t(y);
    };
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x)
            planes.luma.push_back(row(0, y)[x]);
    const bool interleaved = buffer.planeCount() == 2;
    for (int y = 0; y < buffer.heightOfPlane(1); ++y) {
        for (int x = 0; x < (buffer.width() + 1) / 2; ++x) {
            planes.cb.push_back(interleaved ? row(1, y)[2 * x] : row(1, y)[x]);
            planes.cr.push_back(interleaved ? row(1, y)[2 * x + 1] : row(2, y)[x]);
        }
    }
    buffer.unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return planes;
}

// The largest difference between two planes of the same size (-1: sizes differ).
int readback420Difference(const std::vector<int> &a, const std::vector<int> &b)
{
    if (a.size() != b.size())
        return -1;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

struct GLFrameReadbackTest : ::testing::Test
{
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        context = plat::GLContext::create(nullptr);
        ASSERT_TRUE(context);
        lock = std::make_unique<plat::GLContextLock>(context);
        ASSERT_TRUE(*lock);
        gl().GenTextures(1, &texture);
        gl().GenFramebuffersEXT(1, &framebuffer);
    }
    void TearDown() override
    {
        if (lock && *lock) {
            gl().DeleteFramebuffersEXT(1, &framebuffer);
            gl().DeleteTextures(1, &texture);
        }
        lock.reset();
    }
    const plat::GLFunctions &gl() const { return lock->gl(); }

    // Makes the texture (and the frame buffer drawing into it) hold pixels.
    void draw(const QByteArray &pixels, int width, int height)
    {
        plat::ErrorPtr error;
        ASSERT_TRUE(plat::GLTextureTransfer::upload(gl(), texture, width, height, plat::kPixelFormat32BGRA,
                                                    pixels.constData(), std::size_t(width) * 4,
                                                    plat::GLTextureTransfer::Path::ClientMemory, &error))
            << error->description().toStdString();
        GLint previous = 0;
        gl().GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
        gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        gl().FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, texture,
                                     0);
        ASSERT_EQ(gl().CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
        gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previous));
    }

    // What a plain synchronous glReadPixels reads from the frame buffer.
    QByteArray readSynchronously(int width, int height)
    {
        QByteArray bytes(width * height * 4, '\0');
        gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        gl().PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl().ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bytes.data());
        gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return bytes;
    }

    plat::GLContextPtr context;
    std::unique_ptr<plat::GLContextLock> lock;
    GLuint texture = 0;
    GLuint framebuffer = 0;
};

} // namespace

TEST_F(GLFrameReadbackTest, FramesAreByteForByteWhatGlReadPixelsReads)
{
    // Odd widths give pixel buffers with padded rows.
    const int sizes[][2] = {{37, 11}, {64, 32}, {1, 1}, {333, 97}};
    for (const auto &size : sizes) {
        const int width = size[0];
        const int height = size[1];
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const QByteArray pixels = readbackPattern(width, height, width);
        draw(pixels, width, height);
        const QByteArray reference = readSynchronously(width, height);
        ASSERT_EQ(reference, pixels);

        plat::ErrorPtr error;
        auto readback = plat::GLFrameReadback::create(context, width, height, 3, &error);
        ASSERT_TRUE(readback) << error->description().toStdString();
        ASSERT_TRUE(readback->readFramebuffer(framebuffer, 1, &error)) << error->description().toStdString();
        ASSERT_TRUE(readback->readTexture(texture, 2, &error)) << error->description().toStdString();
        ASSERT_TRUE(readback->finish(&error)) << error->description().toStdString();
        for (const std::int64_t tag : {1, 2}) {
            plat::GLFrameReadback::Frame frame;
            ASSERT_TRUE(readback->nextReadyFrame(frame, &error));
            EXPECT_EQ(frame.tag, tag);
            ASSERT_TRUE(frame.buffer);
            EXPECT_EQ(frame.buffer->pixelFormatType(), plat::kPixelFormat32BGRA);
            EXPECT_EQ(vktest::pixelBufferBytes(*frame.buffer), reference);
        }
        plat::GLFrameReadback::Frame none;
        EXPECT_FALSE(readback->nextReadyFrame(none, &error));
        EXPECT_FALSE(error);
    }
}

// One-behind reads into the caller's buffers, one frame buffer read and one
// texture read after another: each frame is copied in the row order of its
// own read (as read, or flipped), and a buffer one row taller gets the last
// row of that order repeated.
TEST_F(GLFrameReadbackTest, OneBehindFramesAreCopiedInTheRowOrderOfTheirOwnRead)
{
    constexpr int kWidth = 16, kHeight = 9;
    plat::ErrorPtr error;
    auto readback = plat::GLFrameReadback::create(context, kWidth, kHeight, 2, &error);
    ASSERT_TRUE(readback) << error->description().toStdString();
    using Rows = plat::GLFrameReadback::Rows;
    // The rows a copy should hold: the frame's rows in the given order, the
    // last of them again below.
    const auto expected = [&](const QByteArray &frame, Rows rows) {
        return oneBehindRows(frame, kWidth, kHeight, rows, kHeight + 1);
    };
    struct Step
    {
        bool fromTexture;
        Rows rows;
    };
    const std::vector<Step> steps = {{false, Rows::AsRead}, {true, Rows::Flipped}, {false, Rows::Flipped},
                                     {true, Rows::AsRead},  {false, Rows::AsRead}, {true, Rows::Flipped}};
    QByteArray previous;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const QByteArray frame = readbackPattern(kWidth, kHeight, int(i) + 1);
        draw(frame, kWidth, kHeight);
        ASSERT_EQ(readSynchronously(kWidth, kHeight), frame);
        auto target = plat::PixelBuffer::create(kWidth, kHeight + 1, plat::kPixelFormat32BGRA);
        ASSERT_TRUE(target);
        bool copied = false;
        std::int64_t tag = -1;
        const bool read = steps[i].fromTexture
                              ? readback->readTextureOneFrameBehind(GL_TEXTURE_RECTANGLE_ARB, texture, std::int64_t(i),
                                                                    steps[i].rows, target, &copied, &tag, &error)
                              : readback->readFramebufferOneFrameBehind(framebuffer, std::int64_t(i), steps[i].rows,
                                                                        target, &copied, &tag, &error);
        ASSERT_TRUE(read) << error->description().toStdString();
        EXPECT_EQ(copied, i > 0);
        if (i > 0) {
            EXPECT_EQ(tag, std::int64_t(i) - 1);
            EXPECT_EQ(vktest::pixelBufferBytes(*target), expected(previous, steps[i - 1].rows));
        }
        previous = frame;
    }
    // A texture without storage cannot be read: an error, nothing copied.
    GLuint empty = 0;
    gl().GenTextures(1, &empty);
    gl().BindTexture(GL_TEXTURE_RECTANGLE_ARB, empty);
    gl().BindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    auto target = plat::PixelBuffer::create(kWidth, kHeight, plat::kPixelFormat32BGRA);
    bool copied = true;
    error.reset();
    EXPECT_FALSE(readback->readTextureOneFrameBehind(GL_TEXTURE_RECTANGLE_ARB, empty, 99, Rows::AsRead, target, &copied,
                                                     nullptr, &error));
    EXPECT_FALSE(copied);
    EXPECT_TRUE(error);
    gl().DeleteTextures(1, &empty);
}

// One-behind reads that may lend: a frame that fills its target in the
// wanted order is handed out in the read's own memory (flipped ones too, the
// driver packing rows top first), a taller target still gets a copy with the
// last row repeated, and beyond kMaxLentFrames held frames the reads copy
// instead of failing. Every picture held keeps the pixels it was handed with
// while later frames are read; once let go, its pack buffer serves again.
TEST_F(GLFrameReadbackTest, OneBehindFramesAreLentWhereNothingNeedsCopyingAndKeptWhileHeld)
{
    constexpr int kWidth = 16, kHeight = 9;
    using Rows = plat::GLFrameReadback::Rows;
    plat::ErrorPtr error;
    auto readback = plat::GLFrameReadback::create(context, kWidth, kHeight, 2, &error);
    ASSERT_TRUE(readback) << error->description().toStdString();
    // Mesa packs rows top first (GL_MESA_pack_invert): flipped frames lend too.
    ASSERT_TRUE(readback->packsRowsTopFirst());
    struct Step
    {
        bool fromTexture;
        Rows rows;
        bool tallerTarget; // this step's target, which receives the frame before it
    };
    std::vector<Step> steps = {{false, Rows::AsRead, false},  {true, Rows::Flipped, false},
                               {false, Rows::Flipped, false}, {true, Rows::AsRead, true},
                               {false, Rows::AsRead, false},  {true, Rows::Flipped, true}};
    // Then more frames than may be lent, every picture held.
    for (int i = 0; i < plat::GLFrameReadback::kMaxLentFrames + 4; ++i)
        steps.push_back({i % 2 == 0, i % 3 == 0 ? Rows::Flipped : Rows::AsRead, false});
    struct Held
    {
        plat::PixelBufferPtr picture;
        QByteArray pixels;
    };
    std::vector<Held> held;
    int lent = 0, copiedIntoTarget = 0;
    QByteArray previous;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const QByteArray frame = readbackPattern(kWidth, kHeight, int(i) + 1);
        draw(frame, kWidth, kHeight);
        const int targetRows = steps[i].tallerTarget ? kHeight + 1 : kHeight;
        auto target = plat::PixelBuffer::create(kWidth, targetRows, plat::kPixelFormat32BGRA);
        ASSERT_TRUE(target);
        plat::PixelBufferPtr picture;
        std::int64_t tag = -1;
        const bool read = steps[i].fromTexture
                              ? readback->readTextureOneFrameBehind(GL_TEXTURE_RECTANGLE_ARB, texture, std::int64_t(i),
                                                                    steps[i].rows, target, &picture, &tag, &error)
                              : readback->readFramebufferOneFrameBehind(framebuffer, std::int64_t(i), steps[i].rows,
                                                                        target, &picture, &tag, &error);
        ASSERT_TRUE(read) << error->description().toStdString();
        if (i == 0) {
            EXPECT_FALSE(picture) << "nothing earlier to hand out";
        } else {
            ASSERT_TRUE(picture);
            EXPECT_EQ(tag, std::int64_t(i) - 1);
            const QByteArray pixels = oneBehindRows(previous, kWidth, kHeight, steps[i - 1].rows, targetRows);
            EXPECT_EQ(vktest::pixelBufferBytes(*picture), pixels);
            // Lent while it fills its target and the limit is not reached.
            const bool mayLend = !steps[i].tallerTarget && lent < plat::GLFrameReadback::kMaxLentFrames;
            EXPECT_EQ(picture != target, mayLend);
            if (picture == target)
                ++copiedIntoTarget;
            else
                ++lent;
            EXPECT_LE(readback->lentFrameCount(), plat::GLFrameReadback::kMaxLentFrames);
            held.push_back({picture, pixels});
        }
        previous = frame;
    }
    EXPECT_EQ(lent, plat::GLFrameReadback::kMaxLentFrames) << "lent until the limit";
    EXPECT_EQ(copiedIntoTarget, int(steps.size()) - 1 - lent);
    EXPECT_EQ(readback->lentFrameCount(), plat::GLFrameReadback::kMaxLentFrames);
    // Every held picture is as it was handed out, however many reads later.
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(vktest::pixelBufferBytes(*held[i].picture), held[i].pixels) << "picture " << i;
    const int buffersMade = readback->packBufferCount();
    EXPECT_LE(buffersMade, readback->ringSize() + plat::GLFrameReadback::kMaxLentFrames);
    held.clear();
    EXPECT_EQ(readback->lentFrameCount(), 0);
    // Given back, the buffers serve again: frames are lent and no buffer is made.
    for (int i = 0; i < 6; ++i) {
        auto target = plat::PixelBuffer::create(kWidth, kHeight, plat::kPixelFormat32BGRA);
        plat::PixelBufferPtr picture;
        ASSERT_TRUE(readback->readFramebufferOneFrameBehind(framebuffer, 1000 + i, Rows::AsRead, target, &picture,
                                                            nullptr, &error));
        EXPECT_TRUE(picture && picture != target);
    }
    EXPECT_EQ(readback->packBufferCount(), buffersMade);
}

// Buffers made ahead serve the frames lent next: none is made in their
// frames. They are made once, and never beyond what may be lent.
TEST_F(GLFrameReadbackTest, BuffersMadeAheadServeTheNextLentFramesAndAreMadeOnce)
{
    constexpr int kWidth = 16, kHeight = 9;
    using Rows = plat::GLFrameReadback::Rows;
    plat::ErrorPtr error;
    auto readback = plat::GLFrameReadback::create(context, kWidth, kHeight, 2, &error);
    ASSERT_TRUE(readback) << error->description().toStdString();
    const int ring = readback->packBufferCount();
    ASSERT_TRUE(readback->makeBuffersAhead(4, &error)) << error->description().toStdString();
    EXPECT_EQ(readback->packBufferCount(), ring + 4);
    ASSERT_TRUE(readback->makeBuffersAhead(4, &error));
    EXPECT_EQ(readback->packBufferCount(), ring + 4) << "made once";
    // Four frames lent and held, as a starting writer holds them.
    std::vector<plat::PixelBufferPtr> held;
    for (int i = 0; i < 5; ++i) {
        draw(readbackPattern(kWidth, kHeight, i + 1), kWidth, kHeight);
        auto target = plat::PixelBuffer::create(kWidth, kHeight, plat::kPixelFormat32BGRA);
        plat::PixelBufferPtr picture;
        ASSERT_TRUE(
            readback->readFramebufferOneFrameBehind(framebuffer, i, Rows::AsRead, target, &picture, nullptr, &error));
        if (i > 0) {
            ASSERT_TRUE(picture && picture != target) << "lent";
            held.push_back(picture);
        }
    }
    EXPECT_EQ(readback->lentFrameCount(), 4);
    EXPECT_EQ(readback->packBufferCount(), ring + 4) << "no buffer made while lending";
    ASSERT_TRUE(readback->makeBuffersAhead(plat::GLFrameReadback::kMaxLentFrames + 10, &error));
    EXPECT_EQ(readback->packBufferCount(), readback->ringSize() + plat::GLFrameReadback::kMaxLentFrames);
}

TEST_F(GLFrameReadbackTest, FramesChangedWhileTheirReadIsInFlightComeBackAsTheyWere)
{
    const int width = 160;
    const int height = 90;
    for (const int ringSize : {2, 3}) {
        SCOPED_TRACE(ringSize);
        plat::ErrorPtr error;
        auto readback = plat::GLFrameReadback::create(context, width, height, ringSize, &error);
        ASSERT_TRUE(readback) << error->description().toStdString();
        // More frames than the ring holds, none taken before the end: the
        // oldest reads are finished as the ring fills, none is lost.
        constexpr int kFrames = 7;
        for (int i = 0; i < kFrames; ++i) {
            draw(readbackPattern(width, height, i), width, height);
            ASSERT_TRUE(readback->readFramebuffer(framebuffer, 100 + i, &error)) << error->description().toStdString();
        }
        EXPECT_EQ(readback->pendingFrameCount(), kFrames);
        // Drawn over before anything was collected.
        draw(readbackPattern(width, height, 99), width, height);
        ASSERT_TRUE(readback->finish(&error));
        for (int i = 0; i < kFrames; ++i) {
            plat::GLFrameReadback::Frame frame;
            ASSERT_TRUE(readback->nextReadyFrame(frame, &error)) << i;
            EXPECT_EQ(frame.tag, 100 + i);
            EXPECT_EQ(vktest::pixelBufferBytes(*frame.buffer), readbackPattern(width, height, i)) << "frame " << i;
        }
        EXPECT_EQ(readback->pendingFrameCount(), 0);
    }
}

TEST_F(GLFrameReadbackTest, ReadyFramesArePolledWithoutWaitingAndBuffersAreUsedAgain)
{
    const int width = 64;
    const int height = 48;
    plat::ErrorPtr error;
    auto readback = plat::GLFrameReadback::create(context, width, height, 3, &error);
    ASSERT_TRUE(readback);
    // The frames lend the pack buffers' memory: the same few addresses.
    std::set<const std::uint8_t *> seen;
    const auto take = [&](plat::GLFrameReadback::Frame &frame) {
        frame.buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        seen.insert(frame.buffer->baseAddress());
        frame.buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        frame.buffer.reset(); // let go: the reader may use it again
    };
    int taken = 0;
    for (int i = 0; i < 40; ++i) {
        draw(readbackPattern(width, height, i), width, height);
        ASSERT_TRUE(readback->readFramebuffer(framebuffer, i, &error));
        plat::GLFrameReadback::Frame frame;
        while (readback->nextReadyFrame(frame, &error)) {
            EXPECT_EQ(frame.tag, taken);
            EXPECT_EQ(vktest::pixelBufferBytes(*frame.buffer), readbackPattern(width, height, int(frame.tag)));
            take(frame);
            ++taken;
        }
        EXPECT_FALSE(error);
    }
    ASSERT_TRUE(readback->finish(&error));
    plat::GLFrameReadback::Frame frame;
    while (readback->nextReadyFrame(frame, &error)) {
        EXPECT_EQ(frame.tag, taken++);
        take(frame);
    }
    EXPECT_EQ(taken, 40);
    // Forty frames through the ring's own three buffers.
    EXPECT_EQ(readback->packBufferCount(), 3);
    EXPECT_LE(seen.size(), 3u);
}

TEST_F(GLFrameReadbackTest, AHeldFrameKeepsItsPixelsWhileLaterFramesAreRead)
{
    const int width = 96;
    const int height = 40;
    plat::ErrorPtr error;
    auto readback = plat::GLFrameReadback::create(context, width, height, 2, &error);
    ASSERT_TRUE(readback);
    draw(readbackPattern(width, height, 0), width, height);
    ASSERT_TRUE(readback->readFramebuffer(framebuffer, 0, &error));
    ASSERT_TRUE(readback->finish(&error));
    plat::GLFrameReadback::Frame held;
    ASSERT_TRUE(readback->nextReadyFrame(held, &error));
    for (int i = 1; i <= 12; ++i) {
        draw(readbackPattern(width, height, i), width, height);
        ASSERT_TRUE(readback->readFramebuffer(framebuffer, i, &error)) << error->description().toStdString();
        plat::GLFrameReadback::Frame frame;
        while (readback->nextReadyFrame(frame, &error))
            EXPECT_EQ(vktest::pixelBufferBytes(*frame.buffer), readbackPattern(width, height, int(frame.tag)));
    }
    ASSERT_TRUE(readback->finish(&error));
    EXPECT_EQ(vktest::pixelBufferBytes(*held.buffer), readbackPattern(width, height, 0));
    // The held frame's buffer stayed out of the ring; at most one more was made.
    EXPECT_LE(readback->packBufferCount(), 3);
    held.buffer.reset();
    plat::GLFrameReadback::Frame frame;
    while (readback->nextReadyFrame(frame, &error)) {}
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(readback->readFramebuffer(framebuffer, 100 + i, &error));
        while (readback->nextReadyFrame(frame, &error))
            frame.buffer.reset();
    }
    // Given back, the held frame's buffer serves the ring again.
    EXPECT_LE(readback->packBufferCount(), 3);
}

TEST_F(GLFrameReadbackTest, ReadsFailOnlyWhileEveryBufferIsHeld)
{
    const int width = 8;
    const int height = 4;
    plat::ErrorPtr error;
    auto readback = plat::GLFrameReadback::create(context, width, height, 2, &error);
    ASSERT_TRUE(readback);
    draw(readbackPattern(width, height, 3), width, height);
    std::vector<plat::PixelBufferPtr> held;
    const int limit = readback->ringSize() + plat::GLFrameReadback::kMaxLentFrames;
    for (int i = 0; i < limit; ++i) {
        ASSERT_TRUE(readback->readFramebuffer(framebuffer, i, &error)) << i;
        ASSERT_TRUE(readback->finish(&error));
        plat::GLFrameReadback::Frame frame;
        ASSERT_TRUE(readback->nextReadyFrame(frame, &error));
        held.push_back(frame.buffer);
    }
    EXPECT_FALSE(readback->readFramebuffer(framebuffer, limit, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::GLFrameReadback::kNoBuffer);
    error.reset();
    held.erase(held.begin() + 5);
    EXPECT_TRUE(readback->readFramebuffer(framebuffer, limit, &error));
    EXPECT_EQ(readback->packBufferCount(), limit);
    for (const plat::PixelBufferPtr &buffer : held)
        EXPECT_EQ(vktest::pixelBufferBytes(*buffer), readbackPattern(width, height, 3));
}

// Frames handed to a consumer thread through a queue, held there for a while
// and let go on that thread: each one reads as it was drawn for as long as it
// is held, however the reads and the letting go interleave.
TEST_F(GLFrameReadbackTest, FramesLetGoOnAnotherThreadAreUsedAgainAndNeverOverwrittenWhileHeld)
{
    const int width = 128;
    const int height = 72;
    constexpr int kFrames = 120;
    plat::ErrorPtr error;
    auto readback = plat::GLFrameReadback::create(context, width, height, 3, &error);
    ASSERT_TRUE(readback);
    std::vector<QByteArray> patterns;
    for (int i = 0; i < 8; ++i)
        patterns.push_back(readbackPattern(width, height, i));

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<plat::GLFrameReadback::Frame> queue;
    bool done = false;
    std::atomic<int> consumed {0};
    std::atomic<int> mismatches {0};
    std::thread consumer([&] {
        std::deque<plat::GLFrameReadback::Frame> holding;
        for (;;) {
            plat::GLFrameReadback::Frame frame;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return done || !queue.empty(); });
                if (queue.empty())
                    break;
                frame = std::move(queue.front());
                queue.pop_front();
            }
            wake.notify_all();
            holding.push_back(std::move(frame));
            // Up to five frames held at once, each checked on arrival and
            // again as it is let go.
            for (const auto &held : holding) {
                if (vktest::pixelBufferBytes(*held.buffer) != patterns[std::size_t(held.tag % 8)])
                    ++mismatches;
            }
            while (holding.size() > std::size_t(1 + consumed % 5)) {
                if (vktest::pixelBufferBytes(*holding.front().buffer) != patterns[std::size_t(holding.front().tag % 8)])
                    ++mismatches;
                holding.pop_front();
                ++consumed;
            }
        }
        consumed += int(holding.size());
    });
    const auto hand = [&](plat::GLFrameReadback::Frame &frame) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(frame));
        }
        wake.notify_all();
    };
    // The producer stops at its first failure; the consumer is always ended.
    const auto produce = [&]() -> bool {
        plat::GLFrameReadback::Frame frame;
        for (int i = 0; i < kFrames; ++i) {
            {
                // At most four frames waiting for the consumer.
                std::unique_lock lock(mutex);
                if (!wake.wait_for(lock, std::chrono::seconds(60), [&] { return queue.size() < 4; }))
                    return false;
            }
            draw(patterns[std::size_t(i % 8)], width, height);
            if (!readback->readFramebuffer(framebuffer, i, &error))
                return false;
            while (readback->nextReadyFrame(frame, &error))
                hand(frame);
        }
        if (!readback->finish(&error))
            return false;
        while (readback->nextReadyFrame(frame, &error))
            hand(frame);
        return !error;
    };
    const bool produced = produce();
    EXPECT_TRUE(produced) << (error ? error->description().toStdString() : std::string());
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    EXPECT_TRUE(vktest::waitUntil([&] { return !produced || consumed.load() == kFrames; }, 60000));
    consumer.join();
    EXPECT_EQ(consumed.load(), kFrames);
    EXPECT_EQ(mismatches.load(), 0);
    // In flight, waiting, held and ready at once, never more.
    EXPECT_LE(readback->packBufferCount(), 3 + 4 + 5 + 1);
}

// A reader destroyed while another thread holds its frames: they keep their
// pixels, and the last one let go (on that thread) frees its pack buffer
// under the context's lock, which the rendering thread gives up meanwhile.
TEST_F(GLFrameReadbackTest, FramesOutliveTheirReader)
{
    // Large enough that the driver's memory for it is returned to the system.
    const int width = 640;
    const int height = 480;
    plat::ErrorPtr error;
    auto readback = plat::GLFrameReadback::create(context, width, height, 2, &error);
    ASSERT_TRUE(readback);
    std::vector<plat::GLFrameReadback::Frame> frames(3);
    for (int i = 0; i < 3; ++i) {
        draw(readbackPattern(width, height, i), width, height);
        ASSERT_TRUE(readback->readFramebuffer(framebuffer, i, &error));
    }
    ASSERT_TRUE(readback->finish(&error));
    for (auto &frame : frames)
        ASSERT_TRUE(readback->nextReadyFrame(frame, &error));
    readback.reset();
    lock->unlock();
    std::atomic<bool> finished {false};
    std::atomic<int> mismatches {0};
    std::thread holder([&] {
        for (int i = 0; i < 3; ++i) {
            if (vktest::pixelBufferBytes(*frames[std::size_t(i)].buffer) != readbackPattern(width, height, i))
                ++mismatches;
            frames[std::size_t(i)].buffer.reset();
        }
        finished = true;
    });
    EXPECT_TRUE(vktest::waitUntil([&] { return finished.load(); }, 30000));
    holder.join();
    EXPECT_EQ(mismatches.load(), 0);
    lock = std::make_unique<plat::GLContextLock>(context);
    ASSERT_TRUE(*lock);
}

TEST_F(GLFrameReadbackTest, ProvidersBuffersAreFilledAndWrongOnesRefused)
{
    const int width = 20;
    const int height = 10;
    plat::ErrorPtr error;
    auto readback = plat::GLFrameReadback::create(context, width, height, 2, &error);
    ASSERT_TRUE(readback);
    int provided = 0;
    int providedWidth = width;
    readback->setBufferProvider([&](int, int h, std::uint32_t pixelFormat, plat::ErrorPtr *e) {
        ++provided;
        return plat::PixelBuffer::create(providedWidth, h, pixelFormat, {}, e);
    });
    draw(readbackPattern(width, height, 5), width, height);
    ASSERT_TRUE(readback->readFramebuffer(framebuffer, 1, &error));
    ASSERT_TRUE(readback->finish(&error));
    plat::GLFrameReadback::Frame frame;
    ASSERT_TRUE(readback->nextReadyFrame(frame, &error));
    EXPECT_EQ(provided, 1);
    EXPECT_EQ(vktest::pixelBufferBytes(*frame.buffer), readbackPattern(width, height, 5));

    providedWidth = width + 1;
    ASSERT_TRUE(readback->readFramebuffer(framebuffer, 2, &error));
    EXPECT_FALSE(readback->finish(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::GLFrameReadback::kNoBuffer);
    EXPECT_EQ(readback->pendingFrameCount(), 0);
}

TEST_F(GLFrameReadbackTest, FourTwoZeroFramesAreWhatTheCpuConvertsFromTheSameFrame)
{
    struct Case
    {
        int width, height;
        std::uint32_t pixelFormat;
        bool rec709;
        bool fromTexture;
        bool provided;
    };
    const std::uint32_t planar = plat::kPixelFormat420YpCbCr8Planar;
    const std::uint32_t interleaved = plat::kPixelFormat420YpCbCr8BiPlanarVideoRange;
    const Case cases[] = {
        {64, 32, planar, false, false, false},      {64, 32, interleaved, false, true, false},
        {37, 11, planar, true, true, false},        {37, 11, interleaved, true, false, false},
        {333, 97, interleaved, false, false, true}, {333, 97, planar, true, true, true},
        {1, 1, planar, false, false, false},        {2, 3, interleaved, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " "
                                        << plat::PixelBuffer::pixelFormatName(c.pixelFormat).toStdString()
                                        << (c.rec709 ? " 709" : " 601")
                                        << (c.fromTexture ? " texture" : " frame buffer")
                                        << (c.provided ? " provided" : ""));
        draw(readbackPattern(c.width, c.height, c.width + c.height), c.width, c.height);
        const QByteArray bgra = readSynchronously(c.width, c.height);
        const Readback420Planes expected = readback420OnCpu(bgra, c.width, c.height, c.rec709);

        plat::GLFrameReadback::Options options;
        options.pixelFormat = c.pixelFormat;
        options.matrix = c.rec709 ? plat::GLYCbCrConverter::Matrix::Rec709 : plat::GLYCbCrConverter::Matrix::Rec601;
        plat::ErrorPtr error;
        auto readback = plat::GLFrameReadback::create(context, c.width, c.height, options, &error);
        ASSERT_TRUE(readback) << error->description().toStdString();
        if (c.provided)
            readback->setBufferProvider([](int w, int h, std::uint32_t format, plat::ErrorPtr *e) {
                return plat::PixelBuffer::create(w, h, format, {}, e);
            });
        GLint textureBefore = 0;
        gl().GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &textureBefore);
        ASSERT_TRUE(c.fromTexture ? readback->readTexture(texture, 7, &error)
                                  : readback->readFramebuffer(framebuffer, 7, &error))
            << error->description().toStdString();
        ASSERT_TRUE(readback->finish(&error)) << error->description().toStdString();
        plat::GLFrameReadback::Frame frame;
        ASSERT_TRUE(readback->nextReadyFrame(frame, &error));
        ASSERT_EQ(frame.buffer->pixelFormatType(), c.pixelFormat);
        const Readback420Planes read = readback420Of(*frame.buffer);
        EXPECT_EQ(readback420Difference(read.luma, expected.luma), 0);
        const int cb = readback420Difference(read.cb, expected.cb);
        const int cr = readback420Difference(read.cr, expected.cr);
        EXPECT_TRUE(cb >= 0 && cb <= 1) << cb;
        EXPECT_TRUE(cr >= 0 && cr <= 1) << cr;
        EXPECT_EQ(frame.buffer->attachment(plat::kPixelBufferYCbCrMatrixKey).toString(),
                  c.rec709 ? plat::kColorTagITU_R_709_2 : QString());
        // The conversion leaves the bindings as they were.
        GLint value = -1;
        gl().GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &value);
        EXPECT_EQ(value, 0);
        gl().GetIntegerv(GL_CURRENT_PROGRAM, &value);
        EXPECT_EQ(value, 0);
        gl().GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &value);
        EXPECT_EQ(value, textureBefore);
    }
}

// Video-range codes of whole colours as the standards give them.
TEST_F(GLFrameReadbackTest, FourTwoZeroFramesGiveTheStandardCodesOfPlainColours)
{
    struct Case
    {
        unsigned char r, g, b;
        bool rec709;
        int y, cb, cr;
    };
    const Case cases[] = {
        {255, 255, 255, false, 235, 128, 128}, {0, 0, 0, false, 16, 128, 128},  {255, 0, 0, false, 81, 90, 240},
        {0, 0, 255, false, 41, 240, 110},      {255, 0, 0, true, 63, 102, 240}, {0, 255, 0, true, 173, 42, 26},
    };
    const int width = 6;
    const int height = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b)
                                        << (c.rec709 ? " 709" : " 601"));
        QByteArray pixels(width * height * 4, '\0');
        for (int i = 0; i < width * height; ++i) {
            pixels[i * 4] = char(c.b);
            pixels[i * 4 + 1] = char(c.g);
            pixels[i * 4 + 2] = char(c.r);
            pixels[i * 4 + 3] = char(255);
        }
        draw(pixels, width, height);
        plat::GLFrameReadback::Options options;
        options.pixelFormat = plat::kPixelFormat420YpCbCr8Planar;
        options.matrix = c.rec709 ? plat::GLYCbCrConverter::Matrix::Rec709 : plat::GLYCbCrConverter::Matrix::Rec601;
        plat::ErrorPtr error;
        auto readback = plat::GLFrameReadback::create(context, width, height, options, &error);
        ASSERT_TRUE(readback) << error->description().toStdString();
        ASSERT_TRUE(readback->readTexture(texture, 1, &error));
        ASSERT_TRUE(readback->finish(&error));
        plat::GLFrameReadback::Frame frame;
        ASSERT_TRUE(readback->nextReadyFrame(frame, &error));
        const Readback420Planes read = readback420Of(*frame.buffer);
        EXPECT_EQ(std::set<int>(read.luma.begin(), read.luma.end()), std::set<int>({c.y}));
        EXPECT_EQ(std::set<int>(read.cb.begin(), read.cb.end()), std::set<int>({c.cb}));
        EXPECT_EQ(std::set<int>(read.cr.begin(), read.cr.end()), std::set<int>({c.cr}));
    }
}

TEST_F(GLFrameReadbackTest, BadSizesAndMissingContextsAreRefused)
{
    struct Case
    {
        int width, height, ring;
    };
    for (const Case c : {Case {0, 10, 3}, Case {10, -1, 3}, Case {20000, 10, 3}, Case {10, 10, 1}, Case {10, 10, 9}}) {
        plat::ErrorPtr error;
        EXPECT_FALSE(plat::GLFrameReadback::create(context, c.width, c.height, c.ring, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), plat::GLFrameReadback::kBadSize);
    }
    for (const std::uint32_t pixelFormat : {plat::kPixelFormat422YpCbCr8, plat::kPixelFormat32BGRX, 0u}) {
        plat::GLFrameReadback::Options options;
        options.pixelFormat = pixelFormat;
        plat::ErrorPtr error;
        EXPECT_FALSE(plat::GLFrameReadback::create(context, 10, 10, options, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), plat::GLFrameReadback::kBadFormat);
    }
    plat::ErrorPtr error;
    EXPECT_FALSE(plat::GLFrameReadback::create(nullptr, 10, 10, 3, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::GLFrameReadback::kNoContext);
}

TEST_F(GLFrameReadbackTest, TheGlStateIsPutBack)
{
    const int width = 16;
    const int height = 8;
    draw(readbackPattern(width, height, 1), width, height);
    auto readback = plat::GLFrameReadback::create(context, width, height);
    ASSERT_TRUE(readback);
    GLuint otherBuffer = 0;
    gl().GenBuffers(1, &otherBuffer);
    gl().BindBuffer(GL_PIXEL_PACK_BUFFER, otherBuffer);
    gl().PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl().PixelStorei(GL_PACK_ROW_LENGTH, 3);
    ASSERT_TRUE(readback->readFramebuffer(framebuffer, 1));
    ASSERT_TRUE(readback->readTexture(texture, 2));
    ASSERT_TRUE(readback->finish());
    plat::GLFrameReadback::Frame frame;
    EXPECT_TRUE(readback->nextReadyFrame(frame));
    GLint value = -1;
    gl().GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &value);
    EXPECT_EQ(value, GLint(otherBuffer));
    gl().GetIntegerv(GL_PACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 1);
    gl().GetIntegerv(GL_PACK_ROW_LENGTH, &value);
    EXPECT_EQ(value, 3);
    gl().GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &value);
    EXPECT_EQ(value, 0);
    gl().BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl().PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl().PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl().DeleteBuffers(1, &otherBuffer);
}
