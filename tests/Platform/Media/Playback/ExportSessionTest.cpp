// Export sessions: the mixed sound of a composition into M4A (decoded again:
// the ramp rises section by section), cancelled exports that leave a user's
// file alone, and pass-through copies of a picture and a placed sound track
// into .mov and .mp4 (decoded again: every frame in order, the sound at its
// place).
#include "Platform/Media/AssetReader.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/Playback/ExportSession.h"

#include "tests/Platform/Audio/Units/UnitTestSignals.h"
#include "tests/Platform/Media/Playback/NumberedClip.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <atomic>

using namespace plat;

namespace {

MediaTime exportAt(double s) { return MediaTime::makeWithSeconds(s, 48000); }

std::vector<float> decodedLeft(const QString &path, int trackID)
{
    auto reader = AssetReader::audioReader(path, trackID, {});
    EXPECT_TRUE(reader);
    if (!reader || !reader->startReading())
        return {};
    std::vector<float> left;
    while (auto sample = reader->copyNextSampleBuffer()) {
        const auto *data = reinterpret_cast<const float *>(sample->audioData().constData());
        for (std::int64_t i = 0; i < sample->numSamples(); ++i)
            left.push_back(data[2 * i]);
    }
    return left;
}

std::shared_ptr<Composition> rampedTone(const numberedclip::Clip &clip, std::shared_ptr<AudioMix> &mix)
{
    auto composition = std::make_shared<Composition>();
    auto &track = composition->addMutableTrack(MediaAssetTrack::MediaType::Audio);
    EXPECT_TRUE(
        track.placeTimeRange(MediaTimeRange::make(exportAt(0), exportAt(2)), *clip.asset, *clip.audio, exportAt(0)));
    mix = std::make_shared<AudioMix>();
    AudioMixInputParameters parameters(track.trackID());
    parameters.setVolumeRamp(0.0f, 1.0f, MediaTimeRange::make(exportAt(0), exportAt(1)));
    mix->inputParameters.push_back(parameters);
    return composition;
}

ExportSession::Status runExport(const ExportSessionPtr &session, bool cancelAtOnce = false)
{
    std::atomic<int> completions {0};
    session->exportAsynchronously([&] { ++completions; });
    if (cancelAtOnce)
        session->cancelExport();
    session->waitUntilFinished();
    EXPECT_EQ(completions.load(), 1);
    return session->status();
}

} // namespace

TEST(ExportSessionM4A, TheMixedSoundWithItsRamp)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "tone.mov", "30", 2.5, 1000);
    ASSERT_TRUE(clip.audio);
    std::shared_ptr<AudioMix> mix;
    auto composition = rampedTone(clip, mix);
    EXPECT_TRUE(
        ExportSession::isCompatible(ExportSession::kPresetAppleM4A, *composition, ExportSession::kFileTypeAppleM4A));
    auto session = ExportSession::exportSessionWithComposition(composition, ExportSession::kPresetAppleM4A);
    ASSERT_TRUE(session);
    const QString out = folder.filePath("sound.m4a");
    session->setOutputPath(out);
    session->setOutputFileType(ExportSession::kFileTypeAppleM4A);
    session->setAudioMix(mix);
    ASSERT_EQ(runExport(session), ExportSession::Status::Completed)
        << (session->error() ? session->error()->localizedDescription().toStdString() : "");
    EXPECT_FLOAT_EQ(session->progress(), 1.0f);
    const auto asset = MediaAsset::assetWithPath(out);
    ASSERT_TRUE(asset);
    const auto tracks = asset->tracksWithMediaType(MediaAssetTrack::MediaType::Audio);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_NEAR(asset->duration().seconds(), 2.0, 0.03);
    const std::vector<float> sound = decodedLeft(out, tracks.front()->trackID());
    ASSERT_GE(sound.size(), std::size_t(48000 * 1.95));
    auto sectionRms = [&](double from, double to) {
        return unittest::rms(std::vector<float>(sound.begin() + std::ptrdiff_t(from * 48000),
                                                sound.begin() + std::ptrdiff_t(to * 48000)));
    };
    const double full = sectionRms(1.2, 1.9);
    ASSERT_GT(full, 0.05);
    for (int section = 1; section < 10; ++section)
        EXPECT_NEAR(sectionRms(section / 10.0, (section + 1) / 10.0), full * (section + 0.5) / 10.0, full * 0.05)
            << "section " << section;
    EXPECT_NEAR(unittest::estimateFrequency(std::vector<float>(sound.begin() + 60000, sound.begin() + 90000), 48000),
                1000.0, 10.0);
}

