#include "Platform/Media/PixelBuffer.h"

#include "tests/support/BottomFirstPicture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using plat::PixelBuffer;

TEST(PixelBufferTest, LayoutOfEachFormat)
{
    const struct
    {
        std::uint32_t format;
        int planes;
        int width, height;
        std::size_t rowBytes0;
        int planeWidth1, planeHeight1;
    } cases[] = {
        {plat::kPixelFormat32BGRA, 1, 1921, 1081, 7744, 0, 0},
        {plat::kPixelFormat32BGRX, 1, 1921, 1081, 7744, 0, 0},
        {plat::kPixelFormat32ARGB, 1, 16, 2, 64, 0, 0},
        {plat::kPixelFormat422YpCbCr8, 1, 3, 2, 64, 0, 0},
        {plat::kPixelFormat420YpCbCr8Planar, 3, 5, 5, 64, 3, 3},
        {plat::kPixelFormat420YpCbCr8BiPlanarVideoRange, 2, 640, 480, 640, 320, 240},
    };
    for (const auto &c : cases) {
        const plat::PixelBufferPtr buffer = PixelBuffer::create(c.width, c.height, c.format);
        ASSERT_TRUE(buffer) << PixelBuffer::pixelFormatName(c.format).toStdString();
        EXPECT_EQ(buffer->planeCount(), c.planes);
        EXPECT_EQ(buffer->isPlanar(), c.planes > 1);
        EXPECT_EQ(buffer->bytesPerRow(), c.rowBytes0);
        EXPECT_EQ(buffer->bytesPerRow() % PixelBuffer::kRowAlignment, 0u);
        if (c.planes > 1) {
            EXPECT_EQ(buffer->widthOfPlane(1), c.planeWidth1);
            EXPECT_EQ(buffer->heightOfPlane(1), c.planeHeight1);
        }
        buffer->lockBaseAddress();
        for (int p = 0; p < c.planes; ++p)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->baseAddressOfPlane(p)) % 64, 0u);
        buffer->unlockBaseAddress();
    }
}

TEST(PixelBufferTest, BadSizesAndFormatsAreClearErrors)
{
    plat::ErrorPtr error;
    EXPECT_FALSE(PixelBuffer::create(0, 10, plat::kPixelFormat32BGRA, {}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PixelBuffer::kInvalidPixelBufferArgument);
    error.reset();
    EXPECT_FALSE(PixelBuffer::create(10, PixelBuffer::kMaxDimension + 1, plat::kPixelFormat32BGRA, {}, &error));
    EXPECT_TRUE(error);
    error.reset();
    EXPECT_FALSE(PixelBuffer::create(10, 10, plat::fourCharCode("abcd"), {}, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("abcd")));
}

TEST(PixelBufferTest, AddressesOnlyWhileLocked)
{
    const plat::PixelBufferPtr buffer = PixelBuffer::create(4, 4, plat::kPixelFormat32BGRA);
    EXPECT_EQ(buffer->baseAddress(), nullptr);
    EXPECT_FALSE(buffer->unlockBaseAddress());
    EXPECT_TRUE(buffer->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly));
    EXPECT_TRUE(buffer->lockBaseAddress());
    ASSERT_NE(buffer->baseAddress(), nullptr);
    EXPECT_EQ(buffer->baseAddress()[0], 0); // new memory is zeroed
    EXPECT_EQ(buffer->baseAddressOfPlane(1), nullptr);
    EXPECT_TRUE(buffer->unlockBaseAddress());
    EXPECT_TRUE(buffer->isLocked());
    EXPECT_TRUE(buffer->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly));
    EXPECT_FALSE(buffer->isLocked());
    EXPECT_EQ(buffer->baseAddress(), nullptr);
}

