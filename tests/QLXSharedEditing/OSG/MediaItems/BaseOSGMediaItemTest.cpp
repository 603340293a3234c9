// The scene item base without drawing: its arguments, node graph (names,
// masks, bins, user data), vertex arrays with flips, transforms, opacity,
// observation of its segment (also from another thread), shader text and
// uniforms, the colour table and its copy, visibility and time tests.
#include "MediaItemTestScene.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/OSG/Media Items/PointerToMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Utils/RenderSingleFrame.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/Colour Correction/ColourCorrection.h"
#include "QLXSharedModern/Colour Correction/ColourSpace.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "Platform/Foundation/Exception.h"

#include "tests/support/VkTest.h"

#include <osg/Camera>
#include <osg/Geometry>
#include <osg/Program>
#include <osg/Quat>
#include <osg/Texture2D>
#include <osg/Texture3D>
#include <osg/Uniform>
#include <osgManipulator/Dragger>

#include <gtest/gtest.h>

#include <osg/FrameStamp>
#include <osgUtil/UpdateVisitor>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace media_item_test;

namespace {

osg::Geometry *itemTestFirstGeometry(osg::Geode *geode)
{
    return geode && geode->getNumDrawables() ? geode->getDrawable(0)->asGeometry() : nullptr;
}

std::vector<osg::Vec3f> itemTestVertices(osg::Geode *geode)
{
    const auto *vertices = dynamic_cast<const osg::Vec3Array *>(itemTestFirstGeometry(geode)->getVertexArray());
    return std::vector<osg::Vec3f>(vertices->begin(), vertices->end());
}

std::string itemTestShaderText(osg::Geode *geode)
{
    auto *program = dynamic_cast<osg::Program *>(geode->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM));
    return program->getShader(0)->getShaderSource();
}

template <typename T> T itemTestUniform(osg::StateSet *state, const char *name)
{
    T value {};
    const osg::Uniform *uniform = state ? state->getUniform(name) : nullptr;
    EXPECT_TRUE(uniform) << name;
    if (uniform)
        uniform->get(value);
    return value;
}

// Counts the geodes a traversal reaches.
class ItemTestGeodeCounter : public osg::NodeVisitor
{
public:
    ItemTestGeodeCounter()
        : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN)
    {}
    void apply(osg::Geode &) override { ++geodes; }
    int geodes = 0;
};

} // namespace

TEST(BaseOSGMediaItem, MissingArgumentsAreRefusedByNameInOrder)
{
    auto segment = BasicSegment::segment();
    auto project = Project::project();
    project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
    auto scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
    auto master = std::make_shared<SceneTestMaster>();
    struct Case
    {
        std::shared_ptr<BasicSegment> segment;
        std::shared_ptr<OSGOpenGLContextMaster> master;
        std::shared_ptr<OSGBasicScene> undo;
        const char *name;
    };
    const std::vector<Case> cases = {{nullptr, nullptr, nullptr, "NilSegment"},
                                     {segment, nullptr, nullptr, "NilMaster"},
                                     {segment, master, nullptr, "NilUndo"}};
    for (const Case &row : cases) {
        QString name;
        try {
            BaseOSGMediaItem::mediaItemForSegment(row.segment, row.master, scene, row.undo);
        } catch (const plat::Exception &exception) {
            name = exception.name();
        }
        EXPECT_EQ(name, QString::fromLatin1(row.name));
    }
    EXPECT_EQ(master->numberOfOSGOpenGLSlaves(), 0u);
    EXPECT_FALSE(segment->isObserved());
    scene->cleanUp();
}

