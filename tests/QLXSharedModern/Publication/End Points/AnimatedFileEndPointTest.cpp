// Publishing movies as animated images beside them, through the real encoder
// on movies made with ffmpeg.
#include "tests/support/VkTest.h"

#include "QLXSharedModern/Publication/End Points/AnimatedFileEndPoint.h"
#include "QLXSharedModern/Publication/End Points/EndPointFactory.h"
#include "QLXSharedModern/Publication/ExportOption.h"

#include "Platform/Desktop/Opener.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString makeMovie(const QTemporaryDir &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                            "testsrc=size=64x48:rate=30:duration=1", "-c:v", "mpeg4", path});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().constData();
    return path;
}

int pictureCount(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                            "stream=nb_read_frames", "-of", "csv=p=0", path});
    probe.waitForFinished(60000);
    return probe.readAllStandardOutput().trimmed().toInt();
}

} // namespace

TEST(AnimatedFileEndPointTest, TheFactoryMakesBothKinds)
{
    auto &factory = EndPointFactory::factory();
    const auto gif = std::dynamic_pointer_cast<AnimatedFileEndPoint>(
        factory.endPointWithName(QStringLiteral("Animated GIF"), nullptr));
    const auto png = std::dynamic_pointer_cast<AnimatedFileEndPoint>(
        factory.endPointWithName(QStringLiteral("Animated PNG"), nullptr));
    ASSERT_TRUE(gif && png);
    EXPECT_TRUE(gif->isAnimatedGIF());
    EXPECT_FALSE(png->isAnimatedGIF());
    EXPECT_EQ(gif->defaultFrameRate(), 5);
    EXPECT_EQ(png->defaultFrameRate(), 15);
    EXPECT_EQ(png->publishingActionDescription(), QStringLiteral("Creating animated PNG..."));
    EXPECT_EQ(png->sharingTabType(), QStringLiteral("GIF"));
    EXPECT_TRUE(png->deleteEncodedFileAfterPublish());
    EXPECT_FALSE(png->supportsAudio());
}

TEST(AnimatedFileEndPointTest, WritesBesideTheMovieWithoutReplacingAndAtTheOptionsRate)
{
    QTemporaryDir folder;
    const QString movie = makeMovie(folder, QStringLiteral("movie.mov"));
    for (const char *taken : {"movie.gif", "movie-2.gif"}) {
        QFile file(folder.filePath(QString::fromLatin1(taken)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    auto recording = std::make_shared<plat::RecordingOpener>();
    plat::Opener::setShared(recording);
    plat::UserDefaults::standardUserDefaults().setBool(true, kOpenNewEncodeInFinderWhenDone);

    for (const bool gif : {true, false}) {
        auto endPoint = PublishingEndPoint::endpointWithDescription<AnimatedFileEndPoint>(
            QStringLiteral("Animated"), nullptr, std::make_shared<ServiceDescription>());
        endPoint->setIsAnimatedGIF(gif);
        auto option = ExportOption::absoluteOptionWithSize(QSizeF(64, 48), 10.0f, QStringLiteral("avc1"), 1.0);
        endPoint->setExportOption(option);
        QList<std::tuple<double, bool, bool>> reports;
        endPoint->publishFilePath(movie, [&](const PublishingEndPointPtr &, double progress, bool finished,
                                             bool success, const plat::ErrorPtr &) {
            reports.append({progress, finished, success});
            return false;
        });
        ASSERT_TRUE(endPoint->encoder());
        EXPECT_DOUBLE_EQ(endPoint->encoder()->frameRate(), 10.0);
        ASSERT_TRUE(vktest::waitUntil([&] { return !reports.isEmpty() && std::get<1>(reports.last()); }, 60000));
        EXPECT_TRUE(std::get<2>(reports.last()));
        EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const auto &r) { return std::get<1>(r); }), 1);
        EXPECT_FALSE(endPoint->encoder());
        const QString expected = folder.filePath(gif ? QStringLiteral("movie-3.gif") : QStringLiteral("movie.png"));
        EXPECT_EQ(endPoint->publicationURL(), QUrl::fromLocalFile(expected));
        EXPECT_EQ(pictureCount(expected), 10);
    }
    QFile kept(folder.filePath(QStringLiteral("movie.gif")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_EQ(recording->requests().size(), 2);
    plat::UserDefaults::standardUserDefaults().setBool(false, kOpenNewEncodeInFinderWhenDone);
    plat::Opener::setShared(nullptr);
}

TEST(AnimatedFileEndPointTest, AFailedEncodeReportsOnceAndWritesNothing)
{
    QTemporaryDir folder;
    const QString notAMovie = folder.filePath(QStringLiteral("broken.mov"));
    QFile file(notAMovie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
    file.close();
    auto endPoint = PublishingEndPoint::endpointWithDescription<AnimatedFileEndPoint>(
        QStringLiteral("Animated GIF"), nullptr, std::make_shared<ServiceDescription>());
    int finals = 0;
    plat::ErrorPtr failure;
    endPoint->publishFilePath(notAMovie, [&](const PublishingEndPointPtr &, double, bool finished, bool success,
                                             const plat::ErrorPtr &error) {
        if (finished) {
            ++finals;
            EXPECT_FALSE(success);
            failure = error;
        }
        return false;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return finals > 0; }, 30000));
    vktest::spinEventLoop(200);
    EXPECT_EQ(finals, 1);
    EXPECT_TRUE(failure);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("broken.gif"))));
}
