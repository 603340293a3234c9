#include "QLXSharedEditing/Source/OSG/Draggers/OSGConfig.h"

#include <osg/Stencil>
#include <osg/Texture2D>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

osg::Image *handlePicture(osg::Geometry *quad)
{
    osg::StateSet *state = quad ? quad->getStateSet() : nullptr;
    auto *texture = state ? dynamic_cast<osg::Texture2D *>(state->getTextureAttribute(0, osg::StateAttribute::TEXTURE))
                          : nullptr;
    return texture ? texture->getImage() : nullptr;
}

// The names of the drawables hit by a ray along z through (x, y).
std::set<std::string> handleHitsAt(osg::Node *handle, double x, double y)
{
    osg::ref_ptr<osgUtil::LineSegmentIntersector> ray = new osgUtil::LineSegmentIntersector(osg::Vec3d(x, y, -10),
                                                                                            osg::Vec3d(x, y, 10));
    osgUtil::IntersectionVisitor visitor(ray.get());
    handle->accept(visitor);
    std::set<std::string> names;
    for (const auto &hit : ray->getIntersections())
        names.insert(hit.drawable->getName());
    return names;
}

} // namespace

TEST(OSGConfig, PictureNamesFollowKindAndScale)
{
    const struct
    {
        _handleType type;
        float scale;
        const char *name;
    } cases[] = {{kHandleTypeStandard, 1.0f, "handle"},     {kHandleTypeStandard, 2.0f, "handle@2x"},
                 {kHandleTypeStandard, 1.5f, "handle@2x"},  {kHandleTypeFlat, 1.0f, "handle_flat"},
                 {kHandleTypeFlat, 2.0f, "handle_flat@2x"}, {kHandleTypeStandard, 0.5f, "handle"}};
    for (const auto &c : cases)
        EXPECT_EQ(OSGConfig::getHandleName(c.type, c.scale), QString::fromLatin1(c.name)) << c.scale;
}

TEST(OSGConfig, HandleGraphPictureDiscAndStencil)
{
    osg::ref_ptr<osg::Group> handle = OSGConfig::createSelectionHandleGroup(1.0f, kHandleTypeStandard);
    ASSERT_EQ(handle->getNumChildren(), 2u);
    EXPECT_EQ(handle->getChild(0)->getName(), "handleGeode");
    EXPECT_EQ(handle->getChild(1)->getName(), "stencil");

    osg::Geometry *quad = OSGConfig::getGeometryFromNamedNode(handle.get(), QStringLiteral("handleGeode"),
                                                              QStringLiteral("handleGeometry"));
    ASSERT_TRUE(quad);
    const osg::BoundingBox quadBox = quad->getBoundingBox();
    EXPECT_FLOAT_EQ(quadBox.xMin(), -8);
    EXPECT_FLOAT_EQ(quadBox.yMax(), 8);
    osg::Image *picture = handlePicture(quad);
    ASSERT_TRUE(picture) << "the handle picture was not found in the library's resources";
    EXPECT_EQ(picture->s(), 16);
    EXPECT_EQ(picture->t(), 16);

    osg::Geometry *disc = OSGConfig::getGeometryFromNamedNode(handle.get(), QStringLiteral("handleGeode"),
                                                              QStringLiteral("handleInvisible"));
    ASSERT_TRUE(disc);
    EXPECT_TRUE(disc->getCullCallback()) << "the pick disc is never drawn";
    const auto *vertices = dynamic_cast<const osg::Vec3Array *>(disc->getVertexArray());
    ASSERT_TRUE(vertices);
    ASSERT_EQ(vertices->size(), 9u);
    for (const osg::Vec3 &v : *vertices)
        EXPECT_NEAR(v.length(), 8.0, 1e-5);
    EXPECT_NEAR((*vertices)[0].x(), 8.0, 1e-5);

    // Picked inside the disc, not in the picture's corner outside it.
    EXPECT_TRUE(handleHitsAt(handle.get(), 0, 0).count("handleInvisible"));
    EXPECT_TRUE(handleHitsAt(handle.get(), 0, -6.5).count("handleInvisible"));
    EXPECT_FALSE(handleHitsAt(handle.get(), 7.2, 7.2).count("handleInvisible"));

    osg::Geometry *blob = OSGConfig::getGeometryFromNamedNode(handle.get(), QStringLiteral("stencil"),
                                                              QStringLiteral("stencilBlob"));
    ASSERT_TRUE(blob);
    EXPECT_NEAR(dynamic_cast<const osg::Vec3Array *>(blob->getVertexArray())->at(0).x(), 9.6, 1e-5);
    const auto *stencil = dynamic_cast<const osg::Stencil *>(
        handle->getChild(1)->getStateSet()->getAttribute(osg::StateAttribute::STENCIL));
    ASSERT_TRUE(stencil);
    EXPECT_EQ(stencil->getFunction(), osg::Stencil::ALWAYS);
    EXPECT_EQ(stencil->getFunctionRef(), 4);
    EXPECT_EQ(stencil->getFunctionMask(), 4u);
    EXPECT_EQ(stencil->getStencilPassAndDepthPassOperation(), osg::Stencil::REPLACE);
    EXPECT_EQ(stencil->getWriteMask(), 4u);

    OSGConfig::setColourOfSelectionHandleGeode(handle.get(), osg::Vec4(1, 0, 0, 1));
    const auto *colours = dynamic_cast<const osg::Vec4Array *>(quad->getColorArray());
    ASSERT_TRUE(colours && colours->size() == 1);
    EXPECT_EQ((*colours)[0], osg::Vec4(1, 0, 0, 1));
}