TEST(BaseOSGMediaItem, NodeGraphNamesMasksAndShaderState)
{
    ItemTestProject fixture([](BasicSegment &segment) { segment.setShadowRadius(5); });
    ASSERT_TRUE(fixture.item);
    BaseOSGMediaItem &item = *fixture.item;
    osg::Group *root = item.root();
    ASSERT_EQ(root, item.mediaItemRootNode());
    EXPECT_EQ(root->getName(), "visibleObject");
    EXPECT_EQ(root->getNodeMask(), 6u);
    const auto *pointer = dynamic_cast<const PointerToMediaItem *>(root->getUserData());
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->item(), fixture.item);
    ASSERT_EQ(root->getNumChildren(), 3u);
    EXPECT_EQ(root->getChild(0), item.shadowCreationSubgraph());
    EXPECT_EQ(root->getChild(1), item.translateTransform());
    // The handles: under the root, shown and picked (mask 4) only while selected.
    ASSERT_TRUE(item.getDragger());
    EXPECT_EQ(root->getChild(2), item.getDragger());
    EXPECT_EQ(item.getDragger()->getName(), "dragger");
    EXPECT_EQ(item.getDragger()->getNodeMask(), 0u);
    item.makeObjectSelectedInOSG();
    EXPECT_EQ(item.getDragger()->getNodeMask(), 4u);
    item.makeObjectUnselectedInOSG();
    EXPECT_EQ(item.getDragger()->getNodeMask(), 0u);
    EXPECT_EQ(item.translateTransform()->getName(), "translation");
    EXPECT_TRUE(item.translateTransform()->getCullCallback());
    EXPECT_EQ(item.rotateTransform()->getName(), "rotation");
    EXPECT_EQ(item.scaleTransform()->getName(), "scale");
    EXPECT_EQ(item.scaleTransform()->getNumParents(), 0u);
    osg::MatrixTransform *rotation = item.rotateTransform();
    ASSERT_EQ(rotation->getNumChildren(), 3u);
    EXPECT_EQ(rotation->getChild(0), item.visibleObject());
    EXPECT_EQ(rotation->getChild(1), item.reflectionObject());
    EXPECT_EQ(rotation->getChild(2), item.shadowObject());
    EXPECT_EQ(item.visibleObject()->getName(), "item-geode");
    EXPECT_EQ(itemTestFirstGeometry(item.visibleObject())->getName(), "item-drawable");
    EXPECT_EQ(item.reflectionObject()->getName(), "item-reflection");
    EXPECT_EQ(item.reflectionObject()->getNodeMask(), 0u); // reflection off
    EXPECT_EQ(item.shadowObject()->getName(), "item-Shadow");
    EXPECT_EQ(itemTestFirstGeometry(item.shadowObject())->getName(), "item-shadow");
    EXPECT_TRUE(itemTestFirstGeometry(item.shadowObject())->getUseVertexBufferObjects());
    // A radius above 0 shows the shadow quad; the passes are left out of picking.
    EXPECT_EQ(item.shadowObject()->getNodeMask(), 0xFFFFFFFDu);
    EXPECT_EQ(item.shadowCreationSubgraph()->getName(), "item-Shadow Creation Subgraph");
    EXPECT_EQ(item.shadowCreationSubgraph()->getNodeMask(), 0xFFFFFFFDu);
    ASSERT_EQ(item.shadowCreationSubgraph()->getNumChildren(), 3u);
    EXPECT_EQ(item.shadowPass1Cam()->getName(), "item-Shadow Camera Pass 1");
    EXPECT_EQ(item.shadowPass2Cam()->getName(), "item-Shadow Camera Pass 2(X)");
    EXPECT_EQ(item.fboShadowCamera3()->getName(), "item-Shadow Camera Pass 3(Y,Final)");
    EXPECT_EQ(item.shadowObject()->getStateSet()->getBinNumber(), -1);
    EXPECT_EQ(item.shadowObject()->getStateSet()->getBinName(), "RenderBin");

    osg::StateSet *visible = item.visibleObject()->getStateSet();
    EXPECT_EQ(itemTestShaderText(item.visibleObject()).rfind("#version 120\n#define USE_COLOR_CORRECTION\n", 0), 0u);
    EXPECT_EQ(visible->getMode(GL_BLEND) & osg::StateAttribute::ON, osg::StateAttribute::ON);
    EXPECT_EQ(itemTestUniform<int>(visible, "mediaTex"), 0);
    EXPECT_EQ(itemTestUniform<osg::Vec2f>(visible, "mediaHalfSize"), osg::Vec2f(16, 12));
    EXPECT_FALSE(itemTestUniform<bool>(visible, "useReflection"));
    EXPECT_FALSE(itemTestUniform<bool>(visible, "sourceIsPremultipliedAlpha"));
    EXPECT_FLOAT_EQ(itemTestUniform<float>(visible, "opacity"), 1.0f);
    // No display: colour correction switched off in the first traversal.
    item.updateTraversalCallback(nullptr);
    EXPECT_FALSE(itemTestUniform<bool>(visible, "useColourCorrection"));
    EXPECT_FLOAT_EQ(itemTestUniform<float>(visible, "lutSize"), 0.0f);
    EXPECT_EQ(itemTestUniform<int>(visible, "lut"), 1);

    osg::StateSet *mirror = item.reflectionObject()->getStateSet();
    ASSERT_NE(mirror, visible);
    EXPECT_TRUE(itemTestUniform<bool>(mirror, "useReflection"));
    EXPECT_FALSE(itemTestUniform<bool>(mirror, "sourceIsPremultipliedAlpha"));
    EXPECT_NE(mirror->getUniform("opacity"), visible->getUniform("opacity"));
    EXPECT_EQ(mirror->getAttribute(osg::StateAttribute::PROGRAM), visible->getAttribute(osg::StateAttribute::PROGRAM));

    // Registered with the master until it is freed.
    auto master = fixture.scene->openGLMaster();
    EXPECT_EQ(master->numberOfOSGOpenGLSlaves(), 1u);
    item.freeResourcesAfterItemRemovedFromOSGGraph();
    EXPECT_EQ(master->numberOfOSGOpenGLSlaves(), 0u);
}

