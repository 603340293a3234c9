// The downmixer and the remixer on generated movies; results are decoded again.
#include "QLXAVFoundation/Source/Audio/MovieAAC2chDownmixer.h"
#include "QLXAVFoundation/Source/Audio/MovieAudioRemixer.h"

#include "tests/Platform/Media/MovieProbe.h"
#include "tests/QLXAVFoundation/Audio/MovieFixtures.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

using moviefixtures::AudioTrackSpec;
using moviefixtures::writeFixture;

struct MixResult
{
    bool success = false;
    QString path;
    plat::ErrorPtr error;
    std::thread::id thread;
};

MixResult downmix(const std::shared_ptr<MovieAAC2chDownmixer> &downmixer, const QString &path)
{
    moviefixtures::Awaited<MixResult> awaited;
    downmixer->downmixMovieTo2AudioChannels(path, [&](bool ok, const QString &result, const plat::ErrorPtr &error) {
        awaited.add({ok, result, error, std::this_thread::get_id()});
    });
    EXPECT_TRUE(awaited.wait());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(awaited.results.size(), 1u) << "the completion comes once";
    return awaited.results.empty() ? MixResult {} : awaited.results.front();
}

TEST(MovieDownmixTest, MixesManyTracksIntoOneStereoAacBesideTheCopiedVideo)
{
    QTemporaryDir dir;
    struct Row
    {
        const char *label;
        QString name;
        std::vector<AudioTrackSpec> audio;
        QString format; // of the result
        double hz; // 0: two tones mixed
    };
    const Row rows[] = {
        {"two mono tracks", "two.mov", {{1, 440}, {1, 1000}}, "mov,mp4,m4a,3gp,3g2,mj2", 0},
        {"one six-channel track", "six.mov", {{6, 440}}, "mov,mp4,m4a,3gp,3g2,mj2", 440},
        {"upper-case name", "UPPER.MOV", {{1, 440}, {1, 440}}, "mov,mp4,m4a,3gp,3g2,mj2", 440},
    };
    for (const Row &row : rows) {
        const QString source = dir.filePath(row.name);
        ASSERT_TRUE(writeFixture(source, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecH264, row.audio)) << row.label;
        auto downmixer = MovieAAC2chDownmixer::create();
        std::atomic<int> progressCalls {0};
        downmixer->setProgressHandler([&](float) { ++progressCalls; });
        const MixResult result = downmix(downmixer, source);
        ASSERT_TRUE(result.success) << row.label << (result.error ? result.error->description().toStdString() : "");
        EXPECT_NE(result.path, source);
        EXPECT_EQ(QFileInfo(result.path).fileName(), row.name);
        EXPECT_TRUE(QFileInfo(result.path).absolutePath().section('/', -1).startsWith("audio-downmixed_"));
        EXPECT_FLOAT_EQ(downmixer->progress(), 1.0f);

        const auto before = movieprobe::probeMovie(source);
        const auto after = movieprobe::probeMovie(result.path);
        ASSERT_EQ(after.tracks.size(), 2u) << row.label;
        const auto *video = after.track("screen");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->codecName, "h264");
        EXPECT_EQ(video->packetCount, before.track("screen")->packetCount) << "video copied as stored";
        const auto &audio = after.tracks[1];
        EXPECT_EQ(audio.codecName, "aac");
        EXPECT_EQ(audio.channels, 2);
        EXPECT_NEAR(audio.audioSeconds(), 1.0, 0.06) << "mixed, not one track after another";
        if (row.hz > 0) {
            EXPECT_NEAR(audio.toneHz, row.hz, 5) << row.label;
        }
        // Upper case ".MOV" stays a QuickTime movie (brand "qt  ").
        QFile file(result.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.read(64).contains("qt  ")) << row.label;
        file.close();

        const QString folder = QFileInfo(result.path).absolutePath();
        downmixer.reset();
        EXPECT_FALSE(QFileInfo::exists(result.path)) << "removed with the downmixer";
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

TEST(MovieDownmixTest, NothingToDoAnswersTheMovieItself)
{
    QTemporaryDir dir;
    const struct
    {
        QString name;
        std::vector<AudioTrackSpec> audio;
    } rows[] = {{"stereo.mov", {{2, 440}}}, {"mono.mov", {{1, 440}}}, {"silent.mov", {}}};
    for (const auto &row : rows) {
        const QString source = dir.filePath(row.name);
        ASSERT_TRUE(writeFixture(source, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecJPEG, row.audio));
        auto downmixer = MovieAAC2chDownmixer::create();
        bool progressed = false;
        downmixer->setProgressHandler([&](float) { progressed = true; });
        const MixResult result = downmix(downmixer, source);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.path, source);
        EXPECT_FALSE(progressed);
        EXPECT_TRUE(downmixer->filesToDeleteWhenDone().isEmpty());
    }
}