TEST(PixelBufferTest, AttachmentsAndPropagation)
{
    const plat::PixelBufferPtr source = PixelBuffer::create(2, 2, plat::kPixelFormat32BGRA);
    const plat::PixelBufferPtr target = PixelBuffer::create(2, 2, plat::kPixelFormat32BGRA);
    source->setAttachment(plat::kPixelBufferColorPrimariesKey, plat::kColorTagITU_R_709_2,
                          PixelBuffer::AttachmentMode::ShouldPropagate);
    source->setAttachment(QStringLiteral("Private"), 5, PixelBuffer::AttachmentMode::ShouldNotPropagate);
    PixelBuffer::AttachmentMode mode = PixelBuffer::AttachmentMode::ShouldNotPropagate;
    EXPECT_EQ(source->attachment(plat::kPixelBufferColorPrimariesKey, &mode).toString(), plat::kColorTagITU_R_709_2);
    EXPECT_EQ(mode, PixelBuffer::AttachmentMode::ShouldPropagate);
    source->propagateAttachments(*target);
    EXPECT_EQ(target->attachment(plat::kPixelBufferColorPrimariesKey).toString(), plat::kColorTagITU_R_709_2);
    EXPECT_FALSE(target->attachment(QStringLiteral("Private")).isValid());
    source->removeAttachment(QStringLiteral("Private"));
    EXPECT_TRUE(source->attachments(PixelBuffer::AttachmentMode::ShouldNotPropagate).isEmpty());
    source->removeAllAttachments();
    EXPECT_TRUE(source->attachments(PixelBuffer::AttachmentMode::ShouldPropagate).isEmpty());
}

TEST(PixelBufferTest, FFmpegFrameUsesThePlanesAndOutlivesTheBuffer)
{
    plat::PixelBufferPtr buffer = PixelBuffer::create(33, 17, plat::kPixelFormat420YpCbCr8BiPlanarVideoRange);
    buffer->setAttachment(plat::kPixelBufferYCbCrMatrixKey, plat::kColorTagITU_R_709_2,
                          PixelBuffer::AttachmentMode::ShouldPropagate);
    buffer->lockBaseAddress();
    buffer->baseAddressOfPlane(1)[0] = 77;
    std::uint8_t *const plane0 = buffer->baseAddressOfPlane(0);
    std::uint8_t *const plane1 = buffer->baseAddressOfPlane(1);
    buffer->unlockBaseAddress();
    AVFrame *frame = buffer->createFrameReference();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format, AV_PIX_FMT_NV12);
    EXPECT_EQ(frame->width, 33);
    EXPECT_EQ(frame->height, 17);
    EXPECT_EQ(frame->data[0], plane0);
    EXPECT_EQ(frame->data[1], plane1);
    EXPECT_EQ(std::size_t(frame->linesize[1]), buffer->bytesPerRowOfPlane(1));
    EXPECT_EQ(frame->colorspace, AVCOL_SPC_BT709);
    buffer.reset();
    EXPECT_EQ(frame->data[1][0], 77); // still valid: the frame holds the memory
    av_frame_free(&frame);
}

// Memory owned elsewhere: laid out as create() lays it out, given back once
// when the buffer and every FFmpeg frame made from it are gone, and refused
// (without being given back) when it cannot hold the planes.
TEST(PixelBufferTest, WrappedMemoryIsGivenBackOnceItsLastHolderLetsGo)
{
    PixelBuffer::Plane planes[PixelBuffer::kMaxPlanes];
    std::size_t size = 0;
    ASSERT_EQ(PixelBuffer::layout(33, 17, plat::kPixelFormat420YpCbCr8Planar, planes, &size), 3);
    const plat::PixelBufferPtr made = PixelBuffer::create(33, 17, plat::kPixelFormat420YpCbCr8Planar);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(planes[p].bytesPerRow, made->bytesPerRowOfPlane(p));
    EXPECT_EQ(size, made->dataSize() + 64);

    auto *memory = static_cast<std::uint8_t *>(std::aligned_alloc(PixelBuffer::kRowAlignment, size));
    int released = 0;
    plat::PixelBufferPtr buffer = PixelBuffer::createWrapping(33, 17, plat::kPixelFormat420YpCbCr8Planar, memory, size,
                                                              [&released] { ++released; });
    ASSERT_TRUE(buffer);
    buffer->lockBaseAddress();
    EXPECT_EQ(buffer->baseAddressOfPlane(0), memory);
    EXPECT_EQ(buffer->baseAddressOfPlane(2), memory + planes[2].offset);
    buffer->unlockBaseAddress();
    AVFrame *frame = buffer->createFrameReference();
    ASSERT_TRUE(frame);
    buffer.reset();
    EXPECT_EQ(released, 0);
    av_frame_free(&frame);
    EXPECT_EQ(released, 1);

    struct Case
    {
        std::uint8_t *data;
        std::size_t size;
        std::uint32_t format;
    };
    for (const Case c : {Case {memory + 1, size - 1, plat::kPixelFormat420YpCbCr8Planar},
                         Case {memory, size - 1, plat::kPixelFormat420YpCbCr8Planar},
                         Case {nullptr, size, plat::kPixelFormat420YpCbCr8Planar}, Case {memory, size, 0}}) {
        plat::ErrorPtr error;
        EXPECT_FALSE(PixelBuffer::createWrapping(
            33, 17, c.format, c.data, c.size, [&released] { ++released; }, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), PixelBuffer::kInvalidPixelBufferArgument);
    }
    EXPECT_EQ(released, 1);
    std::free(memory);
}