TEST(BaseOSGMediaItem, VerticesFollowSizeScaleAndFlips)
{
    struct Case
    {
        bool flipH, flipV;
        double scaleX, scaleZ;
        std::vector<osg::Vec3f> picture;
        std::vector<osg::Vec3f> reflection;
    };
    const std::vector<Case> cases = {
        {false,
         false,
         1,
         1,
         {{-16, 0, -12}, {16, 0, -12}, {16, 0, 12}, {-16, 0, 12}},
         {{-16, 0, -12}, {-16, 0, -36}, {16, 0, -36}, {16, 0, -12}}},
        {true,
         false,
         1,
         1,
         {{16, 0, -12}, {-16, 0, -12}, {-16, 0, 12}, {16, 0, 12}},
         {{16, 0, -12}, {16, 0, -36}, {-16, 0, -36}, {-16, 0, -12}}},
        {false,
         true,
         1,
         1,
         {{-16, 0, 12}, {16, 0, 12}, {16, 0, -12}, {-16, 0, -12}},
         {{-16, 0, -36}, {-16, 0, -12}, {16, 0, -12}, {16, 0, -36}}},
        {false,
         false,
         2,
         0.5,
         {{-32, 0, -6}, {32, 0, -6}, {32, 0, 6}, {-32, 0, 6}},
         {{-32, 0, -6}, {-32, 0, -18}, {32, 0, -18}, {32, 0, -6}}},
    };
    for (const Case &row : cases) {
        ItemTestProject fixture;
        ASSERT_TRUE(fixture.item);
        fixture.segment->setScale(QLXVector3::vectorWithX(row.scaleX, 1, row.scaleZ));
        fixture.segment->setFlipHorizontally(row.flipH);
        fixture.segment->setFlipVertically(row.flipV);
        EXPECT_EQ(itemTestVertices(fixture.item->visibleObject()), row.picture) << row.flipH << row.flipV << row.scaleX;
        EXPECT_EQ(itemTestVertices(fixture.item->reflectionObject()), row.reflection) << row.flipH << row.flipV;
        // The shadow texture spans 400 points more than the item and is
        // never flipped; its quad is the part the extent names.
        const float ws = static_cast<float>(32 * row.scaleX + 400) / 2;
        const float hs = static_cast<float>(24 * row.scaleZ + 400) / 2;
        const osg::Vec4f extent = fixture.item->shadowTextureExtent();
        const float left = -ws + 2 * ws * extent[0];
        const float right = -ws + 2 * ws * extent[1];
        const float bottom = -hs + 2 * hs * extent[2];
        const float top = -hs + 2 * hs * extent[3];
        EXPECT_EQ(itemTestVertices(fixture.item->shadowObject()),
                  (std::vector<osg::Vec3f> {{left, 0, bottom}, {right, 0, bottom}, {right, 0, top}, {left, 0, top}}));
        EXPECT_EQ(itemTestUniform<osg::Vec2f>(fixture.item->visibleObject()->getStateSet(), "mediaHalfSize"),
                  osg::Vec2f(static_cast<float>(16 * row.scaleX), static_cast<float>(12 * row.scaleZ)));
    }
}

TEST(BaseOSGMediaItem, AnUnchangedSizeLeavesTheArraysButMarksTheSizeDirty)
{
    ItemTestProject fixture;
    ASSERT_TRUE(fixture.item);
    BaseOSGMediaItem &item = *fixture.item;
    item.updateTraversalCallback(nullptr);
    EXPECT_FALSE(item.sizeDirty());
    osg::Array *vertices = itemTestFirstGeometry(item.visibleObject())->getVertexArray();
    const unsigned modified = vertices->getModifiedCount();
    item.updateSizeWithScale();
    EXPECT_EQ(vertices->getModifiedCount(), modified);
    EXPECT_TRUE(item.sizeDirty());
    // The next traversal asks for a repaint (and clears the flags again).
    std::vector<QString> announced;
    item.addObserver(&announced, kOSGMediaItemRequiresRepaint, plat::ObservingOption::New,
                     [&](const plat::KeyValueChange &) { announced.push_back(kOSGMediaItemRequiresRepaint); });
    item.updateTraversalCallback(nullptr);
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_FALSE(item.requiresRepaint());
    EXPECT_FALSE(item.sizeDirty());
    item.removeObserver(&announced);
}

TEST(BaseOSGMediaItem, TransformsFollowTranslationAndRotationInOrder)
{
    ItemTestProject fixture;
    ASSERT_TRUE(fixture.item);
    fixture.segment->setTranslation(QLXVector3::vectorWithX(8, 0, 6));
    fixture.segment->setDraggerRotation(QLXVector3::vectorWithX(10, 20, 30));
    const osg::Matrixd translation = fixture.item->translateTransform()->getMatrix();
    EXPECT_EQ(translation.getTrans(), osg::Vec3d(8, 0, 6));
    const double k = 3.141592653589793 / 180.0;
    const osg::Quat expected = osg::Quat(20 * k, osg::Vec3d(0, 1, 0)) * osg::Quat(10 * k, osg::Vec3d(1, 0, 0))
                               * osg::Quat(30 * k, osg::Vec3d(0, 0, 1));
    const osg::Matrixd rotation = fixture.item->rotateTransform()->getMatrix();
    const osg::Matrixd wanted = osg::Matrixd::rotate(expected);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(rotation(r, c), wanted(r, c), 1e-6) << r << c;
    // Rotation applies first: the corner (16, 0, 0) turned, then moved.
    const osg::Vec3d corner = osg::Vec3d(16, 0, 0) * fixture.item->getLocalToWorldMatrix();
    const osg::Vec3d turned = osg::Vec3d(16, 0, 0) * wanted;
    EXPECT_NEAR((corner - turned - osg::Vec3d(8, 0, 6)).length(), 0.0, 1e-4);
}

TEST(BaseOSGMediaItem, OpacityReachesBothStateSetsAndIsOneWhileCreating)
{
    ItemTestProject fixture;
    ASSERT_TRUE(fixture.item);
    BaseOSGMediaItem &item = *fixture.item;
    fixture.segment->setOpacity(0.5f);
    item.setEffectOpacity(0.5);
    EXPECT_FLOAT_EQ(item.finalObjectOpacity(), 0.25f);
    EXPECT_FLOAT_EQ(itemTestUniform<float>(item.visibleObject()->getStateSet(), "opacity"), 0.25f);
    EXPECT_FLOAT_EQ(itemTestUniform<float>(item.reflectionObject()->getStateSet(), "opacity"), 0.25f);
    fixture.segment->setObjectIsBeingCreated(true);
    EXPECT_DOUBLE_EQ(item.effectOpacity(), 1.0);
    fixture.segment->setObjectIsBeingCreated(false);
    EXPECT_DOUBLE_EQ(item.effectOpacity(), 0.5);
    // The effect opacity is a key the animation timeline can drive.
    EXPECT_TRUE(item.setValueForKey(QVariant(0.75), BaseOSGMediaItem::kEffectOpacityKey));
    EXPECT_FLOAT_EQ(itemTestUniform<float>(item.visibleObject()->getStateSet(), "opacity"), 0.375f);
}

