// The end of an encode: the file names beside the final movie, the audio
// creators (the project's mix into M4A, decoded again: a segment's fades at
// half volume are heard section by section; a pass-through file) and the
// combiner that joins video and sound with exactly one final report: a
// success replaces the placeholder and removes the temporary files, the sound
// starts at its offset from the encoding range; a failure or a cancel keeps
// whatever the user had at the final path.
#include "QLXSharedEditing/Source/Encoding/AVExportSessionAssetCombiner.h"
#include "QLXSharedEditing/Source/Encoding/AudioCreatorForOSGScene.h"
#include "QLXSharedEditing/Source/Encoding/EncoderUtilities.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedModern/Publication/ExportOption.h"

#include "tests/Platform/Audio/Units/UnitTestSignals.h"
#include "tests/Platform/Media/Playback/NumberedClip.h"
#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/support/VkTest.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Media/AssetReader.h"
#include "Platform/Media/MediaAsset.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime mergeSeconds(double s) { return MediaTime::makeWithSeconds(s, 48000); }

struct Reports
{
    std::mutex mutex;
    int finals = 0;
    int progressAfterFinal = 0;
    bool success = false;
    plat::ErrorPtr error;

    AVExportSessionAssetCombiner::Handler handler()
    {
        return [this](AVExportSessionAssetCombiner &, bool completed, bool ok, plat::ErrorPtr failure) {
            std::lock_guard lock(mutex);
            if (completed) {
                ++finals;
                success = ok;
                error = failure;
            } else if (finals > 0) {
                ++progressAfterFinal;
            }
            return true;
        };
    }
    int finalCount()
    {
        std::lock_guard lock(mutex);
        return finals;
    }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct MergeFiles
{
    QTemporaryDir folder;
    QString video, audio, final;
    MergeFiles()
    {
        const auto movie = numberedclip::make(folder, "Clip-video.mov", "30", 2.0);
        const auto tone = numberedclip::make(folder, "tone-src.mov", "30", 3.0, 1000, QStringLiteral("aac"));
        video = movie.path;
        audio = folder.filePath("Clip-audio.m4a");
        ffmpegcommand::runOrFail({"-i", tone.path, "-vn", "-c:a", "copy", audio});
        final = folder.filePath("Clip.mov");
        writeFile(final, QByteArray()); // the encode's placeholder
    }
};

// A project of one segment: a 2 s clip with a 1 kHz tone, in the project's
// assets. Null (with a test failure) when the clip cannot be made or loaded.
// The left channel of a file's sound track, decoded.
std::vector<float> decodedLeft(const QString &path, int trackID)
{
    std::vector<float> left;
    auto reader = plat::AssetReader::audioReader(path, trackID, {});
    EXPECT_TRUE(reader && reader->startReading());
    if (!reader)
        return left;
    while (auto sample = reader->copyNextSampleBuffer()) {
        const auto *data = reinterpret_cast<const float *>(sample->audioData().constData());
        for (std::int64_t i = 0; i < sample->numSamples(); ++i)
            left.push_back(data[2 * i]);
    }
    return left;
}

std::shared_ptr<GroupSegment> toneProject(const QTemporaryDir &scratch, assetfixtures::ProjectFolder &project)
{
    const auto tone = numberedclip::make(scratch, "tone.mov", "30", 2.0, 1000);
    const QString path = project.inAssets(QStringLiteral("tone.mov"));
    EXPECT_TRUE(QFile::copy(tone.path, path));
    const AssetPtr asset = project.manager->loadAndWaitForAsset(path);
    EXPECT_TRUE(asset);
    if (!asset)
        return nullptr;
    auto group = GroupSegment::groupWithTimeRange(MediaTimeRange::zero());
    EXPECT_TRUE(group->addSegment(AssetSegment::segmentWithAsset(asset), nullptr));
    return group;
}

} // namespace

TEST(EncoderUtilities, TemporaryNamesBesideTheFinalMovie)
{
    auto option = std::make_shared<ExportOption>();
    option->setVideoExtension(QStringLiteral("mov"));
    EXPECT_EQ(EncoderUtilities::temporaryURLUsingBase("/movies/Clip.mp4", "video", option),
              QStringLiteral("/movies/Clip-video.mov"));
    EXPECT_EQ(EncoderUtilities::temporaryURLUsingBase("/movies/My.Clip.mov", "audio", option),
              QStringLiteral("/movies/My.Clip-audio.mov"));

    // Names already taken are passed over, never reused.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString final = folder.filePath("Clip.mp4");
    EXPECT_EQ(EncoderUtilities::unusedTemporaryURLUsingBase(final, "audio", option), folder.filePath("Clip-audio.mov"));
    writeFile(folder.filePath("Clip-audio.mov"), "somebody's");
    writeFile(folder.filePath("Clip-audio-2.mov"), "somebody else's");
    EXPECT_EQ(EncoderUtilities::unusedTemporaryURLUsingBase(final, "audio", option),
              folder.filePath("Clip-audio-3.mov"));
}

