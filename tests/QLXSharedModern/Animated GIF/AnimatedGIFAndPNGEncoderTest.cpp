#include "QLXSharedModern/Animated GIF/AnimatedGIFAndPNGEncoder.h"

#include "tests/Platform/Media/AnimatedImageProbe.h"
#include "tests/support/VkTest.h"
#include "tests/support/FFmpegCommand.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

bool runFfmpeg(const QStringList &arguments) { return ffmpegcommand::runOrFail(arguments, 120000); }

// A lossless 30 fps movie in which every frame of the first two seconds has
// its own flat colour: red steps each frame, blue each ten frames.
QString makeMovie(const QTemporaryDir &folder, const QString &name, double seconds, const QStringList &extra = {})
{
    const QString path = folder.filePath(name);
    const QString source = ffmpegcommand::steppedColourSource(kWidth, kHeight, seconds);
    runFfmpeg(QStringList {"-f", "lavfi", "-i", source, "-c:v", "png"} + extra + QStringList {path});
    return path;
}

struct EncodeRun
{
    std::vector<double> progress;
    std::vector<bool> progressOnMain;
    int completions = 0;
    bool success = false;
    bool completionOnMain = false;
    QUrl output;
    plat::ErrorPtr error;
    std::size_t progressBeforeCompletion = 0;
};

// Starts the encode and spins the main loop until its completion (or the time-out).
void encode(AnimatedGIFAndPNGEncoder &encoder, const QString &movie, const QString &output, EncodeRun &run,
            int timeoutMs = 60000)
{
    encoder.setProgressHandler([&run](double fraction) {
        run.progress.push_back(fraction);
        run.progressOnMain.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    });
    encoder.startEncoding(QUrl::fromLocalFile(movie), QUrl::fromLocalFile(output),
                          [&run](bool success, const QUrl &url, const plat::ErrorPtr &error) {
                              ++run.completions;
                              run.success = success;
                              run.output = url;
                              run.error = error;
                              run.completionOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
                              run.progressBeforeCompletion = run.progress.size();
                          });
    EXPECT_EQ(run.completions, 0) << "reported before startEncoding returned";
    vktest::waitUntil([&] { return run.completions > 0; }, timeoutMs);
    vktest::spinEventLoop(100); // a second report would arrive here
}

// Each picture against the source frame shown at its time.
void expectPicturesMatchSource(const QString &animated, const QString &movie, std::size_t count, double rate)
{
    const auto pictures = animatedprobe::decodePictures(animated, kWidth, kHeight);
    const auto source = animatedprobe::decodePictures(movie, kWidth, kHeight);
    ASSERT_EQ(pictures.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto frame = std::min(source.size() - 1, std::size_t(std::floor(double(i) * 30.0 / rate + 1e-9)));
        EXPECT_LT(animatedprobe::meanDifference(pictures[i], source[frame]), 2.0) << "picture " << i;
    }
}