TEST(BaseOSGMediaItem, SegmentChangesReachTheGraphUnlessIgnored)
{
    ItemTestProject fixture;
    ASSERT_TRUE(fixture.item);
    BaseOSGMediaItem &item = *fixture.item;
    item.setIgnorePropertiesUpdate(true);
    fixture.segment->setTranslation(QLXVector3::vectorWithX(5, 0, 5));
    fixture.segment->setVisible(false);
    EXPECT_EQ(item.translateTransform()->getMatrix().getTrans(), osg::Vec3d(0, 0, 0));
    EXPECT_EQ(item.rootNodeMask(), 6u);
    item.setIgnorePropertiesUpdate(false);
    fixture.segment->setVisible(true);
    fixture.segment->setVisible(false);
    EXPECT_EQ(item.rootNodeMask(), 0u);
    EXPECT_TRUE(item.hiddenFromRenderer());
    // Asked to show while the segment is invisible: stays hidden.
    item.setHiddenFromRenderer(false);
    EXPECT_EQ(item.rootNodeMask(), 0u);
    fixture.segment->setVisible(true);
    EXPECT_EQ(item.rootNodeMask(), 6u);

    fixture.segment->setReflectionEnabled(true);
    fixture.segment->setReflectionAmount(0.4f);
    EXPECT_EQ(item.reflectionObject()->getNodeMask(), 0xFFFFFFFDu);
    EXPECT_FLOAT_EQ(itemTestUniform<float>(item.reflectionObject()->getStateSet(), "reflectionAmount"), 0.4f);
    fixture.segment->setBorderWidth(3);
    fixture.segment->setBorderColour(QColor(255, 0, 0));
    EXPECT_FLOAT_EQ(itemTestUniform<float>(item.visibleObject()->getStateSet(), "borderWidth"), 3.0f);
    EXPECT_EQ(itemTestUniform<osg::Vec4f>(item.reflectionObject()->getStateSet(), "borderColour"),
              osg::Vec4f(1, 0, 0, 1));

    // A change announced on another thread is handled on the main thread.
    std::thread other([&] { fixture.segment->setTranslation(QLXVector3::vectorWithX(7, 0, 3)); });
    other.join();
    EXPECT_TRUE(vktest::waitUntil(
        [&] { return item.translateTransform()->getMatrix().getTrans() == osg::Vec3d(7, 0, 3); }, 5000));

    // Changes of one batch (an edit of many segments) reach the item when
    // the batch ends, as changes one by one do: on the main thread at once,
    // from another thread's batch on the main thread.
    {
        const plat::Observable::ChangeBatch batch;
        fixture.segment->setVisible(false);
        fixture.segment->setTranslation(QLXVector3::vectorWithX(2, 0, 4));
        EXPECT_EQ(item.rootNodeMask(), 6u);
    }
    EXPECT_EQ(item.rootNodeMask(), 0u);
    EXPECT_EQ(item.translateTransform()->getMatrix().getTrans(), osg::Vec3d(2, 0, 4));
    std::thread batchOnAnother([&] {
        const plat::Observable::ChangeBatch batch;
        fixture.segment->setVisible(true);
        fixture.segment->setTranslation(QLXVector3::vectorWithX(9, 0, 1));
    });
    batchOnAnother.join();
    EXPECT_TRUE(vktest::waitUntil(
        [&] {
            return item.translateTransform()->getMatrix().getTrans() == osg::Vec3d(9, 0, 1)
                   && item.rootNodeMask() == 6u;
        },
        5000));
}

TEST(BaseOSGMediaItem, RepaintRequestsWaitWhileTheScenePreloads)
{
    ItemTestProject fixture;
    ASSERT_TRUE(fixture.item);
    fixture.item->resetRepaintFlags();
    fixture.scene->setPreloadingMediaObjects(true);
    fixture.item->setRepaintRequired();
    EXPECT_FALSE(fixture.item->requiresRepaint());
    EXPECT_FALSE(fixture.item->requiresRedisplayScene());
    fixture.scene->setPreloadingMediaObjects(false);
    fixture.item->setRepaintRequired();
    EXPECT_TRUE(fixture.item->requiresRepaint());
    EXPECT_TRUE(fixture.item->requiresRedisplayScene());
    // The update traversal paints and clears the flags.
    fixture.item->updateTraversalCallback(nullptr);
    EXPECT_GE(fixture.item->repaints, 1);
    EXPECT_FALSE(fixture.item->requiresRepaint());
}

TEST(BaseOSGMediaItem, RectangleTexturesPutTheirDefineFirst)
{
    ItemTestProject fixture;
    ASSERT_TRUE(fixture.item);
    fixture.item->switchToTextureRectForInputTexture();
    osg::StateSet *visible = fixture.item->visibleObject()->getStateSet();
    EXPECT_EQ(itemTestShaderText(fixture.item->visibleObject())
                  .rfind("#version 120\n#define USE_TEX_RECT\n#define USE_COLOR_CORRECTION\n", 0),
              0u);
    EXPECT_FALSE(visible->getUniform("mediaTex"));
    EXPECT_EQ(itemTestUniform<int>(visible, "texRect"), 0);
    EXPECT_EQ(visible->getUniform("texRect")->getType(), osg::Uniform::SAMPLER_2D_RECT);
    EXPECT_TRUE(fixture.item->reflectionObject()->getStateSet()->getUniform("texRect"));
}

