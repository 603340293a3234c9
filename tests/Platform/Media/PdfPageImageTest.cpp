#include "Platform/Media/PdfPageImage.h"

#include "tests/Platform/Media/PdfFixture.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

using pdffixtures::expectQuarters;

TEST(PdfPageImageTest, PixelSizeIsFourPerPointWithinTheCaps)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        QSizeF points;
        QSize pixels;
    } cases[] = {
        {{200, 100}, {800, 400}},
        {{612, 792}, {2448, 3168}}, // a letter page stays at 4x
        {{14400, 7200}, {4096, 2048}}, // the largest box a PDF allows: the long side is capped
        {{1000, 1000}, {3547, 3547}}, // square: the pixel count is capped
        {{100000, 1}, {4096, 1}}, // a sliver keeps one pixel
        {{0.01, 0.01}, {1, 1}},
        {{0, 100}, {}},
        {{-5, 100}, {}},
        {{nan, 100}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.points.width() << "x" << c.points.height());
        const QSize size = plat::PdfPageImage::pixelSizeForPage(c.points);
        EXPECT_EQ(size, c.pixels);
        EXPECT_LE(size.width(), plat::PdfPageImage::kMaxPixelSide);
        EXPECT_LE(qint64(size.width()) * size.height(), plat::PdfPageImage::kMaxPixelCount);
    }
}

TEST(PdfPageImageTest, FirstPageIsDrawnOverWhiteWithinTheCaps)
{
    const struct
    {
        const char *name;
        QSizeF points;
        QSize pixels;
    } cases[] = {
        {"page.pdf", {200, 100}, {800, 400}},
        {"poster.pdf", {14400, 7200}, {4096, 2048}}, // 57600 x 28800 at four pixels a point
    };
    QTemporaryDir folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(pdffixtures::writeQuartersPdf(path, c.points));
        plat::ErrorPtr error;
        const QImage image = plat::PdfPageImage::firstPageImage(path, &error);
        ASSERT_FALSE(image.isNull()) << (error ? error->description().toStdString() : std::string());
        EXPECT_FALSE(error);
        EXPECT_EQ(image.size(), c.pixels);
        EXPECT_FALSE(image.hasAlphaChannel());
        expectQuarters(image);
    }
}

TEST(PdfPageImageTest, UnreadableFilesGiveAClearErrorAndNoPicture)
{
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("page.pdf"));
    ASSERT_TRUE(pdffixtures::writeQuartersPdf(page, QSizeF(200, 100)));
    QFile whole(page);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();

    const struct
    {
        const char *name;
        QByteArray content;
        bool exists;
    } cases[] = {
        {"missing.pdf", {}, false},
        {"empty.pdf", {}, true},
        {"text.pdf", "this is not a document\n", true},
        {"header-only.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", true},
        {"scrambled.pdf", QByteArray("%PDF-1.4\n") + QByteArray(4096, '\x9c'), true},
        {"head-of-file.pdf", bytes.left(40), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        if (c.exists) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        plat::ErrorPtr error;
        EXPECT_TRUE(plat::PdfPageImage::firstPageImage(path, &error).isNull());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), plat::kPlatformErrorDomain);
        EXPECT_TRUE(error->code() == plat::PdfPageImage::kCannotOpen || error->code() == plat::PdfPageImage::kNoPage)
            << error->code();
        EXPECT_EQ(error->userInfo().value(plat::kFilePathErrorKey).toString(), path);
        EXPECT_TRUE(error->localizedDescription().contains(path)) << error->localizedDescription().toStdString();
        // Without an error out-parameter the failure is just a null picture.
        EXPECT_TRUE(plat::PdfPageImage::firstPageImage(path).isNull());
    }
}

TEST(PdfPageImageTest, SeveralThreadsDrawPagesAtOnce)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("page.pdf"));
    ASSERT_TRUE(pdffixtures::writeQuartersPdf(path, QSizeF(200, 100)));
    const QImage expected = plat::PdfPageImage::firstPageImage(path);
    ASSERT_FALSE(expected.isNull());
    std::vector<QImage> drawn(4);
    std::vector<std::thread> threads;
    for (auto &image : drawn)
        threads.emplace_back([&image, &path] {
            for (int round = 0; round < 5; ++round)
                image = plat::PdfPageImage::firstPageImage(path);
        });
    for (auto &thread : threads)
        thread.join();
    for (const QImage &image : drawn)
        EXPECT_EQ(image, expected);
}

} // namespace
