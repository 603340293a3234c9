// Click animations of a screencast item over a recording whose side file
// holds two button presses: one node chain per press, hidden by the node
// mask while clicks are off, drawn only within [press, press + duration],
// fading in along the ease-out curve and shrinking from 115 % to the set
// scale, with the halo texture of style 1.
#include "MediaItemTestScene.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGScreencastItem.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/QLXSharedEditing/Visualization/VisualizationTestEvents.h"

#include "Platform/Layers/TimingFunction.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgUtil/UpdateVisitor>

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using plat::InputEventType;
using plat::MediaTime;

namespace {

struct ClickRecording
{
    QTemporaryDir folder;
    QString movie = assetfixtures::makeRecording(folder.filePath(QStringLiteral("recording.mov")));
    MetadataRecorderPtr recorder = visualization_test::archivedRecorder({
        visualization_test::inputEvent(InputEventType::LeftMouseDown, 0.5),
        visualization_test::inputEvent(InputEventType::LeftMouseUp, 0.6),
        visualization_test::inputEvent(InputEventType::RightMouseDown, 1.0),
    });
    std::shared_ptr<ScreencastAsset> asset = ScreencastAsset::assetWithAVAsset(plat::MediaAsset::assetWithPath(movie),
                                                                               recorder);
    std::shared_ptr<ScreencastSegment> segment = std::dynamic_pointer_cast<ScreencastSegment>(
        MultipleTrackSegment::segmentWithAssetTrackNames(asset, {QStringLiteral("screen")}));
};

} // namespace

TEST(OSGScreencastClicks, OneChainPerPressDrawnFadedAndPulsedWithinItsWindow)
{
    ClickRecording r;
    ASSERT_TRUE(r.segment && r.segment->hasScreenVideoTrack());
    r.segment->setMouseAnimationStyle(1);
    // The recording lasts 2 s: short clicks keep every moment inside it.
    r.segment->setMouseAnimationDuration(0.5f);
    media_item_test::ItemTestProject fixture(r.segment, [](const std::shared_ptr<BasicSegment> &owner,
                                                           const OSGBasicScenePtr &scene, const OSGBasicScenePtr &undo,
                                                           const std::shared_ptr<OSGOpenGLContextMaster> &master) {
        return OSGScreencastItem::osgPlayerMediaItemWithPlayer(nullptr, owner, master, scene, undo, owner->project());
    });
    const auto item = std::dynamic_pointer_cast<OSGScreencastItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    osg::Group *clicks = item->mouseAnimations();
    ASSERT_TRUE(clicks);
    ASSERT_EQ(clicks->getNumChildren(), 2u) << "presses only";
    EXPECT_EQ(clicks->getNodeMask(), 0u) << "clicks are off by default";
    r.segment->setMouseClicksEnabled(true);
    item->setMouseAnimationVisibility();
    EXPECT_EQ(clicks->getNodeMask(), 0xFFFFu);
    // Rebuilding leaves no duplicates.
    item->constructMouseAnimationNodes();
    ASSERT_EQ(clicks->getNumChildren(), 2u);

    auto *transform = dynamic_cast<osg::MatrixTransform *>(clicks->getChild(0));
    ASSERT_TRUE(transform);
    osg::Geode *geode = transform->getChild(0)->asGeode();
    EXPECT_EQ(geode->getName(), OSGScreencastItem::nameForMouseAnimation(0.5));
    osg::Geometry *geometry = geode->getDrawable(0)->asGeometry();
    auto *cull = dynamic_cast<osg::Drawable::CullCallback *>(geometry->getCullCallback());
    ASSERT_TRUE(cull);

    const double d = r.segment->mouseAnimationDuration();
    ASSERT_DOUBLE_EQ(d, 0.5);
    const QColor colour = r.segment->mouseAnimationColor();
    const auto at = [&](double seconds) {
        fixture.project->uiState()->setPlayheadPosition(MediaTime::makeWithSeconds(seconds, 600000));
        osg::ref_ptr<osgUtil::UpdateVisitor> visitor = new osgUtil::UpdateVisitor;
        clicks->accept(*visitor);
    };
    const auto alpha = [&] { return (*dynamic_cast<osg::Vec4Array *>(geometry->getColorArray()))[0].a(); };
    const auto culled = [&] {
        return cull->cull(static_cast<osg::NodeVisitor *>(nullptr), static_cast<osg::Drawable *>(geometry),
                          static_cast<osg::RenderInfo *>(nullptr));
    };
    const auto scale = [&] { return transform->getMatrix().getScale().x(); };

    at(0.49);
    EXPECT_TRUE(culled()) << "before the press";
    at(0.5);
    EXPECT_FALSE(culled());
    // The playhead's time reaches the recording's through the segment's
    // mapping, which may land a nanosecond or so off the press.
    EXPECT_NEAR(alpha(), 0.0f, 1e-6) << "transparent at its first moment";
    EXPECT_TRUE(geometry->getStateSet()
                && geometry->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE))
        << "the halo texture of style 1";
    at(0.5 + d / 2);
    const double w = plat::TimingFunction::easeOut().valueAt(0.5f);
    EXPECT_NEAR(alpha(), colour.alphaF() * w, 1e-3);
    EXPECT_NEAR(scale(), (1 - w) * 0.15 + 1, 1e-3) << "between 115 % and the set size";
    at(0.5 + d);
    EXPECT_FALSE(culled()) << "the window's end is included";
    EXPECT_NEAR(alpha(), 0.0f, 1e-6);
    at(0.5 + d + 0.05);
    EXPECT_TRUE(culled());
    // At rest a scale of 50 draws half the square.
    r.segment->setMouseAnimationScale(50);
    at(0.5 + d + 0.05);
    EXPECT_NEAR(scale(), 0.5, 1e-6);
    // A recording's item gone: callbacks hide the click and do nothing.
    r.segment->setMouseClicksEnabled(false);
    item->setMouseAnimationVisibility();
    EXPECT_EQ(clicks->getNodeMask(), 0u);
    EXPECT_EQ(clicks->getNumChildren(), 2u) << "hidden, not rebuilt";
}