TEST(BaseOSGMediaItem, ItemsWithoutColourCorrectionSwitchItOff)
{
    TexturedTestItem::colourCorrected = false;
    ItemTestProject fixture;
    TexturedTestItem::colourCorrected = true;
    ASSERT_TRUE(fixture.item);
    osg::StateSet *visible = fixture.item->visibleObject()->getStateSet();
    EXPECT_FALSE(itemTestUniform<bool>(visible, "useColourCorrection"));
    EXPECT_FLOAT_EQ(itemTestUniform<float>(visible, "lutSize"), 0.0f);
}

TEST(BaseOSGMediaItem, TheColourTableTexelsOutliveAReset)
{
    ItemTestProject fixture;
    ASSERT_TRUE(fixture.item);
    auto screen = std::make_shared<plat::Screen>();
    screen->displayID = 7;
    screen->displayName = QStringLiteral("test display");
    fixture.scene->setCurrentDisplay(screen);
    fixture.scene->setColourCorrectionMode(8);
    BaseOSGMediaItem &item = *fixture.item;
    item.updateTraversalCallback(nullptr);
    ASSERT_TRUE(item.colourCorrection());
    const QByteArray table = item.colourCorrection()->colourCorrection3DLUTData();
    osg::StateSet *visible = item.visibleObject()->getStateSet();
    EXPECT_TRUE(itemTestUniform<bool>(visible, "useColourCorrection"));
    EXPECT_FLOAT_EQ(itemTestUniform<float>(visible, "lutSize"), 32.0f);
    // The reflection's copy shares the texture; a reset drops the colour
    // correction while that copy still draws with it.
    osg::StateSet *mirror = item.reflectionObject()->getStateSet();
    auto *texture = dynamic_cast<osg::Texture3D *>(mirror->getTextureAttribute(1, osg::StateAttribute::TEXTURE));
    ASSERT_TRUE(texture);
    osg::ref_ptr<osg::Image> image = texture->getImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->s(), 32);
    EXPECT_EQ(image->r(), 32);
    item.resetColorCorrectionData();
    EXPECT_FALSE(item.colourCorrection());
    EXPECT_FALSE(itemTestUniform<bool>(visible, "useColourCorrection"));
    EXPECT_EQ(std::memcmp(image->data(), table.constData(), static_cast<std::size_t>(table.size())), 0);
    EXPECT_NE(static_cast<const void *>(image->data()), static_cast<const void *>(table.constData()));
    // The next traversal builds a new table.
    item.updateTraversalCallback(nullptr);
    EXPECT_TRUE(item.colourCorrection());
}

TEST(BaseOSGMediaItem, AColourSpaceWithoutProfileFailsOnceAndDrawsOn)
{
    ItemTestProject fixture([](BasicSegment &segment) {
        segment.setColorSpace(ColourSpace::colourSpaceWithoutProfile(QStringLiteral("nameless")));
    });
    ASSERT_TRUE(fixture.item);
    auto screen = std::make_shared<plat::Screen>();
    fixture.scene->setCurrentDisplay(screen);
    fixture.scene->setColourCorrectionMode(8);
    fixture.item->updateTraversalCallback(nullptr);
    EXPECT_TRUE(fixture.item->failedToSetupColorCorrection());
    EXPECT_FALSE(fixture.item->colourCorrection());
    fixture.item->updateTraversalCallback(nullptr);
    EXPECT_FLOAT_EQ(itemTestUniform<float>(fixture.item->visibleObject()->getStateSet(), "lutSize"), 0.0f);
}

TEST(BaseOSGMediaItem, VisibleTimeTransitionsAndTheCullTest)
{
    ItemTestProject fixture;
    ASSERT_TRUE(fixture.item);
    BaseOSGMediaItem &item = *fixture.item;
    auto at = [](double seconds) { return plat::MediaTime::makeWithSeconds(seconds, 600); };
    EXPECT_TRUE(item.isPlayheadInTargetVisibleTime(at(0)));
    EXPECT_FALSE(item.isPlayheadInTargetVisibleTime(at(10)));
    EXPECT_FALSE(item.isPlayheadOverTransition());

    // An out-transition widens the visible time; an in-transition covers
    // the first second.
    auto out = TransitionSegment::transitionSegmentFrom(fixture.segment, nullptr,
                                                        plat::MediaTimeRange::makeFromTimeToTime(at(9.5), at(10.5)));
    fixture.segment->setOutTransition(out);
    EXPECT_TRUE(item.isPlayheadInTargetVisibleTime(at(10.2)));
    EXPECT_FALSE(item.isPlayheadInTargetVisibleTime(at(10.6)));
    auto transition = TransitionSegment::transitionSegmentFrom(nullptr, fixture.segment,
                                                               plat::MediaTimeRange::makeFromTimeToTime(at(0), at(1)));
    fixture.segment->setInTransition(transition);
    EXPECT_TRUE(item.isPlayheadOverASegmentTransition(at(0.5)));
    EXPECT_TRUE(item.isPlayheadOverASegmentTransition(at(10)));
    EXPECT_FALSE(item.isPlayheadOverASegmentTransition(at(1.5)));
    fixture.project->uiState()->setPlayheadPosition(at(0.5));
    EXPECT_TRUE(item.isPlayheadOverTransition());

    // The main camera skips the item while the playhead is over its
    // transition; a camera named "transition..." draws it.
    osg::ref_ptr<osg::NodeCallback> cull = item.standardCullCallback();
    for (const char *name : {"transition camera", "transitio", "main"}) {
        osg::ref_ptr<osg::Camera> camera = new osg::Camera;
        camera->setName(name);
        ItemTestGeodeCounter counter;
        counter.pushOntoNodePath(camera.get());
        (*cull)(item.translateTransform(), &counter);
        EXPECT_EQ(counter.geodes > 0, std::string(name) == "transition camera") << name;
    }
    fixture.project->uiState()->setPlayheadPosition(at(3));
    ItemTestGeodeCounter counter;
    (*cull)(item.translateTransform(), &counter);
    EXPECT_GT(counter.geodes, 0);
    fixture.segment->setInTransition(nullptr);
    fixture.segment->setOutTransition(nullptr);
}

