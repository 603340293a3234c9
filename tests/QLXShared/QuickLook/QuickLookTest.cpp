// The shared preview window and its data source, with real image and movie
// files.
#include "QLXShared/Source/QuickLook/QLXQuickLook.h"
#include "QLXShared/Source/QuickLook/QuickLookPanel.h"

#include "Platform/Media/PreviewFrameDecoder.h"

#include "tests/support/VkTest.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace {

// A short movie of one colour, made by the ffmpeg program; empty when it
// cannot be made.
QString makeMovie(const QTemporaryDir &dir, const QString &colour)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty())
        return QString();
    const QString path = dir.filePath(colour + QStringLiteral(".mov"));
    QProcess ffmpeg;
    ffmpeg.start(program, {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=" + colour + ":s=320x240:r=10:d=0.5",
                           "-c:v", "mpeg4", "-q:v", "2", path});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return QString();
    return path;
}

void sendKey(QWidget *widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

} // namespace

TEST(QLXQuickLook, ListAnswersCountsAndItemsWithinRange)
{
    QLXQuickLook quickLook;
    EXPECT_FALSE(quickLook.previewItems().has_value());
    EXPECT_EQ(quickLook.numberOfPreviewItemsInPreviewPanel(nullptr), 0);
    EXPECT_FALSE(quickLook.previewItemAtIndex(nullptr, 0).has_value());
    quickLook.setPreviewItems(QList<QUrl> {QUrl(QStringLiteral("file:///a")), QUrl(QStringLiteral("file:///b"))});
    EXPECT_EQ(quickLook.numberOfPreviewItemsInPreviewPanel(nullptr), 2);
    EXPECT_EQ(quickLook.previewItemAtIndex(nullptr, 1), QUrl(QStringLiteral("file:///b")));
    EXPECT_FALSE(quickLook.previewItemAtIndex(nullptr, 2).has_value());
    EXPECT_FALSE(quickLook.previewItemAtIndex(nullptr, -1).has_value());
}

TEST(QLXQuickLook, CloseBeforeThePanelExistsDoesNotMakeIt)
{
    QLXQuickLook &quickLook = QLXQuickLook::quickLook();
    EXPECT_EQ(&quickLook, &QLXQuickLook::quickLook());
    EXPECT_FALSE(quickLook.open());
    quickLook.close();
    EXPECT_FALSE(QuickLookPanel::sharedPreviewPanelExists());
}

TEST(QLXQuickLook, ShowTogglesThePanelAndReplacesTheItems)
{
    VK_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString imagePath = dir.filePath(QStringLiteral("green.png"));
    ASSERT_TRUE(picture.save(imagePath));
    const QString textPath = dir.filePath(QStringLiteral("notes.txt"));
    QFile text(textPath);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("notes");
    text.close();

    QLXQuickLook &quickLook = QLXQuickLook::quickLook();
    quickLook.showURLS({QUrl::fromLocalFile(imagePath), QUrl::fromLocalFile(textPath)});
    QuickLookPanel *panel = QuickLookPanel::sharedPreviewPanel();
    ASSERT_TRUE(vktest::waitUntil([&] { return quickLook.open(); }));
    EXPECT_EQ(panel->currentPreviewItem(), QUrl::fromLocalFile(imagePath));
    EXPECT_EQ(panel->currentPicture().size(), QSize(64, 32));
    EXPECT_EQ(panel->currentPicture().pixelColor(10, 10), QColor(Qt::green));

    sendKey(panel, Qt::Key_Right);
    EXPECT_EQ(panel->currentPreviewItemIndex(), 1);
    EXPECT_TRUE(panel->currentPicture().isNull());
    sendKey(panel, Qt::Key_Right);
    EXPECT_EQ(panel->currentPreviewItemIndex(), 1);
    sendKey(panel, Qt::Key_Left);
    EXPECT_EQ(panel->currentPreviewItemIndex(), 0);

    // A second call while showing replaces the items and hides the panel.
    quickLook.showURLS({});
    EXPECT_FALSE(quickLook.open());
    EXPECT_EQ(quickLook.numberOfPreviewItemsInPreviewPanel(panel), 0);
    EXPECT_FALSE(panel->currentPreviewItem().has_value());
    // Even an empty list toggles it.
    quickLook.showURLS({});
    EXPECT_TRUE(vktest::waitUntil([&] { return quickLook.open(); }));
    sendKey(panel, Qt::Key_Escape);
    EXPECT_FALSE(quickLook.open());
    quickLook.showURLS({QUrl::fromLocalFile(imagePath)});
    EXPECT_TRUE(quickLook.open());
    quickLook.close();
    EXPECT_FALSE(quickLook.open());
}

TEST(PreviewFrameDecoder, DecodesTheFirstFrameOfAMovie)
{
    QTemporaryDir dir;
    const QString movie = makeMovie(dir, QStringLiteral("red"));
    VK_REQUIRE(!movie.isEmpty(), "an ffmpeg program that makes movies");
    plat::ErrorPtr error;
    const std::optional<plat::PreviewFrame> frame = plat::PreviewFrameDecoder::decodeFirstFrame(movie, 160, &error);
    ASSERT_TRUE(frame.has_value()) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(frame->width, 160);
    EXPECT_EQ(frame->height, 120);
    EXPECT_EQ(frame->rgba.size(), 160 * 120 * 4);
    const auto *pixel = reinterpret_cast<const uchar *>(frame->rgba.constData()) + (60 * 160 + 80) * 4;
    EXPECT_GT(pixel[0], 200);
    EXPECT_LT(pixel[1], 50);
    EXPECT_LT(pixel[2], 50);

    const QImage picture = QuickLookPanel::pictureForItem(QUrl::fromLocalFile(movie));
    EXPECT_EQ(picture.size(), QSize(320, 240));
}

TEST(PreviewFrameDecoder, FilesWithoutPicturesAreErrors)
{
    QTemporaryDir dir;
    const QString textPath = dir.filePath(QStringLiteral("not-a-movie.mov"));
    QFile text(textPath);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a movie at all");
    text.close();
    plat::ErrorPtr error;
    EXPECT_FALSE(plat::PreviewFrameDecoder::decodeFirstFrame(textPath, 0, &error).has_value());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), plat::kPlatformErrorDomain);
    EXPECT_GE(error->code(), plat::PreviewFrameDecoder::kCannotOpenMovieError);
    EXPECT_LE(error->code(), plat::PreviewFrameDecoder::kCannotDecodeFrameError);

    error.reset();
    EXPECT_FALSE(plat::PreviewFrameDecoder::decodeFirstFrame(dir.filePath(QStringLiteral("missing.mov")), 0, &error));
    EXPECT_NE(error, nullptr);
    EXPECT_FALSE(plat::PreviewFrameDecoder::decodeFirstFrame(QString(), 0));
}
