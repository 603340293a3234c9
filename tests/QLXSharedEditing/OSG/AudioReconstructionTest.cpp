// A project scene's sound rebuilt from its media: after an edit the clock's
// new item, exported and decoded again with FFmpeg, holds the movie's tone
// where the edit put it; a cancelled rebuild, also one cancelled while it
// waits for a busy main thread, changes nothing and writes nothing; a
// rebuild or mix update whose converter raises ends as a shown error.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/AudioReconstructionOperation.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Media/Playback/ExportSession.h"
#include "Platform/Media/Playback/Player.h"
#include "Platform/Media/Playback/PlayerItem.h"

#include "tests/Platform/Audio/Units/UnitTestSignals.h"
#include "tests/Platform/Media/Playback/NumberedClip.h"
#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/support/FFmpegCommand.h"
#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime reconstructionSeconds(double s) { return MediaTime::makeWithSeconds(s, 600); }

std::string reconstructionText(const plat::ErrorPtr &error)
{
    return error ? error->localizedDescription().toStdString() : std::string("(no error)");
}

// Every file under the folders, with its size.
std::map<QString, qint64> reconstructionFiles(const QStringList &folders)
{
    std::map<QString, qint64> files;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            files[it.filePath()] = it.fileInfo().size();
        }
    }
    return files;
}

// A segment whose conversion to real time raises while `raising` is set.
// Only the sound converter asks a segment for it, on the rebuild's thread.
class RaisingSoundSegment : public AudioVisualSegment
{
public:
    MediaTimeRange convertTimeRangeToRealtime(const MediaTimeRange &range) const override
    {
        if (raising)
            throw plat::Exception(QStringLiteral("NoMedia"), QStringLiteral("The segment's media went away"));
        return AudioVisualSegment::convertTimeRangeToRealtime(range);
    }
    static inline std::atomic<bool> raising {false};
};

// A 3 s movie with a 440 Hz tone as the one segment of a project, at 0 s.
class AudioReconstructionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        VK_REQUIRE_PULSE();
        OSGHostView::registerSceneViewInterface();
        const QString path = folder.inAssets(QStringLiteral("tone.mov"));
        const auto clip = numberedclip::make(scratch, "tone.mov", "30", 3.0, 440);
        ASSERT_TRUE(clip.audio && QFile::copy(clip.path, path));
        asset = folder.manager->loadAndWaitForAsset(path);
        ASSERT_TRUE(asset && asset->avasset());
        project = Project::project();
        project->setAssetManager(folder.manager);
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(160, 32), 1.0), false);
        project->setInitialRecordedRect(QRectF(0, 0, 160, 32));
        project->setAbsoluteCropRect(ZephroRect::rectWithPoints(QRectF(0, 0, 160, 32), 1.0, 1.0), false);
        segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(
            asset, MediaTimeRange::make(MediaTime::zero(), reconstructionSeconds(3)),
            MediaTimeRange::make(MediaTime::zero(), reconstructionSeconds(3)));
        segment->setSize(ZephroSize::sizeWithPoints(QSizeF(160, 32), 1.0));
        project->addSegment(segment);
        scene = OSGProjectScene::initWithProject(project, nullptr, &error);
        ASSERT_TRUE(scene && scene->osgViewController()) << reconstructionText(error);
        ASSERT_TRUE(vktest::waitUntil([&] { return scene->audioReconstructionCount() >= 1; }, 10000));
        settle();
    }
    void TearDown() override
    {
        if (scene)
            scene->cleanUp();
        scene.reset();
        QCoreApplication::processEvents();
    }

    // Rebuilds finished and their swaps run on the main queue.
    void settle()
    {
        scene->waitForAudioReconstructions();
        vktest::waitUntil([] { return false; }, 300);
        ASSERT_TRUE(scene->avplayer() && scene->avplayer()->currentItem());
    }

    // The clock's item exported to M4A and decoded to 48 kHz mono floats.
    std::vector<float> decodedSoundOfTheClock()
    {
        const plat::PlayerItemPtr item = scene->avplayer()->currentItem();
        plat::ErrorPtr exportError;
        const auto session = plat::ExportSession::exportSessionWithComposition(
            item->composition(), plat::ExportSession::kPresetAppleM4A, &exportError);
        if (!session) {
            ADD_FAILURE() << reconstructionText(exportError);
            return {};
        }
        const QString exported = scratch.filePath(QStringLiteral("sound.m4a"));
        session->setOutputPath(exported);
        session->setOutputFileType(plat::ExportSession::kFileTypeAppleM4A);
        session->setAudioMix(item->audioMix());
        session->exportAsynchronously([] {});
        session->waitUntilFinished();
        if (session->status() != plat::ExportSession::Status::Completed) {
            ADD_FAILURE() << "export: " << reconstructionText(session->error());
            return {};
        }
        const QString raw = scratch.filePath(QStringLiteral("sound.f32"));
        if (!ffmpegcommand::runOrFail({"-i", exported, "-ac", "1", "-ar", "48000", "-f", "f32le", raw}))
            return {};
        QFile file(raw);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        return samples;
    }

    QTemporaryDir scratch;
    assetfixtures::ProjectFolder folder;
    AssetPtr asset;
    std::shared_ptr<Project> project;
    std::shared_ptr<AudioVisualSegment> segment;
    plat::ErrorPtr error;
    std::shared_ptr<OSGProjectScene> scene;
};

} // namespace

