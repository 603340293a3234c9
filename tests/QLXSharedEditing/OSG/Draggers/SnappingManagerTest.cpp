// Snapping over a real scene: two items (one selected, being dragged) seen
// by a camera that maps the canvas 64 x 48 points onto a 640 x 480 window
// (window x = (x + 32) * 10, y = (z + 24) * 10). The modifier keys are
// pressed on the test X server, as the user would hold them.
#include "tests/QLXSharedEditing/OSG/MediaItems/MediaItemTestScene.h"

#include "tests/Platform/Input/XTestInjector.h"

#include "QLXSharedEditing/Source/OSG/Draggers/SnappingManager.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include "tests/support/VkTest.h"

#include <osgUtil/UpdateVisitor>

#include <QtCore/QThread>

#include <gtest/gtest.h>

namespace {

// X key codes of the test server (evdev + 8).
constexpr std::uint8_t kSnapControlKey = 37;
constexpr std::uint8_t kSnapAltKey = 64;
constexpr std::uint8_t kSnapSuperKey = 133;

class SnappingManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(injector.isValid()) << "the test X server has no test extension";
        project = Project::project();
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
        target = addSegment("target", QSizeF(16, 8), 8, 4);
        dragged = addSegment("dragged", QSizeF(8, 8), -20, -10);
        scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
        scene->registerOSGItemFactoryFor<BasicSegment>(
            nullptr, [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &owningScene,
                        const OSGBasicScenePtr &undo, const std::shared_ptr<OSGOpenGLContextMaster> &master) {
                return BaseOSGMediaItem::mediaItemForSegment<media_item_test::TexturedTestItem>(owner, master,
                                                                                                owningScene, undo);
            });
        scene->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::makeWithSeconds(2, 600));
        dragged->select();

        camera = new osg::Camera;
        camera->setViewport(0, 0, 640, 480);
        camera->setProjectionMatrixAsOrtho(-32, 32, -24, 24, 1, 2000);
        camera->setViewMatrixAsLookAt(osg::Vec3d(0, -1000, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
        manager = new SnappingManager;
        manager->setCamera(camera.get());
        manager->setupWithProjectScene(scene, &view);
    }
    void TearDown() override
    {
        if (scene)
            scene->cleanUp();
    }

    std::shared_ptr<BasicSegment> addSegment(const char *name, QSizeF size, double x, double z)
    {
        auto segment = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange::makeFromTimeToTime(
            plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
        segment->setName(QString::fromLatin1(name));
        segment->setSize(ZephroSize::sizeWithPoints(size, 1.0));
        segment->setTranslation(QLXVector3::vectorWithX(x, 0, z));
        project->addSegment(segment);
        return segment;
    }
    // Holds the keys on the server until the scope ends.
    struct Held
    {
        Held(vktest::XTestInjector &injector, std::initializer_list<std::uint8_t> keys)
            : m_injector(injector)
            , m_keys(keys)
        {
            for (const std::uint8_t key : m_keys)
                m_injector.keyDown(key);
        }
        ~Held()
        {
            for (const std::uint8_t key : m_keys)
                m_injector.keyUp(key);
        }
        vktest::XTestInjector &m_injector;
        std::vector<std::uint8_t> m_keys;
    };
    bool visible(SnappingManager::Guide guide) const { return manager->guideGeode(guide)->getNodeMask() != 0; }
    float guideAt(SnappingManager::Guide guide, bool vertical) const
    {
        const auto *vertices = dynamic_cast<const osg::Vec3Array *>(manager->guideGeometry(guide)->getVertexArray());
        return vertical ? (*vertices)[1].x() : (*vertices)[1].y();
    }
    float alpha(SnappingManager::Guide guide) const
    {
        return (*dynamic_cast<const osg::Vec4Array *>(manager->guideGeometry(guide)->getColorArray()))[0].a();
    }
    void fadeFrame()
    {
        osg::ref_ptr<osgUtil::UpdateVisitor> visitor = new osgUtil::UpdateVisitor;
        manager->overlayGraph()->accept(*visitor);
    }

    vktest::XTestInjector injector;
    OSGHostView view;
    std::shared_ptr<Project> project;
    std::shared_ptr<BasicSegment> target;
    std::shared_ptr<BasicSegment> dragged;
    std::shared_ptr<RecordingTestScene> scene;
    osg::ref_ptr<osg::Camera> camera;
    osg::ref_ptr<SnappingManager> manager;
};

// The target item's midpoints and centre, then the canvas centre.
const std::vector<float> kSnapXTargets = {400, 400, 320, 480, 400, 320};
const std::vector<float> kSnapYTargets = {240, 320, 280, 280, 280, 240};

void expectTargets(const std::vector<float> &actual, const std::vector<float> &wanted, const char *what)
{
    ASSERT_EQ(actual.size(), wanted.size()) << what;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        EXPECT_NEAR(actual[i], wanted[i], 1e-3) << what << " " << i;
}

} // namespace

