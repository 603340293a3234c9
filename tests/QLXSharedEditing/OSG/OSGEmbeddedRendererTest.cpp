// The embedded renderer against real OpenGL (Xvfb + Mesa): a scene of a red
// left half and a blue right half rendered off-screen and read back the
// right way up, off-screen target sizes and switches, the thread's previous
// context given back after a block, and the frame-rate average.
#include "OSGSceneTestItems.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGEmbeddedRenderer.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Utils/Version.h"

#include "Platform/GL/GLContextLock.h"

#include "tests/support/VkTest.h"

#include <osg/Camera>
#include <osg/GLExtensions>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Program>
#include <osg/Shader>
#include <osg/Texture2D>
#include <osgViewer/Viewer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

osg::Geode *rendererTestQuad(float left, float right, float bottom, float top, const osg::Vec4f &colour)
{
    osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3f(left, bottom, 0));
    vertices->push_back(osg::Vec3f(right, bottom, 0));
    vertices->push_back(osg::Vec3f(right, top, 0));
    vertices->push_back(osg::Vec3f(left, top, 0));
    quad->setVertexArray(vertices.get());
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(colour);
    quad->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    quad->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(quad.get());
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    return geode.release();
}

// Counts the frames the camera drew.
struct RendererTestFrameCounter : public osg::Camera::DrawCallback
{
    void operator()(osg::RenderInfo &) const override { ++frames; }
    mutable int frames = 0;
};

// A viewer drawn off screen by a renderer of its own: one quad over the
// whole picture, coloured orange by a shader program. The renderer goes
// before the viewer, as in a scene's view.
struct ShadedViewer
{
    ShadedViewer()
    {
        osg::ref_ptr<osg::Geode> quad = rendererTestQuad(-1, 1, -1, 1, osg::Vec4f(0, 0, 0, 1));
        osg::ref_ptr<osg::Program> program = new osg::Program;
        program->addShader(new osg::Shader(osg::Shader::VERTEX, "void main() { gl_Position = ftransform(); }"));
        program->addShader(
            new osg::Shader(osg::Shader::FRAGMENT, "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }"));
        quad->getOrCreateStateSet()->setAttributeAndModes(program.get());
        viewer->setSceneData(quad.get());
        viewer->setCameraManipulator(nullptr);
        attached = renderer.attachToViewer(viewer.get());
        viewer->getCamera()->setProjectionMatrixAsOrtho2D(-1, 1, -1, 1);
        viewer->getCamera()->setViewMatrix(osg::Matrixd::identity());
    }
    unsigned int contextID() const { return renderer.graphicsWindow()->getState()->getContextID(); }
    // Draws a frame off screen and reads the middle pixel back (red, green, blue).
    std::array<int, 3> drawAndReadMiddle(plat::ErrorPtr *error)
    {
        renderer.setOffline(true);
        renderer.resize(QSizeF(32, 24));
        osg::ref_ptr<osg::Image> picture = new osg::Image;
        bool rendered = false;
        renderer.performBlockWithCGLContext(
            [&](const plat::GLContextPtr &context) {
                rendered = renderer.renderFrame(context, 1.0, error);
                osg::State *state = renderer.graphicsWindow()->getState();
                if (rendered && renderer.offlineTexture()) {
                    state->applyTextureAttribute(0, renderer.offlineTexture());
                    picture->readImageFromCurrentTexture(state->getContextID(), false, GL_UNSIGNED_BYTE);
                }
            },
            error);
        if (!rendered || picture->s() != 32)
            return {-1, -1, -1};
        const unsigned char *p = picture->data(16, 12);
        return {p[0], p[1], p[2]};
    }

    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    OSGEmbeddedRenderer renderer;
    bool attached = false;
};

class OSGEmbeddedRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        viewer = new osgViewer::Viewer;
        osg::ref_ptr<osg::Group> root = new osg::Group;
        root->addChild(rendererTestQuad(-1, 0, -1, 1, osg::Vec4f(1, 0, 0, 1)));
        root->addChild(rendererTestQuad(0, 1, -1, 0, osg::Vec4f(0, 0, 1, 1)));
        viewer->setSceneData(root.get());
        viewer->setCameraManipulator(nullptr);
        ASSERT_TRUE(renderer.attachToViewer(viewer.get()));
        osg::Camera *camera = viewer->getCamera();
        camera->setProjectionMatrixAsOrtho2D(-1, 1, -1, 1);
        camera->setViewMatrix(osg::Matrixd::identity());
        camera->setClearColor(osg::Vec4f(0, 1, 0, 1));
        camera->setFinalDrawCallback(readBack.get());
    }

    // Renders a frame and, offline, reads the texture it landed in.
    bool renderOnce(plat::ErrorPtr *error = nullptr)
    {
        bool rendered = false;
        const bool ran = renderer.performBlockWithCGLContext(
            [&](const plat::GLContextPtr &context) {
                rendered = renderer.renderFrame(context, ++seconds, error);
                osg::Texture2D *texture = renderer.offlineTexture();
                osg::State *state = renderer.graphicsWindow()->getState();
                if (rendered && texture && picture) {
                    state->applyTextureAttribute(0, texture);
                    picture->readImageFromCurrentTexture(state->getContextID(), false, GL_UNSIGNED_BYTE);
                }
            },
            error);
        return ran && rendered;
    }

    osg::ref_ptr<osgViewer::Viewer> viewer;
    OSGEmbeddedRenderer renderer;
    osg::ref_ptr<RendererTestFrameCounter> readBack = new RendererTestFrameCounter;
    osg::ref_ptr<osg::Image> picture = new osg::Image;
    double seconds = 0;
};

// Red at the left, blue at the bottom right, green (clear) at the top right;
// rows read bottom first.
void expectRendererTestPicture(const osg::Image &image, int width, int height)
{
    auto pixel = [&](int x, int y) {
        const unsigned char *p = image.data(x, y);
        return std::array<int, 3> {p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(width / 4, height / 2), (std::array<int, 3> {255, 0, 0}));
    EXPECT_EQ(pixel(3 * width / 4, height / 4), (std::array<int, 3> {0, 0, 255}));
    EXPECT_EQ(pixel(3 * width / 4, 3 * height / 4), (std::array<int, 3> {0, 255, 0}));
}

TEST_F(OSGEmbeddedRendererTest, OfflineFramesLandInTheTextureOfTheRequestedSize)
{
    renderer.setOffline(true);
    osg::Texture2D *first = renderer.offlineTexture();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getTextureWidth(), 640);
    EXPECT_EQ(first->getTextureHeight(), 480);
    EXPECT_EQ(first->getName(), OSGEmbeddedRenderer::kOfflineTextureName);
    osg::Camera *camera = viewer->getCamera();
    EXPECT_EQ(camera->getRenderTargetImplementation(), osg::Camera::FRAME_BUFFER_OBJECT);

    renderer.resize(QSizeF(64, 48));
    ASSERT_NE(renderer.offlineTexture(), first);
    EXPECT_EQ(renderer.offlineTexture()->getTextureWidth(), 64);
    EXPECT_EQ(camera->getViewport()->width(), 64);
    EXPECT_EQ(camera->getBufferAttachmentMap().at(osg::Camera::COLOR_BUFFER)._texture.get(), renderer.offlineTexture());
    plat::ErrorPtr error;
    ASSERT_TRUE(renderOnce(&error)) << (error ? error->localizedDescription().toStdString() : "");
    ASSERT_EQ(readBack->frames, 1);
    ASSERT_EQ(picture->s(), 64);
    expectRendererTestPicture(*picture, 64, 48);

    renderer.resize(QSizeF(1280, 720));
    EXPECT_EQ(renderer.offlineTexture()->getTextureWidth(), 1280);
    EXPECT_EQ(camera->getViewport()->height(), 720);
    ASSERT_TRUE(renderOnce());
    ASSERT_EQ(picture->s(), 1280);
    expectRendererTestPicture(*picture, 1280, 720);

    renderer.setOffline(false);
    EXPECT_FALSE(renderer.offlineTexture());
    EXPECT_EQ(camera->getRenderTargetImplementation(), osg::Camera::FRAME_BUFFER);
    EXPECT_EQ(camera->getBufferAttachmentMap().count(osg::Camera::COLOR_BUFFER), 0u);
}