TEST_F(AudioReconstructionTest, AfterAnEditTheClockPlaysTheMediasToneWhereTheEditPutIt)
{
    const plat::PlayerItemPtr before = scene->avplayer()->currentItem();
    const int rebuilds = scene->audioReconstructionCount();
    // The movie moves to 1 s: one second of silence, then its 3 s tone.
    segment->setTargetTimeRange(MediaTimeRange::make(reconstructionSeconds(1), reconstructionSeconds(3)));
    ASSERT_TRUE(vktest::waitUntil([&] { return scene->audioReconstructionCount() > rebuilds; }, 10000));
    settle();
    ASSERT_NE(scene->avplayer()->currentItem(), before) << "the rebuilt item is swapped in";

    const std::vector<float> sound = decodedSoundOfTheClock();
    constexpr double kRate = 48000;
    ASSERT_GE(sound.size(), std::size_t(3.99 * kRate)) << "the project is 4 s long";
    // The first sample above half the tone's amplitude (ffmpeg's sine: 1/8).
    std::size_t onset = 0;
    while (onset < sound.size() && std::abs(sound[onset]) < 0.0625f)
        ++onset;
    EXPECT_NEAR(double(onset) / kRate, 1.0, 0.02) << "the tone starts where the segment does";
    const std::vector<float> lead(sound.begin() + std::ptrdiff_t(0.1 * kRate),
                                  sound.begin() + std::ptrdiff_t(0.9 * kRate));
    EXPECT_LT(unittest::rms(lead), 0.005);
    const std::vector<float> tone(sound.begin() + std::ptrdiff_t(1.5 * kRate),
                                  sound.begin() + std::ptrdiff_t(3.5 * kRate));
    EXPECT_NEAR(unittest::estimateFrequency(tone, kRate), 440.0, 2.0);
    EXPECT_NEAR(unittest::rms(tone), 0.125 / std::sqrt(2.0), 0.01) << "at full volume";
    const std::vector<float> tail(sound.begin() + std::ptrdiff_t(3.9 * kRate),
                                  sound.begin() + std::ptrdiff_t(3.99 * kRate));
    EXPECT_GT(unittest::rms(tail), 0.08) << "until the segment's end at 4 s";
}

TEST_F(AudioReconstructionTest, ACancelledRebuildKeepsTheClocksItemAndWritesNothing)
{
    const plat::PlayerItemPtr before = scene->avplayer()->currentItem();
    const QStringList watched = {folder.folder.path(), scratch.path()};
    const auto filesBefore = reconstructionFiles(watched);

    // Cancelled before it starts.
    const auto early = AudioReconstructionOperation::reconstructionWith(scene);
    early->cancel();
    EXPECT_FALSE(early->main());

    // Cancelled while it waits for the main thread, which is busy (this
    // thread does not run its queue): the wait ends within its 250 ms
    // slice, and the item made later is never swapped in.
    const auto waiting = AudioReconstructionOperation::reconstructionWith(scene);
    std::future<bool> ran = std::async(std::launch::async, [waiting] { return waiting->main(); });
    EXPECT_EQ(ran.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout) << "it waits for the item";
    waiting->cancel();
    ASSERT_EQ(ran.wait_for(std::chrono::milliseconds(1000)), std::future_status::ready) << "the cancel ends the wait";
    EXPECT_FALSE(ran.get());
    vktest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(scene->avplayer()->currentItem(), before);

    // A scene torn down during a rebuild (waiting for this thread) cancels
    // it and waits for it.
    scene->forceReconstructionOfAudio();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    scene->cleanUp();
    scene.reset();
    vktest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(reconstructionFiles(watched), filesBefore) << "a rebuild writes no file";
}