// A picture stored bottom row first reads as the same picture wherever
// its rows are walked: from its top row by a negative step, in an FFmpeg
// frame (negative line sizes) and in a conversion, byte for byte as the
// picture stored top row first. Every row of the test picture differs, so a
// reader walking memory top down fails.
TEST(PixelBufferTest, RowsStoredBottomFirstReadAsThePicture)
{
    struct Case
    {
        std::uint32_t format;
        std::uint32_t convertedTo;
    };
    for (const Case c : {Case {plat::kPixelFormat32BGRA, plat::kPixelFormat420YpCbCr8Planar},
                         Case {plat::kPixelFormat422YpCbCr8, plat::kPixelFormat32BGRA},
                         Case {plat::kPixelFormat420YpCbCr8Planar, plat::kPixelFormat32BGRA}}) {
        SCOPED_TRACE(PixelBuffer::pixelFormatName(c.format).toStdString());
        const plat::PixelBufferPtr topFirst = PixelBuffer::create(10, 7, c.format);
        ASSERT_TRUE(topFirst);
        EXPECT_FALSE(topFirst->rowsBottomFirst());
        topFirst->lockBaseAddress();
        for (int plane = 0; plane < topFirst->planeCount(); ++plane)
            for (int y = 0; y < topFirst->heightOfPlane(plane); ++y)
                for (std::size_t x = 0; x < topFirst->bytesPerRowOfPlane(plane); ++x)
                    topFirst->baseAddressOfPlane(plane)[std::size_t(y) * topFirst->bytesPerRowOfPlane(plane) + x] =
                        std::uint8_t(16 + 29 * y + 3 * x + 50 * plane);
        topFirst->unlockBaseAddress();
        const plat::PixelBufferPtr bottomFirst = vktest::bottomFirstCopy(*topFirst);
        ASSERT_TRUE(bottomFirst);
        ASSERT_TRUE(bottomFirst->rowsBottomFirst());

        // Row y of each plane, as `rowOf` finds it, for every y from the top.
        const auto picture = [](const plat::PixelBufferPtr &buffer, const auto &rowOf) {
            std::vector<std::uint8_t> bytes;
            for (int plane = 0; plane < buffer->planeCount(); ++plane)
                for (int y = 0; y < buffer->heightOfPlane(plane); ++y)
                    bytes.insert(bytes.end(), rowOf(plane, y), rowOf(plane, y) + buffer->bytesPerRowOfPlane(plane));
            return bytes;
        };
        const auto walked = [&](const plat::PixelBufferPtr &buffer) {
            buffer->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
            const auto bytes = picture(buffer, [&](int plane, int y) {
                return buffer->topRowOfPlane(plane) + y * buffer->rowStepOfPlane(plane);
            });
            buffer->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
            return bytes;
        };
        const auto framed = [&](const plat::PixelBufferPtr &buffer) {
            AVFrame *frame = buffer->createFrameReference();
            EXPECT_TRUE(frame);
            if (!frame)
                return std::vector<std::uint8_t>();
            const auto bytes = picture(
                buffer, [&](int plane, int y) { return frame->data[plane] + y * frame->linesize[plane]; });
            av_frame_free(&frame);
            return bytes;
        };
        // A new buffer, stored top row first.
        const auto converted = [&](const plat::PixelBufferPtr &buffer) {
            const plat::PixelBufferPtr made = buffer->copyConverted(c.convertedTo);
            EXPECT_TRUE(made);
            if (!made)
                return std::vector<std::uint8_t>();
            EXPECT_FALSE(made->rowsBottomFirst());
            return walked(made);
        };
        EXPECT_EQ(walked(bottomFirst), walked(topFirst)) << "rows walked from the top";
        EXPECT_EQ(framed(bottomFirst), framed(topFirst)) << "an FFmpeg frame's rows";
        EXPECT_EQ(converted(bottomFirst), converted(topFirst)) << "a conversion";
        bottomFirst->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
        EXPECT_EQ(bottomFirst->topRowOfPlane(0),
                  bottomFirst->baseAddress() + (bottomFirst->height() - 1) * bottomFirst->bytesPerRow())
            << "the top row is the last in memory";
        bottomFirst->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
        EXPECT_FALSE(bottomFirst->topRowOfPlane(0)) << "no address while unlocked";
    }
}

