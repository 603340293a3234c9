// The live composition of a preset on the test X server: the named live
// segments made from the preset's settings, hidden (never removed) when a
// setting goes off, the watermarks, the iOS placeholder, the overlays moved
// with a changed capture area, and the scene's online and offline forms.
#include "Presets/Preset.h"
#include "Recording/RecordingOSGHelper.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGRealtimeScreenMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/DispatchQueue.h"

#include "tests/App/Recording/LastReferenceElsewhere.h"
#include "tests/support/ChildProcessCase.h"
#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace {

const QString kLiveSceneCameraID = QStringLiteral("livescene.camera");

QString liveScenePicture(const QTemporaryDir &dir, const QString &name, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30));
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

struct LiveSceneFixture
{
    QTemporaryDir dir;
    std::shared_ptr<plat::SyntheticCaptureDevice> camera = plat::SyntheticCaptureDevice::patternCamera(
        kLiveSceneCameraID, QSize(640, 480));
    std::shared_ptr<Preset> preset;

    LiveSceneFixture()
    {
        OSGHostView::registerSceneViewInterface();
        plat::SyntheticCaptureDevice::registerDevice(camera);
        preset = Preset::initWithName(QStringLiteral("Live scene"));
        preset->setCaptureFromDisplay(true);
        preset->setSelectedScreen(plat::ScreenList::shared().mainScreen());
        preset->setSelectedArea(QRectF(0, 0, 1920, 1080));
        preset->setSelectedCamera(camera);
        preset->setRecordCamera(true);
        preset->setVisualiseKeyPresses(true);
        preset->setUseTextWatermark(true);
        preset->setWatermarkText(QStringLiteral("Draft"));
        preset->setUseImageWatermark(true);
        preset->setWatermarkImage(BookmarkablePath::bookmarkablePathFromString(
            liveScenePicture(dir, QStringLiteral("mark.png"), QSize(120, 60))));
        preset->setUseTimestampWatermark(true);
    }
    ~LiveSceneFixture()
    {
        RecordingSceneAndProject::setIOSDeviceAvailabilityProvider({});
        RecordingSceneAndProject::setPreviewPositionProvider({});
        plat::SyntheticCaptureDevice::unregisterDevice(kLiveSceneCameraID);
    }

    std::shared_ptr<RecordingSceneAndProject> make(bool offline = false)
    {
        plat::ErrorPtr error;
        auto live = RecordingSceneAndProject::recordingSceneWith(preset, offline, &error);
        EXPECT_TRUE(live) << (error ? error->description().toStdString() : "");
        return live;
    }
    std::shared_ptr<BasicSegment> segment(const QString &name) const
    {
        return preset->project()->lookupSegmentWithName(name);
    }
};