TEST(OSGConfig, RescalingKeepsTheNodesAndChangesTheirArraysAndPicture)
{
    osg::ref_ptr<osg::Group> handle = OSGConfig::createSelectionHandleGroup(1.0f, kHandleTypeFlat);
    osg::ref_ptr<osg::AutoTransform> shown = OSGConfig::createScreenFacingScaledSelectionHandle(handle.get());
    EXPECT_EQ(shown->getAutoRotateMode(), osg::AutoTransform::ROTATE_TO_SCREEN);
    EXPECT_TRUE(shown->getAutoScaleToScreen());
    osg::Geometry *quad = OSGConfig::getGeometryFromNamedNode(shown.get(), QStringLiteral("handleGeode"),
                                                              QStringLiteral("handleGeometry"));
    osg::Geometry *disc = OSGConfig::getGeometryFromNamedNode(shown.get(), QStringLiteral("handleGeode"),
                                                              QStringLiteral("handleInvisible"));
    osg::Geometry *blob = OSGConfig::getGeometryFromNamedNode(shown.get(), QStringLiteral("stencil"),
                                                              QStringLiteral("stencilBlob"));
    ASSERT_TRUE(quad && disc && blob);
    ASSERT_TRUE(handlePicture(quad));
    EXPECT_EQ(handlePicture(quad)->s(), 16);

    ASSERT_TRUE(OSGConfig::updateGeometryOfHandleNode(shown.get(), 2.0f, kHandleTypeFlat));
    EXPECT_EQ(OSGConfig::getGeometryFromNamedNode(shown.get(), QStringLiteral("handleGeode"),
                                                  QStringLiteral("handleGeometry")),
              quad);
    EXPECT_EQ(OSGConfig::getGeometryFromNamedNode(shown.get(), QStringLiteral("handleGeode"),
                                                  QStringLiteral("handleInvisible")),
              disc);
    quad->dirtyBound();
    EXPECT_FLOAT_EQ(quad->getBoundingBox().xMin(), -16);
    ASSERT_TRUE(handlePicture(quad));
    EXPECT_EQ(handlePicture(quad)->s(), 32) << "the @2x picture";
    EXPECT_NEAR(dynamic_cast<const osg::Vec3Array *>(disc->getVertexArray())->at(0).x(), 16.0, 1e-5);
    EXPECT_NEAR(dynamic_cast<const osg::Vec3Array *>(blob->getVertexArray())->at(0).x(), 19.2, 1e-5);
    EXPECT_TRUE(handleHitsAt(shown.get(), 0, 13).count("handleInvisible"));

    // No handle under the node: success, nothing changed; no node: failure.
    osg::ref_ptr<osg::Group> empty = new osg::Group;
    EXPECT_TRUE(OSGConfig::updateGeometryOfHandleNode(empty.get(), 2.0f, kHandleTypeStandard));
    EXPECT_EQ(empty->getNumChildren(), 0u);
    EXPECT_FALSE(OSGConfig::updateGeometryOfHandleNode(nullptr, 2.0f, kHandleTypeStandard));
    EXPECT_FALSE(OSGConfig::getHandleGeodeInGraph(nullptr, QStringLiteral("handleGeode")));
}