TEST(PixelBufferTest, ConversionFromUYVYToBGRA)
{
    // One grey and one full-red pair in video range.
    const plat::PixelBufferPtr uyvy = PixelBuffer::create(4, 2, plat::kPixelFormat422YpCbCr8);
    uyvy->lockBaseAddress();
    for (int row = 0; row < 2; ++row) {
        std::uint8_t *line = uyvy->baseAddress() + row * uyvy->bytesPerRow();
        const std::uint8_t pixels[8] = {128, 126, 128, 126, 90, 81, 240, 81};
        std::copy(std::begin(pixels), std::end(pixels), line);
    }
    uyvy->unlockBaseAddress();
    const plat::PixelBufferPtr bgra = uyvy->copyConverted(plat::kPixelFormat32BGRA);
    ASSERT_TRUE(bgra);
    bgra->lockBaseAddress();
    const std::uint8_t *p = bgra->baseAddress();
    EXPECT_NEAR(p[0], 128, 4); // grey: B = G = R
    EXPECT_NEAR(p[1], 128, 4);
    EXPECT_NEAR(p[2], 128, 4);
    EXPECT_EQ(p[3], 255);
    EXPECT_LT(p[8], 30); // red: little blue and green, full red
    EXPECT_LT(p[9], 30);
    EXPECT_GT(p[10], 225);
    bgra->unlockBaseAddress();
}