TEST(BaseOSGMediaItem, ContentHiddenOutsideTheRangeWithoutTransitions)
{
    ItemTestProject fixture;
    ASSERT_TRUE(fixture.item);
    auto at = [](double seconds) { return plat::MediaTime::makeWithSeconds(seconds, 600); };
    EXPECT_FALSE(fixture.item->shouldContentBeHiddenAtTime(at(5)));
    EXPECT_TRUE(fixture.item->shouldContentBeHiddenAtTime(at(11)));
    // The centre of the selected area is the item's origin whatever the scale.
    fixture.segment->setScale(QLXVector3::vectorWithX(3, 1, 2));
    EXPECT_EQ(fixture.item->convertPointFromScreenToOSGItem(QPointF(150, 125), QRectF(100, 100, 100, 50)),
              QPointF(0, 0));
    EXPECT_EQ(fixture.item->convertPointFromScreenToOSGItem(QPointF(160, 125), QRectF(100, 100, 100, 50)),
              QPointF(30, 0));
}

TEST(BaseOSGMediaItem, ContextLossDropsTheColourTableAndRepaints)
{
    ItemTestProject fixture;
    ASSERT_TRUE(fixture.item);
    fixture.scene->setCurrentDisplay(std::make_shared<plat::Screen>());
    fixture.scene->setColourCorrectionMode(8);
    fixture.item->updateTraversalCallback(nullptr);
    ASSERT_TRUE(fixture.item->colourCorrection());
    fixture.scene->openGLMaster()->tellSlavesContextIsBeingReleased();
    EXPECT_FALSE(fixture.item->colourCorrection());
    EXPECT_TRUE(fixture.item->requiresRepaint());
}