TEST_F(OSGEmbeddedRendererTest, BlocksGiveTheThreadItsPreviousContextBack)
{
    plat::ErrorPtr error;
    const plat::GLContextPtr other = plat::GLContext::create(nullptr, nullptr, &error);
    ASSERT_TRUE(other) << (error ? error->localizedDescription().toStdString() : "");
    {
        plat::GLContextLock otherLock(other, &error);
        ASSERT_TRUE(otherLock);
        bool ranInside = false;
        ASSERT_TRUE(renderer.performBlockWithCGLContext([&](const plat::GLContextPtr &context) {
            EXPECT_TRUE(context->isCurrent());
            // Nested: the renderer's context is current again afterwards.
            renderer.performBlockWithCGLContext([](const plat::GLContextPtr &) {});
            EXPECT_TRUE(context->isCurrent());
            ranInside = true;
        }));
        EXPECT_TRUE(ranInside);
        EXPECT_TRUE(other->isCurrent()) << "the thread's context is given back";
        EXPECT_FALSE(renderer.context()->isCurrent());
    }
    EXPECT_FALSE(renderer.performBlockWithCGLContext({}));

    // Rendering outside a block is refused with an error, not done.
    EXPECT_FALSE(renderer.renderFrame(renderer.context(), 1.0, &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(OSGEmbeddedRenderer().renderFrame(renderer.context(), 1.0));
}

TEST_F(OSGEmbeddedRendererTest, PixelFormatAndFrameRate)
{
    const std::vector<std::int32_t> attributes = OSGEmbeddedRenderer::reasonablePixelFormatAttributes(nullptr);
    auto has = [&](plat::GLAttribute attribute) {
        return std::find(attributes.begin(), attributes.end(), static_cast<std::int32_t>(attribute))
               != attributes.end();
    };
    EXPECT_TRUE(has(plat::GLAttribute::DepthSize));
    EXPECT_TRUE(has(plat::GLAttribute::StencilSize));
    EXPECT_FALSE(has(plat::GLAttribute::DisplayMask));
    EXPECT_EQ(has(plat::GLAttribute::Accelerated), !Version::isParallelsVM());
    EXPECT_EQ(attributes.back(), 0);
    const plat::GLPixelFormatPtr format = OSGEmbeddedRenderer::reasonablePixelFormat(nullptr);
    ASSERT_TRUE(format);

    EXPECT_EQ(renderer.averageFPS(), 0.0);
    renderer.setOffline(true);
    renderer.resize(QSizeF(32, 24));
    picture = nullptr;
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    int frames = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2500)) {
        ASSERT_TRUE(renderOnce());
        ++frames;
        // A frame that comes late moves the ones after it on instead of
        // being made up for by a burst: the renderer's average covers only
        // the last moments, the measured rate the whole run.
        next = std::max(next + std::chrono::milliseconds(33), std::chrono::steady_clock::now());
        std::this_thread::sleep_until(next);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double measured = frames / seconds;
    // About the rate drawn, however busy the machine: not a rate per
    // millisecond or per bucket, and not 0.
    EXPECT_NEAR(renderer.averageFPS(), measured, measured * 0.4);
}

// The scene graph keeps its OpenGL entry points per context number and hands
// a freed number to the next window: a viewer that goes without ever having
// drawn (an encode that ended before its first frame) must leave the number
// fit for the next viewer to compile its shaders and draw.
TEST_F(OSGEmbeddedRendererTest, AViewerThatNeverDrewLeavesItsContextNumberFitForTheNext)
{
    unsigned int number = 0;
    {
        ShadedViewer unused;
        ASSERT_TRUE(unused.attached);
        number = unused.contextID();
        ASSERT_FALSE(unused.renderer.graphicsWindow()->getState()->get<osg::GLExtensions>()) << "it never drew";
    }
    ShadedViewer next;
    ASSERT_TRUE(next.attached);
    ASSERT_EQ(next.contextID(), number) << "the freed number is taken again";
    if (const osg::GLExtensions *entries = osg::GLExtensions::Get(number, false)) {
        ASSERT_TRUE(entries->glCreateShader) << "the entry points were looked up without an OpenGL context";
    }
    plat::ErrorPtr error;
    const std::array<int, 3> middle = next.drawAndReadMiddle(&error);
    EXPECT_EQ(middle[0], 255) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_NEAR(middle[1], 128, 2);
    EXPECT_EQ(middle[2], 0);
}

// A scene of four quadrant items (red, blue, yellow, white; each shown for
// its own stretch of time) drawn by the renderer while another thread keeps
// synchronising it: frames are drawn with the scene's graph lock held, and
// every frame shows the items of the last synchronisation.
TEST_F(OSGEmbeddedRendererTest, ASceneIsDrawnWhileAnotherThreadSynchronisesIt)
{
    auto project = Project::project();
    project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
    struct Quadrant
    {
        const char *uid;
        float left, right, bottom, top;
        osg::Vec4f colour;
        double endSeconds;
    };
    const std::vector<Quadrant> quadrants = {
        {"bottomLeft", -1, 0, -1, 0, {1, 0, 0, 1}, 10},
        {"bottomRight", 0, 1, -1, 0, {0, 0, 1, 1}, 10},
        {"topLeft", -1, 0, 0, 1, {1, 1, 0, 1}, 10},
        {"topRight", 0, 1, 0, 1, {1, 1, 1, 1}, 5},
    };
    std::map<QString, const Quadrant *> byUid;
    for (const Quadrant &quadrant : quadrants) {
        auto segment = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange::makeFromTimeToTime(
            plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(quadrant.endSeconds, 600)));
        segment->setUid(QString::fromLatin1(quadrant.uid));
        ASSERT_TRUE(project->addSegment(segment));
        byUid[segment->uid()] = &quadrant;
    }
    auto scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
    ASSERT_TRUE(scene->registerOSGItemFactoryFor<BasicSegment>(
        nullptr, [&byUid](const std::shared_ptr<BasicSegment> &segment, const OSGBasicScenePtr &,
                          const OSGBasicScenePtr &, const std::shared_ptr<OSGOpenGLContextMaster> &) {
            auto item = std::make_shared<SceneTestItem>(segment);
            const Quadrant *quadrant = byUid.at(segment->uid());
            static_cast<osg::Group *>(item->mediaItemRootNode())
                ->addChild(rendererTestQuad(quadrant->left, quadrant->right, quadrant->bottom, quadrant->top,
                                            quadrant->colour));
            return item;
        }));
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::makeWithSeconds(2, 600)));
    viewer->setSceneData(scene->getSceneRoot());
    renderer.setOffline(true);
    renderer.resize(QSizeF(64, 48));

    auto drawLocked = [&] {
        std::lock_guard lock(scene->graphLock());
        return renderOnce();
    };
    auto colourAt = [&](int x, int y) {
        const unsigned char *p = picture->data(x, y);
        return std::array<int, 3> {p[0], p[1], p[2]};
    };
    ASSERT_TRUE(drawLocked());
    EXPECT_EQ(colourAt(16, 12), (std::array<int, 3> {255, 0, 0}));
    EXPECT_EQ(colourAt(48, 12), (std::array<int, 3> {0, 0, 255}));
    EXPECT_EQ(colourAt(16, 36), (std::array<int, 3> {255, 255, 0}));
    EXPECT_EQ(colourAt(48, 36), (std::array<int, 3> {255, 255, 255}));

    std::atomic<bool> stop {false};
    std::atomic<int> syncs {0};
    std::thread syncer([&] {
        for (int step = 0; !stop; ++step) {
            scene->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::makeWithSeconds(step % 2 ? 7 : 2, 600));
            ++syncs;
        }
    });
    // Frames follow one another as a view's would, with a pause between
    // them in which the synchronising thread gets the graph.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int frames = 0;
    for (; (frames < 30 || syncs < 30) && std::chrono::steady_clock::now() < deadline; ++frames) {
        ASSERT_TRUE(drawLocked());
        const auto topRight = colourAt(48, 36);
        EXPECT_TRUE(topRight == (std::array<int, 3> {255, 255, 255}) || topRight == (std::array<int, 3> {0, 255, 0}))
            << "frame " << frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    syncer.join();
    EXPECT_GE(syncs, 30);

    // At 7 s the top-right item is hidden: the clear colour shows there.
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::makeWithSeconds(7, 600)));
    ASSERT_TRUE(drawLocked());
    EXPECT_EQ(colourAt(48, 36), (std::array<int, 3> {0, 255, 0}));
    EXPECT_EQ(colourAt(16, 12), (std::array<int, 3> {255, 0, 0}));
    viewer->setSceneData(nullptr);
    scene->cleanUp();
}

} // namespace