TEST_F(SnappingManagerTest, TargetsAreTheOtherItemsAndTheCanvasCentre)
{
    manager->refresh();
    expectTargets(manager->xTargets(), kSnapXTargets, "x");
    expectTargets(manager->yTargets(), kSnapYTargets, "y");

    // Corners while Command is held at the refresh, for the whole drag.
    {
        Held command(injector, {kSnapSuperKey});
        ASSERT_TRUE(vktest::waitUntil([] { return KeyModifiers::isSnappingToTargetCornersActive(); }, 3000));
        manager->refresh();
    }
    expectTargets(manager->xTargets(), {320, 480, 320, 480, 400, 400, 320, 480, 400, 320}, "x with corners");
    expectTargets(manager->yTargets(), {240, 240, 320, 320, 240, 320, 280, 280, 280, 240}, "y with corners");
    // Control+Alt asks for corners too.
    {
        Held controlAlt(injector, {kSnapControlKey, kSnapAltKey});
        ASSERT_TRUE(vktest::waitUntil([] { return KeyModifiers::isAltBeingHeld(); }, 3000));
        manager->refresh();
    }
    EXPECT_EQ(manager->xTargets().size(), 10u);

    // Only the dragged item: the canvas centre alone.
    target->select();
    manager->refresh();
    expectTargets(manager->xTargets(), {320}, "x alone");
    expectTargets(manager->yTargets(), {240}, "y alone");
}