TEST(BaseOSGMediaItem, AnInvisibleSegmentStartsHidden)
{
    // The scene makes no items for invisible segments: this one is made by hand.
    ItemTestProject fixture;
    auto hidden = BasicSegment::segmentWithTimeRange(
        plat::MediaTimeRange::makeFromTimeToTime(plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
    hidden->setSize(ZephroSize::sizeWithPoints(QSizeF(10, 10), 1.0));
    hidden->setVisible(false);
    auto item = BaseOSGMediaItem::mediaItemForSegment<TexturedTestItem>(hidden, fixture.scene->openGLMaster(),
                                                                        fixture.scene, fixture.scene);
    ASSERT_TRUE(item->initializeOSGNodeGraph(*fixture.scene, nullptr, nullptr));
    EXPECT_EQ(item->rootNodeMask(), 0u);
    EXPECT_TRUE(item->hiddenFromRenderer());
    hidden->setVisible(true);
    EXPECT_EQ(item->rootNodeMask(), 6u);
    item->freeResourcesAfterItemRemovedFromOSGGraph();

    osg::ref_ptr<osg::Vec2Array> corners = new osg::Vec2Array;
    corners->push_back(osg::Vec2f(1, 2));
    corners->push_back(osg::Vec2f(3, 4));
    osg::ref_ptr<osg::Vec2Array> reversed = BaseOSGMediaItem::reverseArray(corners.get());
    ASSERT_EQ(reversed->size(), 2u);
    EXPECT_EQ((*reversed)[0], osg::Vec2f(3, 4));
    EXPECT_EQ((*reversed)[1], osg::Vec2f(1, 2));
}

// A drawing thread runs update traversals with the graph lock held (as an
// encode does) while the main thread edits the segment: the item handles each
// change under the same lock, nobody waits for the other, and the last
// change is what the graph shows.
TEST(BaseOSGMediaItem, EditsOnTheMainThreadMeetTraversalsOnAnother)
{
    ItemTestProject fixture;
    ASSERT_TRUE(fixture.item);
    std::atomic<bool> stop {false};
    std::atomic<int> traversals {0};
    std::thread drawer([&] {
        osgUtil::UpdateVisitor update;
        osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
        update.setFrameStamp(stamp.get());
        while (!stop) {
            {
                std::lock_guard lock(fixture.scene->graphLock());
                stamp->setSimulationTime(2.0);
                fixture.scene->getSceneRoot()->accept(update);
            }
            ++traversals;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int step = 0;
    for (; step < 300 && std::chrono::steady_clock::now() < deadline; ++step) {
        fixture.segment->setTranslation(QLXVector3::vectorWithX(step % 7, 0, step % 5));
        fixture.segment->setOpacity(step % 2 ? 0.5f : 1.0f);
        fixture.segment->setScale(QLXVector3::vectorWithX(1 + step % 3, 1, 1));
        vktest::spinEventLoop(0);
    }
    EXPECT_TRUE(vktest::waitUntil([&] { return traversals > 20; }, 10000));
    stop = true;
    drawer.join();
    EXPECT_EQ(step, 300);
    std::lock_guard lock(fixture.scene->graphLock());
    EXPECT_EQ(fixture.item->translateTransform()->getMatrix().getTrans(), osg::Vec3d(299 % 7, 0, 299 % 5));
    EXPECT_FLOAT_EQ(itemTestUniform<float>(fixture.item->visibleObject()->getStateSet(), "opacity"), 0.5f);
    EXPECT_EQ(itemTestVertices(fixture.item->visibleObject())[2], osg::Vec3f(16 * (1 + 299 % 3), 0, 12));
}

TEST(BaseOSGMediaItem, ShadowSizesUniformsAndWhenThePassesRunAgain)
{
    ItemTestProject fixture([](BasicSegment &segment) {
        segment.setSize(ZephroSize::sizeWithPoints(QSizeF(40, 40), 1.0));
        segment.setShadowRadius(8);
        segment.setShadowOffset(QSizeF(10, 0));
        segment.setShadowColour(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
    });
    ASSERT_TRUE(fixture.item);
    BaseOSGMediaItem &item = *fixture.item;
    BasicSegment &segment = *fixture.segment;

    // 40 x 40 points: a quad 400 points larger each way, textures a quarter of it.
    EXPECT_EQ(item.shadowGeometrySize(), QSizeF(440, 440));
    EXPECT_EQ(item.shadowTextureSize(), QSizeF(110, 110));
    float right = 0, left = 0, top = 0, bottom = 0;
    item.getShadowOrthographicSides(&right, &left, &top, &bottom);
    EXPECT_EQ((std::array<float, 4> {right, left, top, bottom}), (std::array<float, 4> {220, -220, 220, -220}));
    for (osg::Texture2D *texture : {item.fboShadowTexture1(), item.fboShadowTexture2(), item.shadowFboTex()}) {
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getTextureWidth(), 110);
        EXPECT_EQ(texture->getTextureHeight(), 110);
    }
    EXPECT_EQ(item.fboShadowTexture1()->getWrap(osg::Texture::WRAP_S), osg::Texture::CLAMP_TO_BORDER);
    EXPECT_EQ(item.shadowFboTex()->getWrap(osg::Texture::WRAP_T), osg::Texture::CLAMP_TO_EDGE);
    EXPECT_EQ(item.shadowObject()->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE),
              item.shadowFboTex());
    EXPECT_EQ(item.shadowPass2StateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE),
              item.fboShadowTexture1());

    // Radius and deviation in texture pixels; the colour opaque in the last
    // pass, its alpha on the quad.
    EXPECT_FLOAT_EQ(itemTestUniform<float>(item.shadowPass2StateSet(), "radius"), 2.0f);
    EXPECT_FLOAT_EQ(itemTestUniform<float>(item.shadowPass3StateSet(), "sigma"), 0.666f);
    EXPECT_FLOAT_EQ(itemTestUniform<float>(item.shadowPass2StateSet(), "shadowTextureWidth"), 110.0f);
    const osg::Vec4f tint = itemTestUniform<osg::Vec4f>(item.shadowPass3StateSet(), "shadowColour");
    EXPECT_NEAR(tint.g(), 0.4f, 0.01f);
    EXPECT_FLOAT_EQ(tint.a(), 1.0f);
    osg::StateSet *quad = item.shadowObject()->getStateSet();
    EXPECT_NEAR(itemTestUniform<float>(quad, "shadowAlpha"), 0.5f, 0.01f);
    EXPECT_EQ(itemTestUniform<osg::Vec2f>(quad, "shadowOffset"), osg::Vec2f(10, 0));
    // The quad covers the silhouette (points 200-240 of 440) and the blur's
    // reach of 2 texels, and 4 texels more (of 110): 0.4-0.6 each way.
    const auto expectExtent = [&](const osg::Vec4f &wanted, const char *what) {
        const osg::Vec4f extent = item.shadowTextureExtent();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(extent[i], wanted[i], 1e-5f) << what << " side " << i;
    };
    expectExtent(osg::Vec4f(0.4f, 0.6f, 0.4f, 0.6f), "40 x 40, radius 8");

    // The offset turns with the item in its plane; the opacity fades the shadow.
    segment.setDraggerRotation(QLXVector3::vectorWithX(0, 90, 0));
    segment.setOpacity(0.5f);
    item.updateShadow(false);
    const osg::Vec2f turned = itemTestUniform<osg::Vec2f>(quad, "shadowOffset");
    EXPECT_NEAR(turned.x(), 0.0f, 1e-4f);
    EXPECT_NEAR(turned.y(), 10.0f, 1e-4f);
    EXPECT_NEAR(itemTestUniform<float>(quad, "shadowAlpha"), 0.25f, 0.01f);
    // The offset is in points of the unscaled item, except while it is being made.
    segment.setUniformScale(2.0);
    segment.setDraggerRotation(QLXVector3::zero());
    item.updateShadow(false);
    EXPECT_EQ(itemTestUniform<osg::Vec2f>(quad, "shadowOffset"), osg::Vec2f(5, 0));
    segment.setObjectIsBeingCreated(true);
    item.updateShadow(false);
    EXPECT_EQ(itemTestUniform<osg::Vec2f>(quad, "shadowOffset"), osg::Vec2f(10, 0));
    segment.setObjectIsBeingCreated(false);
    segment.setUniformScale(1.0);
    item.updateShadow(false); // back to 440 points: the textures follow
    EXPECT_EQ(item.lastShadowSize(), QSizeF(440, 440));

    // The passes run once after a change of size, colour or radius, not for
    // an offset alone, nor for a size change of a point or less.
    auto *once = dynamic_cast<RenderSingleFrame *>(item.shadowCreationSubgraph()->getCullCallback());
    ASSERT_TRUE(once);
    osg::NodeVisitor cull(osg::NodeVisitor::TRAVERSE_NONE);
    auto cullOnce = [&] {
        (*once)(item.shadowCreationSubgraph(), &cull);
        return once->rendersNextFrame();
    };
    EXPECT_TRUE(once->rendersNextFrame());
    EXPECT_FALSE(cullOnce());
    segment.setShadowOffset(QSizeF(3, 3));
    EXPECT_FALSE(once->rendersNextFrame());
    EXPECT_EQ(itemTestUniform<osg::Vec2f>(quad, "shadowOffset"), osg::Vec2f(3, 3));
    segment.setShadowRadius(12);
    EXPECT_TRUE(once->rendersNextFrame());
    EXPECT_FLOAT_EQ(itemTestUniform<float>(item.shadowPass2StateSet(), "radius"), 3.0f);
    expectExtent(osg::Vec4f(0.4f - 1 / 110.0f, 0.6f + 1 / 110.0f, 0.4f - 1 / 110.0f, 0.6f + 1 / 110.0f), "radius 12");
    EXPECT_FALSE(cullOnce());
    // Unobserved here, so that only the update's own size test decides.
    item.setIgnorePropertiesUpdate(true);
    segment.setSize(ZephroSize::sizeWithPoints(QSizeF(40.5, 40.5), 1.0));
    item.updateShadow(false);
    EXPECT_FALSE(once->rendersNextFrame());
    item.setIgnorePropertiesUpdate(false);
    segment.setShadowColour(QColor(0, 0, 0, 128));
    EXPECT_TRUE(once->rendersNextFrame()); // observed: updated at once
    EXPECT_FALSE(cullOnce());
    segment.setSize(ZephroSize::sizeWithPoints(QSizeF(80, 20), 1.0));
    item.updateShadow(false);
    EXPECT_TRUE(once->rendersNextFrame());
    EXPECT_EQ(item.fboShadowTexture1()->getTextureWidth(), 120);
    EXPECT_EQ(item.shadowFboTex()->getTextureHeight(), 105);
    // 480 x 420 points: the silhouette 200-280 across and 200-220 up, 7
    // texels more of 120 and of 105.
    expectExtent(osg::Vec4f(200 / 480.0f - 7 / 120.0f, 280 / 480.0f + 7 / 120.0f, 200 / 420.0f - 7 / 105.0f,
                            220 / 420.0f + 7 / 105.0f),
                 "80 x 20");
    EXPECT_EQ(itemTestVertices(item.shadowObject())[0],
              osg::Vec3f(-240 + 480 * item.shadowTextureExtent()[0], 0, -210 + 420 * item.shadowTextureExtent()[2]));
    EXPECT_FALSE(cullOnce());
    item.updateShadow(true);
    EXPECT_TRUE(once->rendersNextFrame());

    // A radius of 0 hides the quad.
    segment.setShadowRadius(0);
    item.updateShadow(false);
    EXPECT_EQ(item.shadowObject()->getNodeMask(), 0u);
}

TEST(BaseOSGMediaItem, AHiddenShadowsPassesAreLeftOutOfTheFrameAndRunWhenItIsShown)
{
    ItemTestProject fixture([](BasicSegment &segment) { segment.setShadowRadius(0); });
    ASSERT_TRUE(fixture.item);
    BaseOSGMediaItem &item = *fixture.item;
    BasicSegment &segment = *fixture.segment;
    auto *once = dynamic_cast<RenderSingleFrame *>(item.shadowCreationSubgraph()->getCullCallback());
    ASSERT_TRUE(once);
    osg::NodeVisitor cull(osg::NodeVisitor::TRAVERSE_NONE);
    // Hidden: neither the quad nor its passes reach a frame, whatever changes.
    EXPECT_EQ(item.shadowObject()->getNodeMask(), 0u);
    EXPECT_EQ(item.shadowCreationSubgraph()->getNodeMask(), 0u);
    segment.setSize(ZephroSize::sizeWithPoints(QSizeF(80, 20), 1.0));
    item.updateShadow(false);
    EXPECT_EQ(item.shadowCreationSubgraph()->getNodeMask(), 0u);
    // Shown: the passes are in the frame and draw in the next one, even after
    // a frame that drew them while nothing else changed.
    segment.setShadowRadius(6);
    item.updateShadow(false);
    EXPECT_EQ(item.shadowObject()->getNodeMask(), 0xFFFFFFFDu);
    EXPECT_EQ(item.shadowCreationSubgraph()->getNodeMask(), 0xFFFFFFFDu);
    EXPECT_TRUE(once->rendersNextFrame());
    (*once)(item.shadowCreationSubgraph(), &cull);
    EXPECT_FALSE(once->rendersNextFrame());
    segment.setShadowRadius(0);
    item.updateShadow(false);
    EXPECT_EQ(item.shadowCreationSubgraph()->getNodeMask(), 0u);
    segment.setShadowRadius(6);
    item.updateShadow(false);
    EXPECT_EQ(item.shadowCreationSubgraph()->getNodeMask(), 0xFFFFFFFDu);
    EXPECT_TRUE(once->rendersNextFrame()) << "a shadow shown again is drawn anew";
}

TEST(BaseOSGMediaItem, TinyItemsKeepShadowTexturesOf32Pixels)
{
    ItemTestProject fixture;
    ASSERT_TRUE(fixture.item);
    fixture.item->setShadowLargerBy(0);
    fixture.segment->setSize(ZephroSize::sizeWithPoints(QSizeF(8, 200), 1.0));
    EXPECT_EQ(fixture.item->shadowTextureSize(), QSizeF(32, 50));
}
