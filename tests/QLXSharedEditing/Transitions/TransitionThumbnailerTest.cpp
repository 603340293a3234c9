// Preview frames of a transition kind from a movie FFmpeg makes here: the
// resource names, the per-tenth cache (0.51 and 0.59 share a frame, 0.6 makes
// a new one), the still image, the asset-ready call on the main queue and
// the failures. And the previews the library ships: one for every entry of
// the kinds list, going from the first picture to the second.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionFactory.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionThumbnailer.h"

#include "tests/support/FFmpegCommand.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Ten frames a second for one second, frame n a grey of brightness 20 n.
void makePreviewMovie(const QString &path)
{
    ffmpegcommand::runOrFail({"-f", "lavfi", "-i", "nullsrc=s=64x48:r=10:d=1,geq=lum='N*20':cb=128:cr=128", "-c:v",
                              "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", path});
}

int greyOf(const QImage &image) { return qGray(image.pixel(image.width() / 2, image.height() / 2)); }

// Frame n's grey after the limited-range conversion to RGB.
int frameGrey(int n) { return int(std::lround((20.0 * n - 16) * 255 / 219)); }

TEST(TransitionThumbnailerTest, FramesAreCachedPerTenth)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    makePreviewMovie(folder.filePath(QStringLiteral("push_left.mov")));
    QImage still(8, 8, QImage::Format_ARGB32);
    still.fill(Qt::red);
    ASSERT_TRUE(still.save(folder.filePath(QStringLiteral("push_left.png"))));

    const QVariantMap entry {{QStringLiteral("type"), QStringLiteral("push")},
                             {QStringLiteral("uniqueType"), QStringLiteral("push_left")}};
    bool ready = false;
    bool onMainThread = false;
    auto thumbnailer = TransitionThumbnailer::thumbnailerWith(
        entry,
        [&](const std::shared_ptr<const plat::MediaAsset> &asset) {
            ready = bool(asset);
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        },
        folder.path());
    ASSERT_TRUE(thumbnailer);
    EXPECT_EQ(thumbnailer->transitionType(), QStringLiteral("push_left"));
    QElapsedTimer timer;
    timer.start();
    while (!ready && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(ready);
    EXPECT_TRUE(onMainThread);
    EXPECT_NE(thumbnailer->asset(), thumbnailer->asset()); // a new asset on every call
    EXPECT_EQ(thumbnailer->image().pixel(1, 1), QColor(Qt::red).rgb());

    const QImage at51 = thumbnailer->imageAtUniformTime(0.51f);
    ASSERT_FALSE(at51.isNull());
    EXPECT_LE(at51.width(), 512);
    EXPECT_NEAR(greyOf(at51), frameGrey(5), 3);
    const QImage at59 = thumbnailer->imageAtUniformTime(0.59f);
    EXPECT_EQ(at59.cacheKey(), at51.cacheKey()); // the frame made for 0.51
    const QImage at60 = thumbnailer->imageAtUniformTime(0.6f);
    EXPECT_NE(at60.cacheKey(), at51.cacheKey());
    EXPECT_NEAR(greyOf(at60), frameGrey(6), 3);
    EXPECT_NEAR(greyOf(thumbnailer->imageAtUniformTime(1.0f)), frameGrey(9), 3); // the last frame

    struct Case
    {
        double time;
        double key;
    };
    for (const Case c : {Case {0.57, 0.5}, Case {0.5, 0.5}, Case {0.99, 0.9}, Case {0.6, 0.6}, Case {1.0, 1.0},
                         Case {0.0, 0.0}, Case {0.3, 0.3}})
        EXPECT_DOUBLE_EQ(TransitionThumbnailer::cacheKeyForTime(c.time), c.key) << c.time;
}

TEST(TransitionThumbnailerTest, MissingResourcesAndEntries)
{
    QTemporaryDir folder;
    EXPECT_FALSE(TransitionThumbnailer::thumbnailerWith({{QStringLiteral("name"), QStringLiteral("Push")}}, nullptr,
                                                        folder.path()));
    bool called = false;
    auto thumbnailer = TransitionThumbnailer::thumbnailerWith(
        {{QStringLiteral("type"), QStringLiteral("crossfade")}}, [&](const auto &) { called = true; }, folder.path());
    ASSERT_TRUE(thumbnailer);
    EXPECT_EQ(thumbnailer->transitionType(), QStringLiteral("crossfade"));
    EXPECT_FALSE(thumbnailer->asset());
    EXPECT_TRUE(thumbnailer->image().isNull());
    EXPECT_TRUE(thumbnailer->imageAtUniformTime(0.5f).isNull());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_FALSE(called);
}

TEST(TransitionThumbnailerTest, EveryKindOfTheListHasItsShippedPreview)
{
    // The sample pictures: the first blue, the second orange.
    const auto blue = [](const QImage &image) {
        const QColor c = image.pixelColor(image.width() / 16, image.height() / 12);
        return c.blue() > c.red() + 40;
    };
    const auto orange = [](const QImage &image) {
        const QColor c = image.pixelColor(image.width() / 16, image.height() / 12);
        return c.red() > c.blue() + 40;
    };
    const QVariantList entries = TransitionFactory::discreteTransitions();
    ASSERT_GE(entries.size(), 12);
    for (const QVariant &item : entries) {
        const QVariantMap entry = item.toMap();
        const std::string name = entry.value(QStringLiteral("name")).toString().toStdString();
        bool ready = false;
        auto thumbnailer = TransitionThumbnailer::thumbnailerWith(
            entry, [&](const std::shared_ptr<const plat::MediaAsset> &asset) { ready = bool(asset); });
        ASSERT_TRUE(thumbnailer) << name;
        EXPECT_EQ(thumbnailer->image().size(), QSize(256, 144)) << name;
        QElapsedTimer timer;
        timer.start();
        while (!ready && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(ready) << name;
        const QImage first = thumbnailer->imageAtUniformTime(0.0f);
        const QImage last = thumbnailer->imageAtUniformTime(1.0f);
        ASSERT_FALSE(first.isNull()) << name;
        EXPECT_EQ(first.size(), QSize(512, 288)) << name;
        EXPECT_TRUE(blue(first)) << name << ": the preview starts on the first picture";
        EXPECT_TRUE(orange(last)) << name << ": and ends on the second";
    }
}

} // namespace