TEST_F(AudioReconstructionTest, ARebuildOrMixUpdateWhoseConverterRaisesEndsAsAShownErrorAndLaterRebuildsRun)
{
    std::mutex presentedMutex;
    std::vector<plat::ErrorPtr> presented;
    Project::setErrorPresenter([&](const plat::ErrorPtr &shown) {
        std::lock_guard lock(presentedMutex);
        presented.push_back(shown);
    });
    struct PresenterReset
    {
        ~PresenterReset() { Project::setErrorPresenter(nullptr); }
    } presenterReset;
    const auto raising = AssetSegment::segmentWithAsset<RaisingSoundSegment>(
        asset, MediaTimeRange::make(MediaTime::zero(), reconstructionSeconds(3)),
        MediaTimeRange::make(reconstructionSeconds(3), reconstructionSeconds(3)));
    raising->setSize(ZephroSize::sizeWithPoints(QSizeF(160, 32), 1.0));
    const int rebuildsBefore = scene->audioReconstructionCount();
    project->addSegment(raising);
    ASSERT_TRUE(vktest::waitUntil([&] { return scene->audioReconstructionCount() > rebuildsBefore; }, 10000));
    settle();
    const int rebuilds = scene->audioReconstructionCount();
    const plat::PlayerItemPtr before = scene->avplayer()->currentItem();

    RaisingSoundSegment::raising = true;
    scene->forceReconstructionOfAudio();
    // Waited for on a thread of its own: a rebuild left counted as pending
    // would hold the wait (and the scene's close) for ever.
    auto idle = std::make_shared<std::promise<void>>();
    std::future<void> waited = idle->get_future();
    std::thread([scene = scene, idle] {
        scene->waitForAudioReconstructions();
        idle->set_value();
    }).detach();
    const std::future_status status = waited.wait_for(std::chrono::seconds(30));
    RaisingSoundSegment::raising = false;
    ASSERT_EQ(status, std::future_status::ready) << "the rebuild that raised is still counted as pending";
    EXPECT_EQ(scene->audioReconstructionCount(), rebuilds) << "the failed rebuild is not counted";

    // The failure is shown to the user on the main queue; the clock keeps
    // its item.
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            std::lock_guard lock(presentedMutex);
            return !presented.empty();
        },
        10000));
    vktest::waitUntil([] { return false; }, 300);
    {
        std::lock_guard lock(presentedMutex);
        EXPECT_EQ(presented.size(), 1u);
        ASSERT_TRUE(presented.front());
        EXPECT_EQ(presented.front()->localizedFailureReason(), QStringLiteral("The segment's media went away"))
            << presented.front()->localizedDescription().toStdString();
    }
    EXPECT_EQ(scene->avplayer()->currentItem(), before);

    // A mix update (no rebuild) whose converter raises ends the same way.
    RaisingSoundSegment::raising = true;
    scene->updateExistingAVAudioMixAssumingNoChangeToComposition();
    auto mixIdle = std::make_shared<std::promise<void>>();
    std::future<void> mixWaited = mixIdle->get_future();
    std::thread([scene = scene, mixIdle] {
        scene->waitForAudioReconstructions();
        mixIdle->set_value();
    }).detach();
    const std::future_status mixStatus = mixWaited.wait_for(std::chrono::seconds(30));
    RaisingSoundSegment::raising = false;
    ASSERT_EQ(mixStatus, std::future_status::ready) << "the mix update that raised is still counted as pending";
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            std::lock_guard lock(presentedMutex);
            return presented.size() >= 2;
        },
        10000));
    {
        std::lock_guard lock(presentedMutex);
        ASSERT_TRUE(presented.back());
        EXPECT_EQ(presented.back()->localizedFailureReason(), QStringLiteral("The segment's media went away"));
    }

    // The next rebuild runs in full.
    scene->forceReconstructionOfAudio();
    settle();
    EXPECT_EQ(scene->audioReconstructionCount(), rebuilds + 1);
    EXPECT_NE(scene->avplayer()->currentItem(), before);
}