// Opaque pictures whose fourth byte is whatever the producer left there.
TEST(PixelBufferTest, BgrxIsOpaqueWhateverItsFourthByte)
{
    const plat::PixelBufferPtr bgrx = PixelBuffer::create(6, 3, plat::kPixelFormat32BGRX);
    ASSERT_TRUE(bgrx);
    EXPECT_EQ(PixelBuffer::pixelFormatName(plat::kPixelFormat32BGRX), QStringLiteral("BGRX"));
    const std::uint8_t fourth[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    bgrx->lockBaseAddress();
    for (int y = 0; y < 3; ++y) {
        std::uint8_t *row = bgrx->baseAddress() + std::size_t(y) * bgrx->bytesPerRow();
        for (int x = 0; x < 6; ++x) {
            row[4 * x + 0] = std::uint8_t(10 + 40 * x);
            row[4 * x + 1] = std::uint8_t(200 - 30 * y);
            row[4 * x + 2] = std::uint8_t(7 * x * y);
            row[4 * x + 3] = fourth[(x + y) % 6];
        }
    }
    bgrx->unlockBaseAddress();

    AVFrame *frame = bgrx->createFrameReference();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format, AV_PIX_FMT_BGR0);
    av_frame_free(&frame);

    // To BGRA: the same colours, and opaque.
    const plat::PixelBufferPtr bgra = bgrx->copyConverted(plat::kPixelFormat32BGRA);
    ASSERT_TRUE(bgra);
    bgra->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    bgrx->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    for (int y = 0; y < 3; ++y) {
        const std::uint8_t *from = bgrx->baseAddress() + std::size_t(y) * bgrx->bytesPerRow();
        const std::uint8_t *to = bgra->baseAddress() + std::size_t(y) * bgra->bytesPerRow();
        for (int x = 0; x < 6; ++x) {
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(to[4 * x + c], from[4 * x + c]) << x << "," << y << " channel " << c;
            EXPECT_EQ(to[4 * x + 3], 255) << x << "," << y;
        }
    }
    bgrx->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    bgra->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);

    // To Y'CbCr and back: the fourth byte does not reach the colours (two
    // buffers differing only in it convert alike).
    const plat::PixelBufferPtr same = PixelBuffer::create(6, 3, plat::kPixelFormat32BGRX);
    bgrx->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    same->lockBaseAddress();
    for (int y = 0; y < 3; ++y) {
        const std::uint8_t *from = bgrx->baseAddress() + std::size_t(y) * bgrx->bytesPerRow();
        std::uint8_t *to = same->baseAddress() + std::size_t(y) * same->bytesPerRow();
        for (int x = 0; x < 6; ++x) {
            std::copy(from + 4 * x, from + 4 * x + 3, to + 4 * x);
            to[4 * x + 3] = std::uint8_t(~from[4 * x + 3]);
        }
    }
    same->unlockBaseAddress();
    bgrx->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    const plat::PixelBufferPtr yuv = bgrx->copyConverted(plat::kPixelFormat420YpCbCr8Planar);
    const plat::PixelBufferPtr yuvSame = same->copyConverted(plat::kPixelFormat420YpCbCr8Planar);
    ASSERT_TRUE(yuv && yuvSame);
    yuv->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    yuvSame->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < yuv->heightOfPlane(plane); ++y)
            for (int x = 0; x < yuv->widthOfPlane(plane); ++x)
                EXPECT_EQ(yuv->baseAddressOfPlane(plane)[std::size_t(y) * yuv->bytesPerRowOfPlane(plane) + x],
                          yuvSame->baseAddressOfPlane(plane)[std::size_t(y) * yuvSame->bytesPerRowOfPlane(plane) + x]);
    yuvSame->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    yuv->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
}

TEST(PixelBufferTest, SurfaceBackedMemoryIsShareable)
{
    const plat::PixelBufferPtr buffer = PixelBuffer::create(8, 8, plat::kPixelFormat32BGRA,
                                                            plat::PixelBufferAttributes {true});
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(buffer->isSurfaceBacked());
    ASSERT_GE(buffer->surfaceFileDescriptor(), 0);
    buffer->lockBaseAddress();
    buffer->baseAddress()[5] = 42;
    buffer->unlockBaseAddress();
    // Another mapping of the same file sees the pixels.
    void *other = ::mmap(nullptr, 64, PROT_READ, MAP_SHARED, buffer->surfaceFileDescriptor(), 0);
    ASSERT_NE(other, MAP_FAILED);
    EXPECT_EQ(static_cast<const std::uint8_t *>(other)[5], 42);
    ::munmap(other, 64);
    EXPECT_FALSE(PixelBuffer::create(8, 8, plat::kPixelFormat32BGRA)->isSurfaceBacked());
}