TEST(LiveScene, CreationNeedsAPresetWithAProject)
{
    plat::ErrorPtr error;
    EXPECT_FALSE(RecordingSceneAndProject::recordingSceneWith(nullptr, false, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The preset is nil. Cannot continue."));
    auto bare = Preset::initWithName(QStringLiteral("No project"));
    bare->setProject(nullptr);
    error.reset();
    EXPECT_FALSE(RecordingSceneAndProject::recordingSceneWith(bare, false, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The preset doesn't have a project. Cannot continue."));
}

TEST(LiveScene, ADisplayPresetGetsEveryLiveSegmentOnceWithItsTrackAndSelectability)
{
    LiveSceneFixture fixture;
    auto live = fixture.make();
    ASSERT_TRUE(live);
    ASSERT_TRUE(live->scene());
    EXPECT_FALSE(live->isSceneOffline());
    vktest::waitUntil([&] { return !fixture.preset->project()->resolutionInProgress(); }, 5000);
    ASSERT_TRUE(live->synchronizeProjectFromPreset());

    struct Row
    {
        QString name;
        int zOrder;
        bool selectable;
    };
    const Row rows[] = {
        {kKelvaneSegmentScreen, 1, false},
        {kKelvaneSegmentMouseClickLabel, 2, false},
        {kKelvaneSegmentCamera, 10, true},
        {kKelvaneSegmentKeys, 20, true},
        {kKelvaneSegmentImageWatermark, 30, true},
        {kKelvaneSegmentTextWatermark, 40, true},
        {kKelvaneSegmentTimestampWatermark, 50, true},
    };
    for (const Row &row : rows) {
        const auto segment = fixture.segment(row.name);
        ASSERT_TRUE(segment) << row.name.toStdString();
        EXPECT_EQ(segment->zOrder(), row.zOrder) << row.name.toStdString();
        EXPECT_TRUE(segment->visible()) << row.name.toStdString();
        EXPECT_EQ(segment->selectable(), row.selectable) << row.name.toStdString();
    }
    EXPECT_FALSE(fixture.segment(kKelvaneSegmentStaticText)) << "no placeholder while capturing a display";
    EXPECT_FALSE(fixture.segment(kKelvaneSegmentIOS));
    EXPECT_TRUE(fixture.segment(kKelvaneSegmentScreen)->size()->isEqualInPoints(QSizeF(1920, 1080)));
    EXPECT_TRUE(fixture.segment(kKelvaneSegmentCamera)->size()->isEqualInPoints(QSizeF(640, 480)));
    EXPECT_TRUE(live->screenMediaItem()) << "the captured screen is painted by the live screen item";

    // A second synchronisation with the same settings adds and resizes nothing.
    const std::size_t count = fixture.preset->project()->segments().size();
    const QSizeF textSize = fixture.segment(kKelvaneSegmentTextWatermark)->size()->sizeInPoints();
    ASSERT_TRUE(live->setPresetAndSynchronizeToProject(fixture.preset));
    EXPECT_EQ(fixture.preset->project()->segments().size(), count);
    EXPECT_EQ(fixture.segment(kKelvaneSegmentTextWatermark)->size()->sizeInPoints(), textSize);
}

TEST(LiveScene, ASwitchedOffOverlayIsHiddenAndComesBackWhereTheUserLeftIt)
{
    LiveSceneFixture fixture;
    auto live = fixture.make();
    ASSERT_TRUE(live);
    auto text = std::dynamic_pointer_cast<TextSegment>(fixture.segment(kKelvaneSegmentTextWatermark));
    ASSERT_TRUE(text);
    text->setTranslation(QLXVector3::vectorWithX(120, 0, -80));
    text->select();

    fixture.preset->setUseTextWatermark(false);
    fixture.preset->setVisualiseKeyPresses(false);
    ASSERT_TRUE(live->synchronizeProjectFromPreset());
    EXPECT_FALSE(text->visible());
    EXPECT_FALSE(text->selectable());
    EXPECT_FALSE(text->selected()) << "a hidden watermark is unselected";
    EXPECT_FALSE(fixture.segment(kKelvaneSegmentKeys)->visible());
    EXPECT_EQ(fixture.segment(kKelvaneSegmentTextWatermark), text) << "kept in the project";

    fixture.preset->setUseTextWatermark(true);
    fixture.preset->setWatermarkText(QStringLiteral("Final"));
    ASSERT_TRUE(live->synchronizeProjectFromPreset());
    EXPECT_TRUE(text->visible());
    EXPECT_TRUE(text->selectable());
    EXPECT_EQ(text->text(), QStringLiteral("Final"));
    EXPECT_DOUBLE_EQ(text->translation()->x(), 120);
    EXPECT_DOUBLE_EQ(text->translation()->z(), -80);
}

TEST(LiveScene, AnotherWatermarkPictureOfAnotherSizeResetsTheUsersScale)
{
    LiveSceneFixture fixture;
    auto live = fixture.make();
    ASSERT_TRUE(live);
    vktest::waitUntil([&] { return !fixture.preset->project()->resolutionInProgress(); }, 5000);
    ASSERT_TRUE(live->updateImageWatermark());
    auto picture = std::dynamic_pointer_cast<PictureSegment>(fixture.segment(kKelvaneSegmentImageWatermark));
    ASSERT_TRUE(picture);
    picture->setScale(QLXVector3::vectorWithX(2, 1, 2));

    // The same natural size keeps what the user gave it.
    fixture.preset->setWatermarkImage(BookmarkablePath::bookmarkablePathFromString(
        liveScenePicture(fixture.dir, QStringLiteral("same.png"), QSize(120, 60))));
    ASSERT_TRUE(live->updateImageWatermark());
    EXPECT_DOUBLE_EQ(picture->scale()->x(), 2);
    EXPECT_TRUE(picture->asset()->URL().endsWith(QStringLiteral("same.png")));

    fixture.preset->setWatermarkImage(BookmarkablePath::bookmarkablePathFromString(
        liveScenePicture(fixture.dir, QStringLiteral("wide.png"), QSize(300, 50))));
    ASSERT_TRUE(live->updateImageWatermark());
    EXPECT_DOUBLE_EQ(picture->scale()->x(), 1);
    EXPECT_TRUE(picture->size()->isEqualInPixels(QSizeF(300, 50)));
    EXPECT_EQ(fixture.segment(kKelvaneSegmentImageWatermark), picture) << "the same segment, another picture";

    // A picture that cannot be loaded leaves the watermark as it is.
    fixture.preset->setWatermarkImage(
        BookmarkablePath::bookmarkablePathFromString(fixture.dir.filePath(QStringLiteral("gone.png"))));
    EXPECT_TRUE(live->updateImageWatermark());
    EXPECT_TRUE(picture->size()->isEqualInPixels(QSizeF(300, 50)));
}

TEST(LiveScene, AnIOSPresetShowsThePlaceholderUntilItsDeviceIsAvailable)
{
    LiveSceneFixture fixture;
    auto live = fixture.make();
    ASSERT_TRUE(live);
    fixture.preset->setCaptureFromDisplay(false);
    fixture.preset->setLastKnownIOSDeviceScreenSize(QSizeF(750, 1334));
    ASSERT_TRUE(live->synchronizeProjectFromPreset());
    for (const QString &name :
         {kKelvaneSegmentScreen, kKelvaneSegmentCamera, kKelvaneSegmentKeys, kKelvaneSegmentMouseClickLabel})
        EXPECT_FALSE(fixture.segment(name)->visible()) << name.toStdString();
    EXPECT_FALSE(fixture.segment(kKelvaneSegmentIOS)) << "no device picture before the device is there";
    auto placeholder = std::dynamic_pointer_cast<TextSegment>(fixture.segment(kKelvaneSegmentStaticText));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->text(), QStringLiteral("Waiting for device..."));
    EXPECT_FLOAT_EQ(placeholder->opacity(), 1.0f);
    EXPECT_EQ(placeholder->zOrder(), kKelvaneSegmentStaticTextZOrder);
    EXPECT_FALSE(placeholder->selectable());

    RecordingSceneAndProject::setIOSDeviceAvailabilityProvider([] { return true; });
    ASSERT_TRUE(live->synchronizeProjectFromPreset());
    const auto device = fixture.segment(kKelvaneSegmentIOS);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->visible());
    // One track holds one segment at a time: beside the hidden screen the
    // device's picture takes the next free track, still under every overlay.
    EXPECT_LT(device->zOrder(), kKelvaneSegmentCameraZOrder);
    EXPECT_TRUE(device->size()->isEqualInPixels(QSizeF(750, 1334)));
    EXPECT_FLOAT_EQ(placeholder->opacity(), 0.0f);
}

TEST(LiveScene, ANarrowerCaptureAreaScalesTheOverlaysByTheSmallerFactor)
{
    LiveSceneFixture fixture;
    fixture.preset->setUseImageWatermark(false);
    auto live = fixture.make();
    ASSERT_TRUE(live);
    auto text = fixture.segment(kKelvaneSegmentTextWatermark);
    auto camera = fixture.segment(kKelvaneSegmentCamera);
    const double textScale = text->scale()->x();
    const double cameraScale = camera->scale()->x();
    const double cameraX = camera->translation()->x();

    fixture.preset->setSelectedArea(QRectF(0, 0, 1280, 1080));
    ASSERT_TRUE(live->synchronizeProjectFromPreset());
    EXPECT_NEAR(text->scale()->x(), textScale * 2.0 / 3.0, 1e-6);
    EXPECT_NEAR(camera->scale()->x(), cameraScale * 2.0 / 3.0, 1e-6);
    EXPECT_LT(std::abs(camera->translation()->x()), std::abs(cameraX)) << "the camera keeps its corner, nearer";
    EXPECT_TRUE(fixture.segment(kKelvaneSegmentScreen)->size()->isEqualInPoints(QSizeF(1280, 1080)));
    EXPECT_DOUBLE_EQ(fixture.segment(kKelvaneSegmentScreen)->scale()->x(), 1.0) << "the screen is not an overlay";
}

TEST(LiveScene, ANilPresetHidesTheOldProjectsSegmentsAndKeepsThem)
{
    LiveSceneFixture fixture;
    auto live = fixture.make();
    ASSERT_TRUE(live);
    const auto scene = live->scene();
    const auto project = fixture.preset->project();
    const std::size_t count = project->segments().size();
    ASSERT_GT(count, 0u);
    ASSERT_TRUE(live->setPresetAndSynchronizeToProject(nullptr));
    EXPECT_FALSE(live->preset());
    EXPECT_EQ(live->scene(), scene) << "the old scene stays";
    EXPECT_EQ(project->segments().size(), count) << "the preset's archived overlays are kept";
    for (const auto &segment : project->segments())
        EXPECT_FALSE(segment->visible()) << segment->name().toStdString();
}

TEST(LiveScene, OfflineTheSceneRendersForTheMovieAndTheCoverIsHidden)
{
    LiveSceneFixture fixture;
    fixture.preset->setSelectedArea(QRectF(0, 0, 320, 240));
    RecordingSceneAndProject::setPreviewPositionProvider([] { return QRectF(40, 30, 100, 80); });
    auto live = fixture.make();
    ASSERT_TRUE(live);
    // The scene builds its items on the main thread after it was made.
    ASSERT_TRUE(vktest::waitUntil([&] { return live->screenMediaItem() != nullptr; }, 5000));
    auto item = live->screenMediaItem();
    ASSERT_TRUE(live->setOffline(false));
    ASSERT_TRUE(live->synchronizeProjectFromPreset());
    EXPECT_TRUE(item->coverIsShown()) << "online, the preview's own place is covered";
    ASSERT_TRUE(live->setOffline(true));
    ASSERT_TRUE(live->synchronizeProjectFromPreset());
    EXPECT_TRUE(live->isSceneOffline());
    EXPECT_FALSE(item->coverIsShown());
    EXPECT_EQ(live->scene()->colourCorrectionMode(), 8);
    ASSERT_TRUE(live->setOffline(false));
    ASSERT_TRUE(live->synchronizeProjectFromPreset());
    EXPECT_FALSE(live->isSceneOffline());
    EXPECT_TRUE(item->coverIsShown());
    EXPECT_EQ(live->scene()->colourCorrectionMode(), 4);
}

// The live scene's last reference let go on another thread while the main
// thread waits for that thread without serving its queue: the thread does
// not wait for the main thread, and the scene is let go on the main thread
// once it serves its queue again. Real threads, with a time-out.
TEST(LiveScene, ItsLastReferenceGoesOnAnotherThreadWithoutWaitingForTheMainThread)
{
    LiveSceneFixture f;
    f.preset->setRecordCamera(false);
    std::shared_ptr<RecordingSceneAndProject> live = f.make();
    ASSERT_TRUE(live);
    const std::weak_ptr<OSGProjectScene> scene = live->scene();
    ASSERT_FALSE(scene.expired());
    LastReferenceElsewhere release(std::exchange(live, nullptr));
    const bool inTime = release.waitWithoutServingTheMainQueue(std::chrono::seconds(10));
    EXPECT_TRUE(inTime) << "letting the live scene go waited for the main thread";
    if (inTime)
        EXPECT_FALSE(scene.expired()) << "the scene was let go on another thread";
    EXPECT_TRUE(release.waitServingTheMainQueue(20000));
    EXPECT_TRUE(vktest::waitUntil([&] { return scene.expired(); }, 10000)) << "the scene was never let go";
}

// The same once the application object has gone: the program ends cleanly
// (nothing thrown out of a destructor). In a child process, whose end is
// what is checked; the child's exit waits for the thread to be done.
TEST(LiveScene, ItsLastReferenceGoingAfterTheApplicationObjectEndsTheProgramCleanly)
{
    if (vktest::ranInChildProcess("VK_LIVE_SCENE_EXIT_CHILD", 120000))
        return;
    static std::atomic<bool> released {false};
    LiveSceneFixture f;
    f.preset->setRecordCamera(false);
    std::shared_ptr<RecordingSceneAndProject> live = f.make();
    ASSERT_TRUE(live && live->scene());
    plat::DispatchQueue::createSerial(QStringLiteral("test.liveSceneLastReference"))
        ->async([held = std::move(live)]() mutable {
            while (QCoreApplication::instance())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            held.reset();
            released.store(true);
        });
    // The child ends as the program does (main.cpp): once the thread is
    // done, without the libraries' finalizers, which workers still busy
    // (the scene's first sound rebuild, picture loads) would run into.
    std::atexit([] {
        for (int i = 0; i < 20000 && !released.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::fflush(nullptr);
        std::_Exit(released.load() && ::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
    });
}

// The scene's own clean-up, called on another thread once the application
// object has gone, ends the program cleanly as well (what belongs to the
// main thread is left to the program's end). In a child process.
TEST(LiveScene, ItsSceneCleanedUpOnAnotherThreadAfterTheApplicationObjectEndsTheProgramCleanly)
{
    if (vktest::ranInChildProcess("VK_SCENE_CLEANUP_EXIT_CHILD", 120000))
        return;
    static std::atomic<bool> cleanedUp {false};
    LiveSceneFixture f;
    f.preset->setRecordCamera(false);
    std::shared_ptr<RecordingSceneAndProject> live = f.make();
    ASSERT_TRUE(live && live->scene());
    plat::DispatchQueue::createSerial(QStringLiteral("test.sceneCleanUp"))->async([held = std::move(live)]() mutable {
        while (QCoreApplication::instance())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held->scene()->cleanUp();
        cleanedUp.store(true);
        held.reset();
    });
    std::atexit([] {
        for (int i = 0; i < 20000 && !cleanedUp.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::fflush(nullptr);
        std::_Exit(cleanedUp.load() && ::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
    });
}

} // namespace