TEST(AnimatedGIFAndPNGEncoderTest, TenSecondsAtFivePerSecondGiveFiftyGifPictures)
{
    QTemporaryDir folder;
    const QString movie = makeMovie(folder, QStringLiteral("ten.mov"), 10.0);
    const QString output = folder.filePath(QStringLiteral("ten.gif"));
    AnimatedGIFAndPNGEncoder encoder;
    EXPECT_EQ(encoder.frameRate(), 5.0);
    EXPECT_EQ(encoder.encoderType(), plat::kImageTypeGIF);
    EncodeRun run;
    encode(encoder, movie, output, run);
    ASSERT_EQ(run.completions, 1);
    ASSERT_TRUE(run.success) << (run.error ? run.error->description().toStdString() : "");
    EXPECT_TRUE(run.completionOnMain);
    EXPECT_EQ(run.output, QUrl::fromLocalFile(output));
    EXPECT_FALSE(encoder.isEncoding());

    ASSERT_EQ(run.progress.size(), 50u);
    EXPECT_EQ(run.progressBeforeCompletion, 50u);
    EXPECT_DOUBLE_EQ(run.progress.back(), 1.0);
    for (std::size_t i = 0; i < run.progress.size(); ++i) {
        EXPECT_DOUBLE_EQ(run.progress[i], double(i + 1) / 50.0);
        EXPECT_TRUE(run.progressOnMain[i]);
    }

    const auto facts = animatedprobe::readFile(output);
    ASSERT_TRUE(facts.valid);
    EXPECT_EQ(facts.width, kWidth);
    EXPECT_EQ(facts.height, kHeight);
    EXPECT_EQ(facts.loopCount, 0);
    EXPECT_FALSE(facts.globalColourTable);
    EXPECT_EQ(facts.gifDelays, std::vector<int>(50, 20));
    expectPicturesMatchSource(output, movie, 50, 5.0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "a temporary file is left";
}

TEST(AnimatedGIFAndPNGEncoderTest, ApngAtFifteenPerSecond)
{
    QTemporaryDir folder;
    const QString movie = makeMovie(folder, QStringLiteral("two.mov"), 2.0);
    const QString output = folder.filePath(QStringLiteral("two.png"));
    AnimatedGIFAndPNGEncoder encoder;
    encoder.setFrameRate(15.0);
    encoder.setEncoderType(plat::kImageTypePNG);
    EncodeRun run;
    encode(encoder, movie, output, run);
    ASSERT_EQ(run.completions, 1);
    ASSERT_TRUE(run.success) << (run.error ? run.error->description().toStdString() : "");
    EXPECT_EQ(run.progress.size(), 30u);
    const auto facts = animatedprobe::readFile(output);
    ASSERT_TRUE(facts.valid);
    EXPECT_EQ(facts.loopCount, 0);
    EXPECT_EQ(facts.apngFrameCount, 30);
    EXPECT_EQ(facts.apngDelays, (std::vector<std::pair<int, int>>(30, {1, 15})));
    expectPicturesMatchSource(output, movie, 30, 15.0);
}

TEST(AnimatedGIFAndPNGEncoderTest, PicturesAreUprightForARotatedMovie)
{
    QTemporaryDir folder;
    // Left half red, right half blue; the display matrix turns it a quarter.
    const QString plain = folder.filePath(QStringLiteral("plain.mov"));
    runFfmpeg({"-f", "lavfi", "-i",
               QStringLiteral("nullsrc=s=%1x%2:r=30:d=1,format=gbrp,geq=r='if(lt(X,W/2),250,0)':g=0:"
                              "b='if(lt(X,W/2),0,250)'")
                   .arg(kWidth)
                   .arg(kHeight),
               "-c:v", "png", plain});
    const QString movie = folder.filePath(QStringLiteral("turned.mov"));
    runFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", movie});
    const QString output = folder.filePath(QStringLiteral("turned.gif"));
    AnimatedGIFAndPNGEncoder encoder;
    EncodeRun run;
    encode(encoder, movie, output, run);
    ASSERT_TRUE(run.success) << (run.error ? run.error->description().toStdString() : "");
    const auto facts = animatedprobe::readFile(output);
    EXPECT_EQ(facts.width, kHeight);
    EXPECT_EQ(facts.height, kWidth);
    EXPECT_EQ(facts.gifDelays.size(), 5u);
    // ffmpeg turns pictures upright by the same matrix.
    const auto pictures = animatedprobe::decodePictures(output, kHeight, kWidth);
    const auto upright = animatedprobe::decodePictures(movie, kHeight, kWidth);
    ASSERT_FALSE(pictures.empty());
    ASSERT_FALSE(upright.empty());
    EXPECT_LT(animatedprobe::meanDifference(pictures.front(), upright.front()), 2.0);
}

TEST(AnimatedGIFAndPNGEncoderTest, PictureCountIsTheWholePicturesOfTheDuration)
{
    struct Case
    {
        double seconds;
        double rate;
        std::uint64_t count;
    };
    const std::vector<Case> cases = {
        {10.0, 5.0, 50}, {10.0, 15.0, 150},   {10.0, 4.0, 40},     {2.1, 5.0, 10},
        {0.1, 5.0, 0},   {1.0, 1.0 / 3.0, 0}, {9.0, 1.0 / 3.0, 3}, {10.0, 0.0, 0},
        {10.0, -5.0, 0}, {10.0, NAN, 0},      {10.0, INFINITY, 0}, {NAN, 5.0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AnimatedGIFAndPNGEncoder::pictureCount(c.seconds, c.rate), c.count)
            << c.seconds << " s at " << c.rate;
}

TEST(AnimatedGIFAndPNGEncoderTest, FailuresGiveOneReportAndNoFile)
{
    QTemporaryDir folder;
    const QString movie = makeMovie(folder, QStringLiteral("one.mov"), 1.0);
    const QString shortMovie = makeMovie(folder, QStringLiteral("short.mov"), 0.1);
    const QString sound = folder.filePath(QStringLiteral("sound.m4a"));
    runFfmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", sound});
    const QString existing = folder.filePath(QStringLiteral("existing.gif"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    struct Case
    {
        const char *name;
        QString movie;
        QString output;
        double rate;
        const char *message; // the start of the error's text
    };
    const std::vector<Case> cases = {
        {"sound only", sound, folder.filePath("a.gif"), 5.0, "Error loading recording."},
        {"missing movie", folder.filePath("none.mov"), folder.filePath("b.gif"), 5.0, "Error loading recording."},
        {"shorter than one picture", shortMovie, folder.filePath("c.gif"), 5.0, "The recording"},
        {"zero rate", movie, folder.filePath("d.gif"), 0.0, "Cannot make an animated image"},
        {"negative rate", movie, folder.filePath("e.gif"), -5.0, "Cannot make an animated image"},
        {"rate not a number", movie, folder.filePath("f.gif"), NAN, "Cannot make an animated image"},
        {"output exists", movie, existing, 5.0, "\""},
        {"output folder missing", movie, folder.filePath("gone/g.gif"), 5.0, "Cannot write"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AnimatedGIFAndPNGEncoder encoder;
        encoder.setFrameRate(c.rate);
        EncodeRun run;
        encode(encoder, c.movie, c.output, run, 10000);
        EXPECT_EQ(run.completions, 1);
        EXPECT_FALSE(run.success);
        EXPECT_TRUE(run.completionOnMain);
        EXPECT_TRUE(run.output.isEmpty());
        ASSERT_TRUE(run.error);
        EXPECT_TRUE(run.error->localizedDescription().startsWith(QString::fromUtf8(c.message)))
            << run.error->localizedDescription().toStdString();
        EXPECT_TRUE(run.progress.empty());
        EXPECT_FALSE(encoder.isEncoding());
        if (c.output != existing) {
            EXPECT_FALSE(QFile::exists(c.output));
        }
    }
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral(".*.gif.*")}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST(AnimatedGIFAndPNGEncoderTest, CancelledEncodeReportsNothingAndLeavesNoFile)
{
    QTemporaryDir folder;
    const QString movie = makeMovie(folder, QStringLiteral("long.mov"), 10.0);
    const QString output = folder.filePath(QStringLiteral("long.gif"));
    AnimatedGIFAndPNGEncoder encoder;
    encoder.setFrameRate(30.0);
    int completions = 0;
    int progressAfterCancel = 0;
    bool cancelled = false;
    encoder.setProgressHandler([&](double) { progressAfterCancel += cancelled ? 1 : 0; });
    encoder.startEncoding(QUrl::fromLocalFile(movie), QUrl::fromLocalFile(output),
                          [&](bool, const QUrl &, const plat::ErrorPtr &) { ++completions; });
    EXPECT_TRUE(encoder.isEncoding());
    encoder.cancelEncoding();
    cancelled = true;
    EXPECT_TRUE(vktest::waitUntil([&] { return !encoder.isEncoding(); }, 30000));
    vktest::spinEventLoop(200);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(progressAfterCancel, 0);
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("long.mov")});
}

TEST(AnimatedGIFAndPNGEncoderTest, DestroyingTheEncoderMidwayLeavesNoFile)
{
    QTemporaryDir folder;
    const QString movie = makeMovie(folder, QStringLiteral("long.mov"), 10.0);
    const QString output = folder.filePath(QStringLiteral("long.png"));
    int completions = 0;
    {
        AnimatedGIFAndPNGEncoder encoder;
        encoder.setEncoderType(plat::kImageTypePNG);
        encoder.setFrameRate(30.0);
        encoder.startEncoding(QUrl::fromLocalFile(movie), QUrl::fromLocalFile(output),
                              [&](bool, const QUrl &, const plat::ErrorPtr &) { ++completions; });
        vktest::spinEventLoop(20);
    }
    vktest::spinEventLoop(200);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("long.mov")});
}

TEST(AnimatedGIFAndPNGEncoderTest, TheEncoderMayBeReleasedFromItsOwnHandler)
{
    QTemporaryDir folder;
    const QString movie = makeMovie(folder, QStringLiteral("one.mov"), 1.0);
    auto encoder = std::make_unique<AnimatedGIFAndPNGEncoder>();
    int completions = 0;
    bool succeeded = false;
    encoder->startEncoding(QUrl::fromLocalFile(movie), QUrl::fromLocalFile(folder.filePath(QStringLiteral("o.gif"))),
                           [&](bool success, const QUrl &, const plat::ErrorPtr &) {
                               ++completions;
                               succeeded = success;
                               encoder.reset(); // as a sharing service drops its encoder when it is told
                           });
    EXPECT_TRUE(vktest::waitUntil([&] { return completions > 0; }, 30000));
    vktest::spinEventLoop(100);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(succeeded);
    EXPECT_FALSE(encoder);
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("o.gif"))));
}

TEST(AnimatedGIFAndPNGEncoderTest, OnlyGifAndPngTypesAreTaken)
{
    AnimatedGIFAndPNGEncoder encoder;
    encoder.setEncoderType(QStringLiteral("public.jpeg"));
    EXPECT_EQ(encoder.encoderType(), plat::kImageTypeGIF);
    encoder.setEncoderType(plat::kImageTypePNG);
    EXPECT_EQ(encoder.encoderType(), plat::kImageTypePNG);
    encoder.setEncoderType(QString());
    EXPECT_EQ(encoder.encoderType(), plat::kImageTypePNG);
}

} // namespace
