#include "QLXShared/Source/Compositing/CVPixelBufferCompositor.h"
#include "QLXShared/Source/Compositing/QLXColorSpaces.h"
#include "QLXShared/Source/Compositing/VideoConversion.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

namespace {

plat::PixelBufferPtr bgraBuffer(int width, int height, std::uint32_t fill)
{
    plat::PixelBufferPtr buffer = plat::PixelBuffer::create(width, height, plat::kPixelFormat32BGRA);
    buffer->lockBaseAddress();
    for (int y = 0; y < height; ++y)
        std::fill_n(reinterpret_cast<std::uint32_t *>(buffer->baseAddress() + y * buffer->bytesPerRow()), width, fill);
    buffer->unlockBaseAddress();
    return buffer;
}

} // namespace

TEST(VideoConversion, NamesAndTypesMapBothWays)
{
    for (std::int32_t type : {1, 2, 3})
        EXPECT_EQ(VideoConversion::typeForName(VideoConversion::nameForType(type)), type);
    for (std::int32_t type : {0, 4, -1})
        EXPECT_EQ(VideoConversion::nameForType(type), QStringLiteral("h264"));
    EXPECT_EQ(VideoConversion::typeForName(QStringLiteral("h264")), 0);
    EXPECT_EQ(VideoConversion::typeForName(QStringLiteral("vcd")), 0);
}

TEST(QLXColorSpaces, TheSharedSpaceIsGenericRgbAndReleasingNullIsHarmless)
{
    ICCProfileRef space = QLXColorSpaces::currentColorSpace();
    ASSERT_TRUE(space);
    EXPECT_FALSE(QLXColorSpaces::cmProfileDescription(space).isEmpty());
    QLXColorSpaces::releaseColorSpace(space);
    EXPECT_FALSE(space);
    QLXColorSpaces::releaseColorSpace(space);
    EXPECT_EQ(QLXColorSpaces::cmProfileDescription(nullptr), QString());
}

TEST(CVPixelBufferCompositor, BitmapContextsDrawIntoTheBufferAndRefusalsUnlockIt)
{
    CVPixelBufferCompositor compositor;
    plat::PixelBufferPtr buffer = bgraBuffer(4, 4, 0xFF000000u);
    auto context = compositor.allocBitmapContext(buffer);
    ASSERT_TRUE(context);
    EXPECT_TRUE(buffer->isLocked());
    QImage red(2, 1, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    // Lower-left corner at (1, 0): the bottom row of the buffer, columns 1 and 2.
    compositor.drawImageAtPointIn(*context, red, QPointF(1, 0), QRectF(0, 0, 2, 1));
    compositor.releaseBitmapContext(std::move(context), buffer);
    EXPECT_FALSE(buffer->isLocked());
    buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    const auto *bottom = reinterpret_cast<const std::uint32_t *>(buffer->baseAddress() + 3 * buffer->bytesPerRow());
    EXPECT_EQ(bottom[0] & 0xFFFFFFu, 0u);
    EXPECT_EQ(bottom[1] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(bottom[2] & 0xFFFFFFu, 0xFF0000u);
    buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);

    plat::PixelBufferPtr argb = plat::PixelBuffer::create(4, 4, plat::kPixelFormat32ARGB);
    try {
        compositor.allocBitmapContext(argb);
        ADD_FAILURE() << "no bitmap context for this layout";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("Compressor"));
        EXPECT_EQ(exception.reason(), QStringLiteral("Unable to allocate a bitmap context for this pixmap"));
    }
    EXPECT_FALSE(argb->isLocked()) << "the refused buffer is not left locked";
}

TEST(CVPixelBufferCompositor, FramesAreSavedAsPngUnderTheHomeFolder)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const plat::PixelBufferPtr buffer = bgraBuffer(3, 2, 0xFF336699u);
    EXPECT_TRUE(CVPixelBufferCompositor::saveCVPixelBuffer(buffer, QStringLiteral("~/one/two/frame.png")));
    qputenv("HOME", oldHome);
    const QString path = home.filePath(QStringLiteral("one/two/frame.png"));
    QImage image(path, "PNG");
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(2, 1), 0xFF336699u);

    plat::PixelBufferPtr uyvy = plat::PixelBuffer::create(4, 2, plat::kPixelFormat422YpCbCr8);
    EXPECT_TRUE(CVPixelBufferCompositor::saveCVPixelBuffer(uyvy, home.filePath(QStringLiteral("uyvy.png"))));
    EXPECT_FALSE(CVPixelBufferCompositor::saveCVPixelBuffer(nullptr, home.filePath(QStringLiteral("none.png"))));
}
