// The crop-area item turning its handles' position and scale into the crop
// rectangle, and the key-press item following the keys a real recording
// typed, repainting only when the shown string changes and logging no key
// text.
#include "MediaItemTestScene.h"

#include "tests/QLXShared/Foundation/FoundationLogCapture.h"
#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/QLXSharedEditing/Visualization/VisualizationTestEvents.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGKeypressesMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGSetCropAreaItem.h"
#include "QLXSharedEditing/Source/Visualization/KeyboardAnimationManager.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace media_item_test;

namespace {

plat::MediaTime overlayTestSeconds(double seconds) { return plat::MediaTime::makeWithSeconds(seconds, 600); }

} // namespace

TEST(OSGOverlayItems, TheCropItemTurnsItsPlaceIntoTheCropRectangle)
{
    auto crop = BasicSegment::segmentWithTimeRange<SetCropAreaSegment>(
        plat::MediaTimeRange(overlayTestSeconds(0), overlayTestSeconds(10)));
    crop->setSize(ZephroSize::sizeWithPoints(QSizeF(64, 48), 1.0));
    ItemTestProject fixture(
        crop,
        [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &scene, const OSGBasicScenePtr &undo,
           const std::shared_ptr<OSGOpenGLContextMaster> &master) -> OSGMediaItemPtr {
            return BaseOSGMediaItem::mediaItemForSegment<OSGSetCropAreaItem>(owner, master, scene, undo);
        });
    auto item = std::dynamic_pointer_cast<OSGSetCropAreaItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    fixture.project->setAbsoluteCropRect(ZephroRect::rectWithPoints(QRectF(-20, -15, 40, 30), 1.0, 1.0), false);
    const QSizeF cropSize(40, 30);

    crop->setTranslation(QLXVector3::vectorWithX(5, 0, -3));
    item->updateTraversalCallback(nullptr);
    const std::shared_ptr<ZephroRect> first = crop->realtimeRect();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rectInPoints(), QRectF(QPointF(5, -3), cropSize));
    // Nothing moved: the scene and the segment are not told again.
    item->updateTraversalCallback(nullptr);
    EXPECT_EQ(crop->realtimeRect(), first);

    crop->setScale(QLXVector3::vectorWithX(2, 1, 1));
    item->updateTraversalCallback(nullptr);
    EXPECT_EQ(crop->realtimeRect()->rectInPoints(),
              QRectF(QPointF(5, -3), QSizeF(cropSize.width() * 2, cropSize.height())));
}

TEST(OSGOverlayItems, KeyPressesFollowThePlayheadAndAreNotLogged)
{
    QTemporaryDir folder;
    const QString movie = assetfixtures::makeRecording(folder.filePath(QStringLiteral("recording.mov")));
    using visualization_test::inputEvent;
    const std::vector<plat::InputEvent> typed = {inputEvent(plat::InputEventType::KeyDown, 0.5, 12, 0, "q"),
                                                 inputEvent(plat::InputEventType::KeyUp, 0.55, 12, 0, "q"),
                                                 inputEvent(plat::InputEventType::KeyDown, 0.7, 6, 0, "z"),
                                                 inputEvent(plat::InputEventType::KeyUp, 0.75, 6, 0, "z")};
    const MetadataRecorderPtr recorder = visualization_test::archivedRecorder(typed);
    ASSERT_TRUE(recorder);
    auto asset = ScreencastAsset::assetWithAVAsset(plat::MediaAsset::assetWithPath(movie), recorder);
    auto screencast = std::dynamic_pointer_cast<ScreencastSegment>(
        MultipleTrackSegment::segmentWithAssetTrackNames(asset, {QStringLiteral("screen")}));
    ASSERT_TRUE(screencast);
    auto project = Project::project();
    project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
    ASSERT_TRUE(project->addSegment(screencast));
    screencast->setKeypressesEnabled(true);
    auto keys = std::dynamic_pointer_cast<KeypressSegment>(screencast->keypressSegment());
    ASSERT_TRUE(keys);
    keys->setSize(ZephroSize::sizeWithPoints(QSizeF(400, 60), 1.0));

    auto scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
    auto item = BaseOSGMediaItem::mediaItemForSegment<OSGKeypressesMediaItem>(keys, scene->openGLMaster(), scene,
                                                                              scene);
    ASSERT_TRUE(item->initializeOSGNodeGraph(*scene, nullptr));
    const auto manager = asset->keyboardAnimationManager();
    manager->waitUntilRebuildsFinish();
    manager->managerForOptions(std::static_pointer_cast<const KeypressDisplayOptions>(keys))->waitUntilRebuildsFinish();
    EXPECT_DOUBLE_EQ(item->runningOpacity(), 1.0);
    EXPECT_FALSE(item->lastStringForUpdate());

    FoundationLogCapture log(kQLXLogLevelVerbose, kQLXLogLevelVerbose, kLoggingKeyboardCompositing);
    project->uiState()->setPlayheadPosition(overlayTestSeconds(0.2));
    item->updateTraversalCallback(nullptr);
    EXPECT_FALSE(item->lastStringForUpdate());

    project->uiState()->setPlayheadPosition(overlayTestSeconds(0.9));
    item->resetRepaintFlags();
    item->updateTraversalCallback(nullptr);
    ASSERT_TRUE(item->lastStringForUpdate());
    EXPECT_TRUE(QStringLiteral("qz").endsWith(*item->lastStringForUpdate()));
    EXPECT_FALSE(item->lastStringForUpdate()->isEmpty());
    EXPECT_EQ(item->textForCurrentTime(), item->lastStringForUpdate());
    // The bitmap was painted for the new string.
    EXPECT_TRUE(item->imageValid());
    const osg::Image *painted = item->getImagePtr();

    // The same string again: no repaint.
    item->updateTraversalCallback(nullptr);
    EXPECT_EQ(item->getImagePtr(), painted);
    EXPECT_FALSE(item->requiresRepaint());
    EXPECT_EQ(log.count(QStringLiteral("Keystring changed")), 1);
    EXPECT_EQ(log.count(QStringLiteral("qz")), 0);
    EXPECT_EQ(log.count(QStringLiteral(" characters (layout rect")), 1);
    scene->cleanUp();
}