TEST(MovieDownmixTest, FailsRatherThanDropTheVideo)
{
    QTemporaryDir dir;
    // ProRes in a file named .m4v: an MPEG-4 result cannot hold it.
    const QString mov = dir.filePath("prores.mov");
    ASSERT_TRUE(writeFixture(mov, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecProRes422, {{1, 440}, {1, 880}}));
    const QString source = dir.filePath("prores.m4v");
    ASSERT_TRUE(QFile::rename(mov, source));
    auto downmixer = MovieAAC2chDownmixer::create();
    const MixResult result = downmix(downmixer, source);
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), plat::MovieAudioMixdown::kVideoNotCopied);
    EXPECT_TRUE(result.path.isEmpty());
    for (const QString &file : downmixer->filesToDeleteWhenDone())
        EXPECT_FALSE(QFileInfo::exists(file)) << "no half-written result";
    EXPECT_TRUE(QFileInfo::exists(source)) << "the movie is untouched";

    const MixResult unreadable = downmix(MovieAAC2chDownmixer::create(), dir.filePath("missing.mov"));
    EXPECT_FALSE(unreadable.success);
}

TEST(MovieDownmixTest, CancelReportsAFailureAndRemovesTheFiles)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("long.mov");
    ASSERT_TRUE(writeFixture(source, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecJPEG, {{1, 440}, {1, 880}}, 20.0))
        << "fixture";
    auto downmixer = MovieAAC2chDownmixer::create();
    // Cancelled from the first progress report, while the mix runs.
    downmixer->setProgressHandler([&](float) { downmixer->cancel(); });
    moviefixtures::Awaited<MixResult> awaited;
    downmixer->downmixMovieTo2AudioChannels(source, [&](bool ok, const QString &path, const plat::ErrorPtr &error) {
        awaited.add({ok, path, error, std::this_thread::get_id()});
    });
    ASSERT_TRUE(awaited.wait());
    EXPECT_FALSE(awaited.results[0].success);
    ASSERT_TRUE(awaited.results[0].error);
    EXPECT_EQ(awaited.results[0].error->code(), plat::MovieAudioMixdown::kCancelled)
        << awaited.results[0].error->description().toStdString();
    QDir temp(QDir::tempPath());
    for (const QString &file : downmixer->filesToDeleteWhenDone())
        EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(MovieRemixTest, MixesUnlessOneTrackHasTheWantedFormat)
{
    QTemporaryDir dir;
    struct Row
    {
        const char *label;
        std::vector<AudioTrackSpec> audio;
        bool remixed;
    };
    const Row rows[] = {
        {"one aac stereo track", {{2, 440, true}}, false},
        {"no audio", {}, false},
        {"one pcm track", {{2, 440, false}}, true},
        {"two aac tracks of the same format", {{2, 440, true}, {2, 440, true}}, true},
    };
    int n = 0;
    for (const Row &row : rows) {
        const QString source = dir.filePath(QStringLiteral("remix%1.mov").arg(++n));
        ASSERT_TRUE(writeFixture(source, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecJPEG, row.audio)) << row.label;
        auto remixer = MovieAudioRemixer::remixerWithAudioFormat(plat::kAudioFormatIDMPEG4AAC, 2);
        moviefixtures::Awaited<MixResult> awaited;
        const auto caller = std::this_thread::get_id();
        remixer->remixMovie(source, [&](bool ok, const QString &path, const plat::ErrorPtr &error) {
            awaited.add({ok, path, error, std::this_thread::get_id()});
        });
        ASSERT_TRUE(awaited.wait()) << row.label;
        const MixResult &result = awaited.results.front();
        ASSERT_TRUE(result.success) << row.label;
        if (!row.remixed) {
            EXPECT_EQ(result.path, source) << row.label;
            EXPECT_EQ(result.thread, caller) << "answered on the calling thread";
            continue;
        }
        EXPECT_TRUE(QFileInfo(result.path).absolutePath().section('/', -1).startsWith("audio-mixed_"));
        const auto after = movieprobe::probeMovie(result.path);
        ASSERT_EQ(after.tracks.size(), 2u) << row.label;
        EXPECT_EQ(after.tracks[1].codecName, "aac");
        EXPECT_NEAR(after.tracks[1].audioSeconds(), 1.0, 0.06) << "same-format tracks are mixed, not joined";
        EXPECT_NEAR(after.tracks[1].toneHz, 440, 5);
    }
}

} // namespace