TEST(ExportSessionM4A, CancelledAndFailedExportsLeaveTheUsersFileAlone)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "tone.mov", "30", 2.5, 1000);
    ASSERT_TRUE(clip.audio);
    std::shared_ptr<AudioMix> mix;
    auto composition = rampedTone(clip, mix);
    const QString out = folder.filePath("mine.m4a");
    {
        QFile mine(out);
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own file");
    }
    auto session = ExportSession::exportSessionWithComposition(composition, ExportSession::kPresetAppleM4A);
    session->setOutputPath(out);
    session->setOutputFileType(ExportSession::kFileTypeAppleM4A);
    EXPECT_EQ(runExport(session, true), ExportSession::Status::Cancelled);
    ASSERT_TRUE(session->error());
    EXPECT_EQ(session->error()->code(), ExportSession::kCancelled);
    // A video-only composition cannot become M4A.
    auto silent = std::make_shared<Composition>();
    auto &video = silent->addMutableTrack(MediaAssetTrack::MediaType::Video);
    ASSERT_TRUE(video.placeTimeRange(clip.video->timeRange(), *clip.asset, *clip.video, MediaTime::zero()));
    auto refused = ExportSession::exportSessionWithComposition(silent, ExportSession::kPresetAppleM4A);
    refused->setOutputPath(out);
    refused->setOutputFileType(ExportSession::kFileTypeAppleM4A);
    EXPECT_EQ(runExport(refused), ExportSession::Status::Failed);
    QFile mine(out);
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("the user's own file"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
    EXPECT_FALSE(ExportSession::exportSessionWithComposition(silent, QStringLiteral("NoSuchPreset")));
}

class ExportSessionPassthrough : public ::testing::TestWithParam<const char *>
{};

TEST_P(ExportSessionPassthrough, CopiesThePicturesAndPlacesTheSound)
{
    const QString extension = GetParam();
    QTemporaryDir folder;
    const auto movie = numberedclip::make(folder, "video.mov", "30", 2.0);
    // MPEG-4 holds no PCM: its tone is AAC.
    const auto tone = numberedclip::make(folder, "tone." + extension, "25", 3.0, 1000,
                                         extension == "mp4" ? QStringLiteral("aac") : QStringLiteral("pcm_s16le"));
    ASSERT_TRUE(movie.video && tone.audio);
    auto composition = std::make_shared<Composition>();
    auto &video = composition->addMutableTrack(MediaAssetTrack::MediaType::Video, 1);
    ASSERT_TRUE(video.placeTimeRange(movie.video->timeRange(), *movie.asset, *movie.video, MediaTime::zero()));
    auto &audio = composition->addMutableTrack(MediaAssetTrack::MediaType::Audio, 2);
    ASSERT_TRUE(
        audio.placeTimeRange(MediaTimeRange::make(exportAt(0), exportAt(1)), *tone.asset, *tone.audio, exportAt(0.5)));
    // Export formats carry the movie writer's names of the same containers.
    EXPECT_TRUE(
        ExportSession::isCompatible(ExportSession::kPresetPassthrough, *composition,
                                    extension == "mp4" ? plat::kFileTypeAppleM4V : plat::kFileTypeQuickTimeMovie));
    auto session = ExportSession::exportSessionWithComposition(composition, ExportSession::kPresetPassthrough);
    const QString out = folder.filePath("final." + extension);
    session->setOutputPath(out);
    session->setOutputFileType(extension == "mp4" ? ExportSession::kFileTypeMPEG4
                                                  : ExportSession::kFileTypeQuickTimeMovie);
    const auto status = runExport(session);
    ASSERT_EQ(status, ExportSession::Status::Completed)
        << (session->error() ? session->error()->localizedDescription().toStdString() : "");
    const auto asset = MediaAsset::assetWithPath(out);
    ASSERT_TRUE(asset);
    const auto pictures = asset->tracksWithMediaType(MediaAssetTrack::MediaType::Video);
    const auto sounds = asset->tracksWithMediaType(MediaAssetTrack::MediaType::Audio);
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_EQ(sounds.size(), 1u);
    // Every picture, numbered in order, at its own time.
    auto reader = AssetReader::videoReader(out, pictures.front()->trackID());
    ASSERT_TRUE(reader && reader->startReading());
    int expected = 0;
    while (auto sample = reader->copyNextSampleBuffer()) {
        EXPECT_EQ(numberedclip::frameNumber(sample->imageBuffer()), expected);
        EXPECT_NEAR(sample->presentationTimeStamp().seconds(), expected / 30.0, 1e-3);
        ++expected;
    }
    EXPECT_EQ(expected, 60);
    // The sound: the tone's first second, starting at 0.5 s.
    auto soundReader = AssetReader::audioReader(out, sounds.front()->trackID(), {});
    ASSERT_TRUE(soundReader && soundReader->startReading());
    auto first = soundReader->copyNextSampleBuffer();
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->presentationTimeStamp().seconds(), 0.5, 0.03);
    const std::vector<float> sound = decodedLeft(out, sounds.front()->trackID());
    EXPECT_NEAR(double(sound.size()) / 48000.0, 1.0, 0.05);
    EXPECT_GT(unittest::rms(std::vector<float>(sound.begin() + 4800, sound.begin() + 43200)),
              0.03); // the tone: amplitude 1/8, -3 dB in each of two channels
}

INSTANTIATE_TEST_SUITE_P(Containers, ExportSessionPassthrough, ::testing::Values("mov", "mp4"));
