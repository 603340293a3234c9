// The canvas quad and its resizing, the render-to-texture pool's order of
// targets and its bound, the shared active camera and vector conversion.
#include "QLXSharedEditing/Source/OSG/ActiveCamera.h"
#include "QLXSharedEditing/Source/OSG/Categories/QLXVector3OSG.h"
#include "QLXSharedEditing/Source/OSG/FBO/RttCache.h"
#include "QLXSharedEditing/Source/OSG/OSGSceneNodeFactory.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>

#include <gtest/gtest.h>

namespace {

std::vector<osg::Vec3f> canvasVertices(const osg::Geometry &geometry)
{
    const auto *vertices = dynamic_cast<const osg::Vec3Array *>(geometry.getVertexArray());
    return vertices ? std::vector<osg::Vec3f>(vertices->begin(), vertices->end()) : std::vector<osg::Vec3f>();
}

TEST(OSGCanvasGeometryTest, TheCanvasQuadIsBuiltAndResizedInPlace)
{
    const auto factory = OSGSceneNodeFactory::nodeFactory();
    osg::ref_ptr<osg::Group> container = factory->createProjectContainer(QSizeF(1920, 1080));
    ASSERT_EQ(container->getNumChildren(), 1u);
    EXPECT_EQ(container->getChild(0)->getName(), "movieContainer");
    osg::Geometry *geometry = factory->findGeometryNamed("movieContainerGeom", "movieContainerGeode", container.get());
    ASSERT_TRUE(geometry);
    EXPECT_EQ(canvasVertices(*geometry),
              (std::vector<osg::Vec3f> {{-960, -540, 0}, {960, -540, 0}, {960, 540, 0}, {-960, 540, 0}}));
    EXPECT_EQ(geometry->getNumPrimitiveSets(), 1u);
    EXPECT_EQ(geometry->getStateSet()->getBinNumber(), -10);
    EXPECT_EQ(geometry->getStateSet()->getBinName(), "RenderBin");
    EXPECT_EQ((*dynamic_cast<const osg::Vec4Array *>(geometry->getColorArray()))[0], osg::Vec4f(0, 0, 0, 1));

    factory->resizeProjectCanvas(container.get(), QSizeF(640, 480));
    factory->resizeProjectCanvas(container.get(), QSizeF(64, 48));
    EXPECT_EQ(geometry->getNumPrimitiveSets(), 1u);
    EXPECT_EQ(canvasVertices(*geometry).front(), osg::Vec3f(-32, -24, 0));

    // Not a group, or no movie container: nothing changes.
    osg::ref_ptr<osg::Geode> lone = new osg::Geode;
    factory->resizeProjectCanvas(lone.get(), QSizeF(10, 10));
    osg::ref_ptr<osg::Group> stranger = new osg::Group;
    osg::ref_ptr<osg::Geode> otherGeode = new osg::Geode;
    otherGeode->setName("elsewhere");
    osg::ref_ptr<osg::Geometry> misplaced = new osg::Geometry;
    misplaced->setName("movieContainerGeom");
    otherGeode->addDrawable(misplaced.get());
    stranger->addChild(otherGeode.get());
    factory->resizeProjectCanvas(stranger.get(), QSizeF(10, 10));
    EXPECT_FALSE(misplaced->getVertexArray());
    EXPECT_FALSE(factory->findGeometryNamed("movieContainerGeom", "movieContainerGeode", stranger.get()));
}

TEST(OSGCanvasGeometryTest, RenderTargetsAreHandedOutInTurnAndTheirNumberIsBounded)
{
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    osg::ref_ptr<RttCache> cache = new RttCache(camera.get());
    cache->rebuildCache(32, 16, 3);
    EXPECT_EQ(cache->getLastRenderedTex(), nullptr);
    std::vector<unsigned int> current;
    for (int i = 0; i < 3; ++i) {
        cache->update();
        current.push_back(cache->currentIndex());
    }
    EXPECT_EQ(current, (std::vector<unsigned int> {0, 1, 2}));
    EXPECT_EQ(std::vector<unsigned int>(cache->usedIndices().begin(), cache->usedIndices().end()),
              (std::vector<unsigned int> {0, 1}));
    cache->update();
    EXPECT_EQ(cache->currentIndex(), 3u);
    EXPECT_EQ(cache->numberOfTargets(), 4u);
    EXPECT_EQ(cache->getLastRenderedTex()->getTextureWidth(), 32);
    EXPECT_EQ(camera->getBufferAttachmentMap().at(osg::Camera::COLOR_BUFFER)._texture.get(),
              cache->getLastRenderedTex());

    cache->returnTextureToPool(1);
    cache->update();
    EXPECT_EQ(cache->currentIndex(), 1u);
    EXPECT_EQ(cache->numberOfTargets(), 4u);
    EXPECT_EQ(cache->getTextureByIdx(4), nullptr);

    // Targets nobody gives back: the pool stops growing.
    for (int i = 0; i < 100; ++i)
        cache->update();
    EXPECT_EQ(cache->numberOfTargets(), RttCache::kMaximumTargets);
    EXPECT_LT(cache->usedIndices().size(), RttCache::kMaximumTargets);
}

TEST(OSGCanvasGeometryTest, TheActiveCameraIsHeldUntilReplaced)
{
    osg::ref_ptr<osg::Camera> first = new osg::Camera;
    ActiveCamera::defaultAC().setActiveCamera(first.get());
    EXPECT_EQ(ActiveCamera::defaultAC().activeCamera(), first.get());
    EXPECT_EQ(first->referenceCount(), 2);
    ActiveCamera::defaultAC().setActiveCamera(first.get());
    EXPECT_EQ(first->referenceCount(), 2);
    osg::ref_ptr<osg::Camera> second = new osg::Camera;
    ActiveCamera::defaultAC().setActiveCamera(second.get());
    EXPECT_EQ(first->referenceCount(), 1);
    EXPECT_EQ(&ActiveCamera::defaultAC(), &ActiveCamera::defaultAC());
    ActiveCamera::defaultAC().setActiveCamera(nullptr);
}

TEST(OSGCanvasGeometryTest, VectorsConvertToSinglePrecisionAndBack)
{
    const auto vector = QLXVector3::vectorWithX(0.1, 0.2, 0.3);
    const osg::Vec3f single = QLXVector3OSG::asOSGVec3(*vector);
    EXPECT_EQ(single, osg::Vec3f(0.1f, 0.2f, 0.3f));
    const auto back = QLXVector3OSG::vector3WithOSGVec3(single);
    EXPECT_NE(back->x(), 0.1);
    EXPECT_EQ(back->x(), static_cast<double>(0.1f));
    QLXVector3OSG::setAsOSGVec3(*back, osg::Vec3f(1, 2, 3));
    EXPECT_EQ(back->z(), 3.0);
    back->setLocked(true);
    QLXVector3OSG::setAsOSGVec3(*back, osg::Vec3f(4, 5, 6));
    EXPECT_EQ(back->x(), 1.0) << "a locked vector keeps its values";
}

} // namespace