// A screen grab's buffer is written by the X server and read by the movie
// writer as soon as it is made: its pages exist and are mapped here from the
// start, so the first pass over its pixels takes no page faults.
TEST(PixelBufferTest, ANewSurfaceBackedBufferIsMappedWhole)
{
    const plat::PixelBufferPtr buffer = PixelBuffer::create(1920, 1080, plat::kPixelFormat32BGRX,
                                                            plat::PixelBufferAttributes {true});
    ASSERT_TRUE(buffer);
    buffer->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    const std::uint8_t *pixels = buffer->baseAddress();
    const std::size_t bytes = buffer->bytesPerRow() * std::size_t(buffer->height());
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    // Resident pages of the file behind the mapping.
    const auto start = reinterpret_cast<std::uintptr_t>(pixels) & ~(page - 1);
    const std::size_t span = reinterpret_cast<std::uintptr_t>(pixels) + bytes - start;
    std::vector<unsigned char> resident((span + page - 1) / page);
    ASSERT_EQ(::mincore(reinterpret_cast<void *>(start), span, resident.data()), 0);
    const auto present = std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
    EXPECT_EQ(std::size_t(present), resident.size()) << "pages of the new buffer in memory";
    rusage before {}, after {};
    ::getrusage(RUSAGE_THREAD, &before);
    unsigned sum = 0;
    for (std::size_t offset = 0; offset < bytes; offset += page)
        sum += *static_cast<const volatile std::uint8_t *>(pixels + offset);
    ::getrusage(RUSAGE_THREAD, &after);
    buffer->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    EXPECT_EQ(sum, 0u) << "a new buffer reads as zeros";
    EXPECT_LT(after.ru_minflt - before.ru_minflt, 8) << "faults reading " << resident.size() << " pages";
}

// Whether the kernel gives huge pages to memory that asks for them.
bool transparentHugePagesOffered()
{
    QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return setting.open(QIODevice::ReadOnly) && !setting.readAll().contains("[never]");
}

// The AnonHugePages of the mapping of this process holding `address`; -1
// when none does.
long anonymousHugeKilobytesAt(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.left(space).contains(':')) {
            const std::uintptr_t from = line.left(dash).toULongLong(nullptr, 16);
            const std::uintptr_t to = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            inside = at >= from && at < to;
        } else if (inside && line.startsWith("AnonHugePages:")) {
            return line.mid(14).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

// A pool's buffer is used again and again: its memory is made in one pass
// (its pages present and zeroed from the start, so a first write takes no
// faults; in huge pages where the kernel offers them) and stays valid for an
// FFmpeg frame made from it after the buffer is gone; a small one is made as
// any other.
TEST(PixelBufferTest, APooledBufferIsMadeWholeAndOutlivedByItsFrames)
{
    for (const int width : {1920, 16}) {
        SCOPED_TRACE(width);
        plat::PixelBufferPtr buffer = PixelBuffer::create(width, width / 16 * 9, plat::kPixelFormat32BGRA,
                                                          plat::PixelBufferAttributes {.pooled = true});
        ASSERT_TRUE(buffer);
        EXPECT_FALSE(buffer->isSurfaceBacked());
        buffer->lockBaseAddress();
        std::uint8_t *pixels = buffer->baseAddress();
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(pixels) % PixelBuffer::kRowAlignment, 0u);
        const std::size_t bytes = buffer->bytesPerRow() * std::size_t(buffer->height());
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        rusage before {}, after {};
        ::getrusage(RUSAGE_THREAD, &before);
        unsigned sum = 0;
        for (std::size_t offset = 0; offset < bytes; offset += page) {
            sum += pixels[offset];
            pixels[offset] = std::uint8_t(offset / page + 1);
        }
        ::getrusage(RUSAGE_THREAD, &after);
        EXPECT_EQ(sum, 0u) << "a new buffer reads as zeros";
        if (width == 1920)
            EXPECT_LT(after.ru_minflt - before.ru_minflt, 8) << "faults writing " << bytes / page << " pages";
        if (width == 1920 && transparentHugePagesOffered())
            EXPECT_GT(anonymousHugeKilobytesAt(pixels), 0) << "the pooled memory is in huge pages";
        pixels[bytes - 1] = 201;
        buffer->unlockBaseAddress();
        AVFrame *frame = buffer->createFrameReference();
        ASSERT_TRUE(frame);
        buffer.reset();
        EXPECT_EQ(frame->data[0][0], 1) << "the frame holds the memory";
        EXPECT_EQ(frame->data[0][bytes - 1], 201);
        av_frame_free(&frame);
    }
}

} // namespace