TEST_F(SnappingManagerTest, SnapsWithinTheThresholdOnlyWhileControlIsHeld)
{
    manager->refresh();
    manager->setShowSnappingLines(true);
    osg::Vec2f q;
    EXPECT_FALSE(manager->snapPoint(osg::Vec2f(401, 241), q)) << "Control not held";
    EXPECT_EQ(q, osg::Vec2f(401, 241));
    EXPECT_FALSE(visible(SnappingManager::kVerticalGuide));

    Held control(injector, {kSnapControlKey});
    ASSERT_TRUE(vktest::waitUntil([] { return KeyModifiers::isSnappingActive(); }, 3000));
    // x within reach of 400 (first of three equal targets), y of none.
    EXPECT_TRUE(manager->snapPoint(osg::Vec2f(405, 100), q));
    EXPECT_EQ(q, osg::Vec2f(400, 100));
    EXPECT_EQ(manager->shownXIndex(), 0);
    EXPECT_TRUE(visible(SnappingManager::kVerticalGuide));
    EXPECT_FLOAT_EQ(guideAt(SnappingManager::kVerticalGuide, true), 400);
    EXPECT_FALSE(visible(SnappingManager::kHorizontalGuide));
    EXPECT_EQ(manager->shownYIndex(), -1);

    // 20 units away: no snap; 19.9: snaps.
    EXPECT_FALSE(manager->snapPoint(osg::Vec2f(380, 100), q));
    EXPECT_FALSE(visible(SnappingManager::kVerticalGuide));
    EXPECT_TRUE(manager->snapPoint(osg::Vec2f(380.1f, 100), q));
    EXPECT_EQ(q.x(), 400);

    // The dragged (selected) item's own centre (120, 140) is no target.
    EXPECT_FALSE(manager->snapPoint(osg::Vec2f(121, 141), q));

    // From one x target to another: the old position fades out while the
    // guide fades in at the new one.
    ASSERT_TRUE(manager->snapPoint(osg::Vec2f(404, 100), q));
    ASSERT_TRUE(manager->snapPoint(osg::Vec2f(318, 100), q));
    EXPECT_EQ(q.x(), 320);
    EXPECT_EQ(manager->shownXIndex(), 2);
    EXPECT_FLOAT_EQ(guideAt(SnappingManager::kVerticalGuide, true), 320);
    EXPECT_TRUE(visible(SnappingManager::kVerticalFadeOutGuide));
    EXPECT_FLOAT_EQ(guideAt(SnappingManager::kVerticalFadeOutGuide, true), 400);
    EXPECT_TRUE(manager->fader()->isFadingOut(SnappingManager::kVerticalFadeOutGuide));
    fadeFrame();
    QThread::msleep(200);
    fadeFrame();
    EXPECT_GE(alpha(SnappingManager::kVerticalGuide), 1.0f);
    EXPECT_LE(alpha(SnappingManager::kVerticalFadeOutGuide), 0.0f);
    EXPECT_FALSE(manager->fader()->isFading(SnappingManager::kVerticalGuide));

    manager->setShowSnappingLines(false);
    for (const auto guide : {SnappingManager::kHorizontalGuide, SnappingManager::kHorizontalFadeOutGuide,
                             SnappingManager::kVerticalGuide, SnappingManager::kVerticalFadeOutGuide})
        EXPECT_FALSE(visible(guide));
    // Snapping goes on without guides.
    EXPECT_TRUE(manager->snapPoint(osg::Vec2f(318, 100), q));
    EXPECT_FALSE(visible(SnappingManager::kVerticalGuide));
    // The next drag shows the guide of its first snap, whatever was shown last.
    manager->setShowSnappingLines(true);
    EXPECT_TRUE(manager->snapPoint(osg::Vec2f(318, 100), q));
    EXPECT_TRUE(visible(SnappingManager::kVerticalGuide));
}

TEST_F(SnappingManagerTest, ASetOfPointsSnapsByItsNearestPointInEachDirection)
{
    manager->refresh();
    osg::Vec2f offset(9, 9);
    int xPoint = 7, xTarget = 7, yPoint = 7, yTarget = 7;
    EXPECT_FALSE(manager->snapPointVec({{395, 500}, {330, 236}}, offset, xPoint, xTarget, yPoint, yTarget));
    EXPECT_EQ(offset, osg::Vec2f(0, 0));
    EXPECT_EQ(xPoint, -1);
    EXPECT_EQ(yTarget, -1);

    Held control(injector, {kSnapControlKey});
    ASSERT_TRUE(vktest::waitUntil([] { return KeyModifiers::isSnappingActive(); }, 3000));
    EXPECT_TRUE(manager->snapPointVec({{395, 500}, {330, 236}}, offset, xPoint, xTarget, yPoint, yTarget));
    EXPECT_EQ(offset, osg::Vec2f(5, 4));
    EXPECT_EQ(xPoint, 0);
    EXPECT_EQ(xTarget, 0);
    EXPECT_EQ(yPoint, 1);
    EXPECT_EQ(yTarget, 0);
    EXPECT_TRUE(visible(SnappingManager::kVerticalGuide));
    EXPECT_TRUE(visible(SnappingManager::kHorizontalGuide));
    EXPECT_FLOAT_EQ(guideAt(SnappingManager::kHorizontalGuide, false), 240);

    EXPECT_FALSE(manager->snapPointVec({}, offset, xPoint, xTarget, yPoint, yTarget));
    EXPECT_FALSE(visible(SnappingManager::kVerticalGuide));
}