TEST(AVExportSessionAssetCombiner, MergesWithOneFinalReportAndTheSoundAtItsOffset)
{
    MergeFiles f;
    auto combiner = std::make_shared<AVExportSessionAssetCombiner>();
    Reports reports;
    // The encode covers 0.5-2.5 s of the project: the sound from 0.5 s plays from 0.
    combiner->flattenAudioAndVideo(QSizeF(160, 32), f.video, f.audio, f.final, plat::ExportSession::kPresetPassthrough,
                                   plat::ExportSession::kFileTypeQuickTimeMovie,
                                   MediaTimeRange::make(mergeSeconds(0.5), mergeSeconds(2.0)), reports.handler());
    ASSERT_TRUE(vktest::waitUntil([&] { return reports.finalCount() > 0; }, 30000));
    vktest::spinEventLoop(300);
    EXPECT_EQ(reports.finalCount(), 1);
    EXPECT_EQ(reports.progressAfterFinal, 0);
    ASSERT_TRUE(reports.success) << (reports.error ? reports.error->localizedDescription().toStdString() : "");
    EXPECT_TRUE(combiner->completed());
    EXPECT_FALSE(QFile::exists(f.video));
    EXPECT_FALSE(QFile::exists(f.audio));
    const auto merged = plat::MediaAsset::assetWithPath(f.final);
    ASSERT_TRUE(merged);
    const auto pictures = merged->tracksWithMediaType(plat::MediaAssetTrack::MediaType::Video);
    const auto sounds = merged->tracksWithMediaType(plat::MediaAssetTrack::MediaType::Audio);
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_EQ(sounds.size(), 1u);
    auto reader = plat::AssetReader::audioReader(f.final, sounds.front()->trackID(), {});
    ASSERT_TRUE(reader && reader->startReading());
    auto first = reader->copyNextSampleBuffer();
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->presentationTimeStamp().seconds(), 0.0, 0.03) << "the sound is not late by the range's start";
    EXPECT_NEAR(sounds.front()->timeRange().duration().seconds(), 2.0, 0.05);
}

TEST(AVExportSessionAssetCombiner, FailuresAndCancelsReportOnceAndKeepTheUsersFile)
{
    struct Case
    {
        const char *name;
        bool videoWithoutPictures;
        bool cancel;
    } cases[] = {{"video file without pictures", true, false}, {"cancelled", false, true}};
    for (const Case &c : cases) {
        MergeFiles f;
        writeFile(f.final, "the user's movie");
        auto combiner = std::make_shared<AVExportSessionAssetCombiner>();
        Reports reports;
        combiner->flattenAudioAndVideo(QSizeF(160, 32), c.videoWithoutPictures ? f.audio : f.video, f.audio, f.final,
                                       plat::ExportSession::kPresetPassthrough,
                                       plat::ExportSession::kFileTypeQuickTimeMovie,
                                       MediaTimeRange::make(MediaTime::zero(), mergeSeconds(2)), reports.handler());
        if (c.cancel)
            combiner->cancelExport();
        ASSERT_TRUE(vktest::waitUntil([&] { return reports.finalCount() > 0; }, 30000)) << c.name;
        vktest::spinEventLoop(300);
        EXPECT_EQ(reports.finalCount(), 1) << c.name;
        EXPECT_FALSE(reports.success) << c.name;
        EXPECT_TRUE(reports.error) << c.name;
        EXPECT_EQ(readFile(f.final), QByteArray("the user's movie")) << c.name;
        EXPECT_TRUE(QFile::exists(f.audio)) << c.name;
    }
    auto combiner = std::make_shared<AVExportSessionAssetCombiner>();
    EXPECT_THROW(combiner->flattenAudioAndVideo(QSizeF(), "a", "b", "c", plat::ExportSession::kPresetPassthrough,
                                                plat::ExportSession::kFileTypeQuickTimeMovie, MediaTimeRange::invalid(),
                                                {}),
                 plat::Exception);
}

