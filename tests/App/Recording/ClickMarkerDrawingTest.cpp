// A click marker drawn by the scene graph on real OpenGL (Xvfb + Mesa), off
// screen: the marker's colour on the style's picture, centred on the click,
// and its own fixed-function drawing even under a node whose shader would
// paint everything green.
#include "Recording/RecordingOSGHelper.h"

#include "QLXSharedEditing/Source/OSG/OSGEmbeddedRenderer.h"

#include "tests/support/VkTest.h"

#include <osg/Camera>
#include <osg/Group>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/Program>
#include <osg/Shader>
#include <osg/Texture2D>
#include <osgViewer/Viewer>

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr int kMarkerCanvas = 256;

class ClickMarkerDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        viewer = new osgViewer::Viewer;
        root = new osg::Group;
        viewer->setSceneData(root.get());
        viewer->setCameraManipulator(nullptr);
        ASSERT_TRUE(renderer.attachToViewer(viewer.get()));
        renderer.setOffline(true);
        renderer.resize(QSizeF(kMarkerCanvas, kMarkerCanvas));
        osg::Camera *camera = viewer->getCamera();
        // The scene's plane: x to the right, z upwards, seen along +y.
        camera->setProjectionMatrixAsOrtho(0, kMarkerCanvas, 0, kMarkerCanvas, -10, 10);
        camera->setViewMatrixAsLookAt(osg::Vec3d(0, -1, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
        camera->setClearColor(osg::Vec4f(0, 0, 0, 1));
    }

    bool render()
    {
        plat::ErrorPtr error;
        bool rendered = false;
        const bool ran = renderer.performBlockWithCGLContext(
            [&](const plat::GLContextPtr &context) {
                rendered = renderer.renderFrame(context, ++seconds, &error);
                osg::Texture2D *texture = renderer.offlineTexture();
                osg::State *state = renderer.graphicsWindow()->getState();
                if (rendered && texture) {
                    state->applyTextureAttribute(0, texture);
                    picture->readImageFromCurrentTexture(state->getContextID(), false, GL_UNSIGNED_BYTE);
                }
            },
            &error);
        EXPECT_TRUE(ran && rendered) << (error ? error->localizedDescription().toStdString() : "");
        return ran && rendered && picture->s() == kMarkerCanvas;
    }

    // Red, green, blue at a canvas point (x right, y up).
    std::array<int, 3> pixel(int x, int y) const
    {
        const unsigned char *p = picture->data(x, y);
        return {p[0], p[1], p[2]};
    }

    osg::ref_ptr<osgViewer::Viewer> viewer;
    osg::ref_ptr<osg::Group> root;
    OSGEmbeddedRenderer renderer;
    osg::ref_ptr<osg::Image> picture = new osg::Image;
    double seconds = 0;
};

TEST_F(ClickMarkerDrawing, AMagentaDiscCentredOnTheClickDespiteAnEnclosingShader)
{
    // Whatever the enclosing node's shader paints, even one that overrides its
    // children's, the marker draws itself.
    osg::ref_ptr<osg::Group> screencast = new osg::Group;
    osg::ref_ptr<osg::Program> green = new osg::Program;
    green->addShader(
        new osg::Shader(osg::Shader::FRAGMENT, "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }"));
    screencast->getOrCreateStateSet()->setAttributeAndModes(green.get(),
                                                            osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    root->addChild(screencast.get());
    osg::ref_ptr<osg::MatrixTransform> marker = RecordingOSGHelper::createMouseAnimationNode(
        QStringLiteral("circle-filled"), QPointF(128, 128), 1.25, QColor(255, 0, 255));
    ASSERT_TRUE(marker.valid());
    screencast->addChild(marker.get());
    ASSERT_TRUE(render());

    const std::array<int, 3> centre = pixel(128, 128);
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[1], 40) << "not the enclosing shader's green";
    EXPECT_GT(centre[2], 200);
    // The disc is round inside its 64-unit square: the square's corner and
    // everything beyond the square stay clear.
    EXPECT_EQ(pixel(97, 97), (std::array<int, 3> {0, 0, 0}));
    EXPECT_EQ(pixel(128, 170), (std::array<int, 3> {0, 0, 0}));
    EXPECT_EQ(pixel(60, 128), (std::array<int, 3> {0, 0, 0}));
    // Dragging moves it.
    RecordingOSGHelper::updateMouseAnimationPosition(QPointF(60, 60), root.get());
    ASSERT_TRUE(render());
    EXPECT_GT(pixel(60, 60)[0], 200);
    EXPECT_EQ(pixel(128, 128), (std::array<int, 3> {0, 0, 0}));
}

} // namespace