TEST(AudioCreators, PassThroughAndTheProjectsMix)
{
    // Pass-through: done at once, and its file stays.
    QTemporaryDir scratch;
    const QString own = scratch.filePath("own.m4a");
    writeFile(own, "sound");
    auto passthrough = PassthroughAudioCreator::passthroughCreatorFor(own);
    int calls = 0;
    passthrough->beginAudioExport([&](bool ok, plat::ErrorPtr error) {
        ++calls;
        EXPECT_TRUE(ok);
        EXPECT_FALSE(error);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(passthrough->completed());
    EXPECT_EQ(passthrough->audioProgress(), 1.0);
    passthrough->_cleanupTemporaryFiles();
    EXPECT_TRUE(QFile::exists(own));

    plat::ErrorPtr error;
    EXPECT_FALSE(AudioCreatorForOSGScene::initWithOSGProject(nullptr, "/x/Clip.mov", nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("project cannot be nil"));

    // The project's mix: a tone segment, into "<final>-audio.mov". A file that
    // turns up at that name before the export starts is somebody's: it is
    // kept as it was and the sound goes to the next free name.
    assetfixtures::ProjectFolder project;
    const std::shared_ptr<GroupSegment> group = toneProject(scratch, project);
    ASSERT_TRUE(group);
    auto option = std::make_shared<ExportOption>();
    option->setVideoExtension(QStringLiteral("mov"));
    const QString final = scratch.filePath("Clip.mov");
    auto creator = AudioCreatorForOSGScene::initWithOSGProject(group, final, option, &error);
    ASSERT_TRUE(creator);
    EXPECT_EQ(creator->audioURL(), scratch.filePath("Clip-audio.mov"));
    const QString somebodys = creator->audioURL();
    writeFile(somebodys, "old");
    std::atomic<int> finished {0};
    std::atomic<bool> success {false};
    std::vector<double> progress;
    std::mutex progressMutex;
    creator->setProgressObserver([&](double p) {
        std::lock_guard lock(progressMutex);
        progress.push_back(p);
    });
    creator->beginAudioExport([&](bool ok, plat::ErrorPtr) {
        success = ok;
        ++finished;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return finished.load() > 0; }, 30000));
    vktest::spinEventLoop(200);
    EXPECT_EQ(finished.load(), 1);
    ASSERT_TRUE(success.load()) << (creator->audioEncodingError()
                                        ? creator->audioEncodingError()->localizedDescription().toStdString()
                                        : "");
    EXPECT_TRUE(creator->completed());
    EXPECT_EQ(creator->audioProgress(), 1.0);
    {
        std::lock_guard lock(progressMutex);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), 0.0);
        EXPECT_EQ(progress.back(), 1.0);
    }
    EXPECT_EQ(creator->audioURL(), scratch.filePath("Clip-audio-2.mov"));
    const auto written = plat::MediaAsset::assetWithPath(creator->audioURL());
    ASSERT_TRUE(written);
    EXPECT_NEAR(written->duration().seconds(), 2.0, 0.05);
    creator->_cleanupTemporaryFiles();
    EXPECT_FALSE(QFile::exists(creator->audioURL()));
    EXPECT_EQ(readFile(somebodys), QByteArray("old"));
}

TEST(AudioCreators, TheProjectsMixIsHeardWithItsFadesAtHalfVolume)
{
    // A 2 s tone at volume 0.5, faded in over its first
    // 0.5 s and out over its last 0.5 s: the mix, decoded again, rises,
    // holds and falls section by section.
    const bool transitions = Project::supportsTransitions();
    Project::setSupportsTransitions(false);
    struct Restore
    {
        bool value;
        ~Restore() { Project::setSupportsTransitions(value); }
    } restore {transitions};
    QTemporaryDir scratch;
    assetfixtures::ProjectFolder project;
    const auto tone = numberedclip::make(scratch, "tone.mov", "30", 2.0, 1000);
    const QString path = project.inAssets(QStringLiteral("tone.mov"));
    ASSERT_TRUE(QFile::copy(tone.path, path));
    const AssetPtr asset = project.manager->loadAndWaitForAsset(path);
    ASSERT_TRUE(asset);
    auto group = GroupSegment::groupWithTimeRange(MediaTimeRange::zero());
    const auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(
        asset, MediaTimeRange::make(mergeSeconds(0), mergeSeconds(2)),
        MediaTimeRange::make(mergeSeconds(0), mergeSeconds(2)));
    ASSERT_TRUE(group->addSegment(segment, nullptr));
    segment->setVolume(0.5f);
    ASSERT_TRUE(segment->volumeEffect() && segment->volumeEffect()->ramp());
    segment->volumeEffect()->ramp()->setRamp(0.5, 0.0, 1.0, 0.5, 1.0, 0.0);

    auto option = std::make_shared<ExportOption>();
    option->setVideoExtension(QStringLiteral("mov"));
    plat::ErrorPtr error;
    auto creator = AudioCreatorForOSGScene::initWithOSGProject(group, scratch.filePath("Clip.mov"), option, &error);
    ASSERT_TRUE(creator) << (error ? error->localizedDescription().toStdString() : "");
    std::atomic<int> finished {0};
    std::atomic<bool> success {false};
    creator->beginAudioExport([&](bool ok, plat::ErrorPtr) {
        success = ok;
        ++finished;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return finished.load() > 0; }, 30000));
    ASSERT_TRUE(success.load()) << (creator->audioEncodingError()
                                        ? creator->audioEncodingError()->localizedDescription().toStdString()
                                        : "");

    const auto written = plat::MediaAsset::assetWithPath(creator->audioURL());
    ASSERT_TRUE(written);
    const auto sounds = written->tracksWithMediaType(plat::MediaAssetTrack::MediaType::Audio);
    ASSERT_EQ(sounds.size(), 1u);
    const std::vector<float> left = decodedLeft(creator->audioURL(), sounds.front()->trackID());
    ASSERT_GE(left.size(), std::size_t(48000 * 1.95));
    const std::vector<float> source = decodedLeft(tone.path, tone.audio->trackID());
    ASSERT_GE(source.size(), std::size_t(48000 * 1.95));
    const double full = unittest::rms(std::vector<float>(source.begin() + 24000, source.begin() + 72000));
    ASSERT_GT(full, 0.05);
    std::printf("held level %.4f of the source's\n",
                unittest::rms(std::vector<float>(left.begin() + 24000, left.begin() + 72000)) / full);
    auto volumeAt = [](double t) {
        if (t < 0.5)
            return t; // 0 to 0.5 over 0.5 s
        if (t < 1.5)
            return 0.5;
        return 0.5 - (t - 1.5); // 0.5 to 0 over 0.5 s
    };
    for (int section = 0; section < 19; ++section) {
        const double from = section / 10.0;
        const std::vector<float> piece(left.begin() + std::ptrdiff_t(from * 48000),
                                       left.begin() + std::ptrdiff_t((from + 0.1) * 48000));
        // The level of a straight ramp from a to b over the section.
        const double a = volumeAt(from);
        const double b = volumeAt(from + 0.1 - 1e-9);
        const double expected = full * std::sqrt((a * a + a * b + b * b) / 3.0);
        EXPECT_NEAR(unittest::rms(piece), expected, full * 0.03) << "section " << section;
    }
    creator->_cleanupTemporaryFiles();
}

TEST(AudioCreators, ACancelOnceTheMixHasBegunEndsItOnceWithItsErrorAndNoFile)
{
    QTemporaryDir scratch;
    assetfixtures::ProjectFolder project;
    const std::shared_ptr<GroupSegment> group = toneProject(scratch, project);
    ASSERT_TRUE(group);
    auto option = std::make_shared<ExportOption>();
    option->setVideoExtension(QStringLiteral("mov"));
    plat::ErrorPtr error;
    auto creator = AudioCreatorForOSGScene::initWithOSGProject(group, scratch.filePath("Clip.mov"), option, &error);
    ASSERT_TRUE(creator);
    // The cancel comes with the mix's first progress report, once it has begun.
    std::atomic<int> cancels {0};
    creator->setProgressObserver([&](double) {
        if (cancels++ == 0)
            creator->cancelExport();
    });
    std::mutex endMutex;
    int ends = 0;
    bool success = true;
    plat::ErrorPtr endError;
    creator->beginAudioExport([&](bool ok, plat::ErrorPtr failure) {
        std::lock_guard lock(endMutex);
        ++ends;
        success = ok;
        endError = failure;
    });
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            std::lock_guard lock(endMutex);
            return ends > 0;
        },
        30000));
    vktest::spinEventLoop(300);
    std::lock_guard lock(endMutex);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(success);
    EXPECT_TRUE(endError);
    EXPECT_TRUE(creator->completed());
    EXPECT_TRUE(creator->audioEncodingError());
    EXPECT_EQ(creator->audioProgress(), 1.0);
    EXPECT_FALSE(QFile::exists(creator->audioURL()));
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("tone.mov")})
        << "no partial sound file";
}
