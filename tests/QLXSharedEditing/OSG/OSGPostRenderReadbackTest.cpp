// The off-screen path of a scene view on the test X server's Mesa: a 64 x 48
// project of four quadrants whose colours change every frame, rendered by the
// view controller's FBO and post-render cameras and read back into target
// pixel buffers one frame behind: orientation (top row first), the lag,
// priming, render times, colour tags, the crop, the added row of odd
// heights, and a failed read reported as an error.
#include "OSGSceneViewTestSupport.h"

#include "QLXSharedEditing/Source/OSG/FBO/OSGPostRenderCamera.h"

#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include "Platform/Media/PixelBuffer.h"

#include "tests/support/ChildProcessCase.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>

namespace {

class OSGPostRenderReadbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        fixture = std::make_unique<SceneViewFixture>();
        ASSERT_TRUE(fixture->controller) << (fixture->error ? fixture->error->localizedDescription().toStdString()
                                                            : "");
        ASSERT_TRUE(fixture->host);
        ASSERT_TRUE(fixture->scene->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::makeWithSeconds(2, 600)));
        // As a reshape of a 64 x 48 view would size it.
        controller().setOffline(true);
        fixture->host->resize(QSizeF(64, 48));
        controller().resize(QSizeF(64, 48));
        controller().setFBOVisibility(true);
    }
    void TearDown() override { fixture.reset(); }

    OSGViewController &controller() { return *fixture->controller; }

    // Takes a new target, paints frame k and renders it at k seconds.
    void renderFrame(int frame, bool takeTarget = true)
    {
        if (takeTarget) {
            plat::ErrorPtr error;
            ASSERT_TRUE(controller().setNextTargetPixelBuffer(&error))
                << (error ? error->localizedDescription().toStdString() : "");
        }
        fixture->paintFrame(frame);
        plat::ErrorPtr error;
        bool rendered = false;
        ASSERT_TRUE(fixture->host->performBlockWithCGLContext(
            [&](const plat::GLContextPtr &context) { rendered = fixture->host->renderFrame(context, frame, &error); },
            &error))
            << (error ? error->localizedDescription().toStdString() : "");
        ASSERT_TRUE(rendered) << (error ? error->localizedDescription().toStdString() : "");
    }

    static std::array<int, 3> pixel(const plat::PixelBufferPtr &buffer, int x, int y)
    {
        buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        const std::uint8_t *p = buffer->baseAddress() + buffer->bytesPerRow() * std::size_t(y) + std::size_t(x) * 4;
        const std::array<int, 3> rgb = {p[2], p[1], p[0]}; // BGRA
        buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        return rgb;
    }

    static void expectNear(const std::array<int, 3> &actual, const std::array<int, 3> &expected, const char *where)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual[c], expected[c], 2) << where << " channel " << c;
    }

    // The quadrant colours of frame k, top row first.
    void expectQuadrants(const plat::PixelBufferPtr &buffer, int frame)
    {
        ASSERT_TRUE(buffer);
        const auto &q = sceneViewQuadrants();
        const int w = buffer->width(), h = buffer->height();
        expectNear(pixel(buffer, w / 4, h / 4), sceneViewColour(q[0], frame), "top left");
        expectNear(pixel(buffer, 3 * w / 4, h / 4), sceneViewColour(q[1], frame), "top right");
        expectNear(pixel(buffer, w / 4, 3 * h / 4), sceneViewColour(q[2], frame), "bottom left");
        expectNear(pixel(buffer, 3 * w / 4, 3 * h / 4), sceneViewColour(q[3], frame), "bottom right");
    }

    std::unique_ptr<SceneViewFixture> fixture;
};

TEST_F(OSGPostRenderReadbackTest, EachTargetReceivesThePreviousFrameTopRowFirst)
{
    EXPECT_TRUE(controller().fboIsVisible());
    EXPECT_FALSE(controller().pboOutputPrimed());

    renderFrame(1);
    const plat::PixelBufferPtr first = controller().currentTargetPixelBuffer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 64);
    EXPECT_EQ(first->height(), 48);
    EXPECT_EQ(first->pixelFormatType(), plat::kPixelFormat32BGRA);
    EXPECT_TRUE(std::isnan(controller().currentTargetFrameTime())) << "the first frame copies nothing";
    EXPECT_FALSE(controller().pboOutputPrimed());

    renderFrame(2);
    const plat::PixelBufferPtr second = controller().currentTargetPixelBuffer();
    ASSERT_NE(second, first);
    expectQuadrants(second, 1);
    EXPECT_EQ(controller().currentTargetFrameTime(), 1.0);
    EXPECT_FALSE(controller().pboOutputPrimed()) << "one copy does not prime the read-back";
    EXPECT_FALSE(controller().lastReadError());

    renderFrame(3);
    expectQuadrants(controller().currentTargetPixelBuffer(), 2);
    EXPECT_EQ(controller().currentTargetFrameTime(), 2.0);
    EXPECT_TRUE(controller().pboOutputPrimed());

    // The frames keep coming one behind, each into its own buffer.
    for (int frame = 4; frame <= 8; ++frame) {
        renderFrame(frame);
        const plat::PixelBufferPtr target = controller().currentTargetPixelBuffer();
        expectQuadrants(target, frame - 1);
        EXPECT_EQ(controller().currentTargetFrameTime(), frame - 1.0);
        EXPECT_EQ(target->attachment(plat::kPixelBufferColorPrimariesKey).toString(), plat::kColorTagITU_R_709_2);
        EXPECT_EQ(target->attachment(plat::kPixelBufferYCbCrMatrixKey).toString(), plat::kColorTagITU_R_709_2);
        EXPECT_EQ(target->attachment(plat::kPixelBufferTransferFunctionKey).toString(), plat::kColorTagITU_R_709_2);
    }
    // One reader (two pack buffers) for the whole run.
    EXPECT_EQ(controller().postRenderCamera()->writeCallback()->readersMade(), 1);
}

TEST_F(OSGPostRenderReadbackTest, TheCropIsEncodedAtItsOwnSize)
{
    // The top-left quadrant: centre (-16, 12), 32 x 24 points.
    fixture->project->setAbsoluteCropRect(ZephroRect::rectWithPoints(QRectF(-16, 12, 32, 24), 1.0, 1.0), false);
    const osg::Vec4f edges = controller().croppedCanvasSizeNormalized();
    EXPECT_FLOAT_EQ(edges[0], -0.5f);
    EXPECT_FLOAT_EQ(edges[1], 0.0f);
    EXPECT_FLOAT_EQ(edges[2], 0.0f);
    EXPECT_FLOAT_EQ(edges[3], 0.5f);
    for (int frame = 1; frame <= 3; ++frame)
        renderFrame(frame);
    const plat::PixelBufferPtr target = controller().currentTargetPixelBuffer();
    ASSERT_EQ(target->width(), 32);
    ASSERT_EQ(target->height(), 24);
    const auto expected = sceneViewColour(sceneViewQuadrants()[0], 2);
    for (const auto &[x, y] : std::vector<std::pair<int, int>> {{1, 1}, {30, 1}, {1, 22}, {30, 22}, {16, 12}})
        expectNear(pixel(target, x, y), expected, "crop");
    EXPECT_TRUE(controller().encoderGeometrySummary().contains(QStringLiteral("_postTex: {32, 24}")))
        << controller().encoderGeometrySummary().toStdString();
}

TEST_F(OSGPostRenderReadbackTest, OddHeightsGetTheLastRowRepeatedWhenAsked)
{
    struct Case
    {
        bool adjust;
        int height;
        int bufferHeight;
    };
    for (const Case &c : std::vector<Case> {{true, 721, 722}, {true, 720, 720}, {false, 721, 721}}) {
        SCOPED_TRACE(c.height);
        controller().setAdjustVerticalHeightOnTargetPixelsBuffersIfRequired(c.adjust);
        plat::ErrorPtr error;
        ASSERT_TRUE(controller().setEncodingOutputFrameSizeInPixels(QSizeF(1280, c.height), &error));
        EXPECT_FALSE(controller().fboIsVisible()) << "new cameras come back hidden";
        EXPECT_FALSE(controller().pboOutputPrimed());
        controller().setFBOVisibility(true);
        for (int frame = 1; frame <= 3; ++frame)
            renderFrame(frame);
        const plat::PixelBufferPtr target = controller().currentTargetPixelBuffer();
        ASSERT_EQ(target->width(), 1280);
        ASSERT_EQ(target->height(), c.bufferHeight);
        expectQuadrants(target, 2);
        EXPECT_FALSE(controller().lastReadError());
        if (c.bufferHeight > c.height) {
            target->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
            const std::uint8_t *last = target->baseAddress() + target->bytesPerRow() * std::size_t(c.height);
            EXPECT_EQ(std::memcmp(last, last - target->bytesPerRow(), 1280 * 4), 0);
            target->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        }
    }
    // Ending the encode: the crop is encoded again, the path hidden.
    controller().finishedEncoding();
    EXPECT_FALSE(controller().fboIsVisible());
    EXPECT_EQ(controller().encodingRect()->sizeInPixels(), QSizeF(64, 48));
    EXPECT_EQ(controller().lastPoolReason(), QStringLiteral("its size has changed from {1280, 720} to {1280, 721}"));
}

TEST_F(OSGPostRenderReadbackTest, AFailedReadIsAnErrorAndLeavesTheBufferAlone)
{
    // A target the frame does not fit.
    plat::PixelBufferPtr wrong = plat::PixelBuffer::create(10, 10, plat::kPixelFormat32BGRA);
    ASSERT_TRUE(wrong);
    wrong->lockBaseAddress();
    std::memset(wrong->baseAddress(), 0x5A, wrong->bytesPerRow() * 10);
    wrong->unlockBaseAddress();
    controller().postRenderCamera()->setNextTargetPixelBuffer(wrong);
    renderFrame(1, false);
    EXPECT_FALSE(controller().lastReadError()) << "the first frame only starts its read";
    renderFrame(2, false);
    const plat::ErrorPtr error = controller().lastReadError();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("64x48")))
        << error->localizedDescription().toStdString();
    EXPECT_EQ(pixel(wrong, 5, 5), (std::array<int, 3> {0x5A, 0x5A, 0x5A}));
    EXPECT_FALSE(controller().pboOutputPrimed());
    // A fitting target afterwards: fresh pictures again, no error.
    renderFrame(3);
    renderFrame(4);
    EXPECT_FALSE(controller().lastReadError());
    expectQuadrants(controller().currentTargetPixelBuffer(), 3);

    // An output size no buffer can have: asking for a target is an error
    // handed back to the encoder, and the current target stays.
    const plat::PixelBufferPtr current = controller().currentTargetPixelBuffer();
    controller().setEncodingOutputFrameSizeInPixelsValue(QSizeF(plat::PixelBuffer::kMaxDimension + 2, 48));
    plat::ErrorPtr refused;
    EXPECT_FALSE(controller().setNextTargetPixelBuffer(&refused));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->localizedDescription().contains(QString::number(plat::PixelBuffer::kMaxDimension + 2)))
        << refused->localizedDescription().toStdString();
    EXPECT_EQ(controller().currentTargetPixelBuffer(), current);
}

TEST_F(OSGPostRenderReadbackTest, WithoutTargetNothingIsReadAndNormalisedEdgesAreFractions)
{
    osg::ref_ptr<OSGPostRenderCamera> post = controller().postRenderCamera();
    ASSERT_TRUE(post);
    EXPECT_EQ(post->camera()->getName(), OSGPostRenderCamera::kCameraName);
    EXPECT_EQ(post->quad()->getName(), OSGPostRenderCamera::kQuadName);
    renderFrame(1, false);
    renderFrame(2, false);
    EXPECT_EQ(post->writeCallback()->buffersDrawn(), 0);
    EXPECT_EQ(post->writeCallback()->readersMade(), 0) << "no pack buffer without a target";

    post->adjustCameraToCropArea(osg::Vec4f(-0.5f, 0.5f, -0.5f, 0.5f));
    double left = 0, right = 0, bottom = 0, top = 0, zNear = 0, zFar = 0;
    ASSERT_TRUE(post->camera()->getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar));
    EXPECT_NEAR(left, 0, 1e-6);
    EXPECT_NEAR(right, 1, 1e-6);
    EXPECT_NEAR(bottom, 0, 1e-6);
    EXPECT_NEAR(top, 1, 1e-6);
    EXPECT_EQ(post->edgesConvertedToEncodedCanvasPixels(osg::Vec4f(-0.5f, 0.5f, -0.5f, 0.5f)), osg::Vec4f(0, 1, 1, 0));

    // Replacing the callback starts an unprimed ring.
    renderFrame(3);
    renderFrame(4);
    renderFrame(5);
    EXPECT_TRUE(post->pboOutputPrimed());
    osg::ref_ptr<WriteImageDrawCallback> old = post->writeCallback();
    post->attachWriteImageCallback(false);
    EXPECT_NE(post->writeCallback(), old.get());
    EXPECT_FALSE(post->pboOutputPrimed());
    EXPECT_GT(post->writeCallback()->writerIndex(), old->writerIndex());
}

// The picture written is the scene's canvas, pixel for pixel, top row first,
// whichever way it is read: straight from the canvas texture when the whole
// canvas is encoded at its own size (the post-render pass left out), through
// the post-render pass when a crop or another size is asked for. The top-left
// quadrant is a gradient, so every row and column differs there.
TEST_F(OSGPostRenderReadbackTest, TheWrittenPictureIsTheCanvasPixelForPixelWithAndWithoutCropOrScale)
{
    {
        std::lock_guard lock(fixture->scene->graphLock());
        osg::Geometry *gradient = fixture->quads.at(&sceneViewQuadrants()[0]).get();
        osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
        for (const osg::Vec4f &colour :
             {osg::Vec4f(1, 0, 0, 1), osg::Vec4f(0, 1, 0, 1), osg::Vec4f(0, 0, 1, 1), osg::Vec4f(1, 1, 1, 1)})
            colours->push_back(colour);
        gradient->setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
        fixture->quads.erase(&sceneViewQuadrants()[0]); // not repainted per frame
    }
    struct Case
    {
        const char *name;
        QRectF crop; // canvas points, centre origin; empty: the whole canvas
        QSizeF output; // empty: the crop's own size
        bool postPass;
    };
    const std::vector<Case> cases = {
        {"whole canvas", QRectF(), QSizeF(), false},
        {"top-left crop", QRectF(-16, 12, 32, 24), QSizeF(), true},
        {"right-half crop", QRectF(16, 0, 32, 48), QSizeF(), true},
        {"scaled to twice the size", QRectF(), QSizeF(128, 96), true},
        {"whole canvas again", QRectF(), QSizeF(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixture->project->setAbsoluteCropRect(
            ZephroRect::rectWithPoints(c.crop.isEmpty() ? QRectF(0, 0, 64, 48) : c.crop, 1.0, 1.0), false);
        plat::ErrorPtr error;
        ASSERT_TRUE(controller().setEncodingOutputFrameSizeInPixels(c.output, &error))
            << (error ? error->localizedDescription().toStdString() : "");
        controller().setFBOVisibility(true);

        // Frames 1 and 2; the canvas of frame 1 is downloaded right after it.
        std::vector<std::uint8_t> canvas(64 * 48 * 4);
        for (int frame = 1; frame <= 2; ++frame) {
            renderFrame(frame);
            if (frame != 1)
                continue;
            ASSERT_TRUE(fixture->host->performBlockWithCGLContext([&](const plat::GLContextPtr &context) {
                const plat::GLFunctions &gl = context->functions();
                osg::State *state = controller().camera()->getGraphicsContext()->getState();
                osg::Texture::TextureObject *object = controller().get_fboTex()->getTextureObject(
                    state->getContextID());
                ASSERT_TRUE(object);
                GLint previous = 0, alignment = 4;
                gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
                gl.GetIntegerv(GL_PACK_ALIGNMENT, &alignment);
                gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
                gl.BindTexture(GL_TEXTURE_2D, object->id());
                gl.GetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, canvas.data());
                gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
                gl.PixelStorei(GL_PACK_ALIGNMENT, alignment);
            }));
        }
        osg::ref_ptr<OSGPostRenderCamera> post = controller().postRenderCamera();
        EXPECT_EQ(post->camera()->getNodeMask() != 0, c.postPass);
        EXPECT_EQ(controller().fboRenderCamera()->getPostDrawCallback() != nullptr, !c.postPass);
        EXPECT_FALSE(controller().lastReadError());
        const plat::PixelBufferPtr target = controller().currentTargetPixelBuffer();
        ASSERT_TRUE(target);
        EXPECT_EQ(controller().currentTargetFrameTime(), 1.0);

        // The canvas pixel (x, y), counted from the top left (the texture's
        // rows are bottom first).
        const auto canvasPixel = [&](int x, int y) { return &canvas[(std::size_t(47 - y) * 64 + std::size_t(x)) * 4]; };
        const QRectF crop = c.crop.isEmpty() ? QRectF(0, 0, 64, 48) : c.crop;
        const int left = static_cast<int>(crop.x() - crop.width() / 2 + 32);
        const int top = static_cast<int>(24 - (crop.y() + crop.height() / 2));
        const int scale = c.output.isEmpty() ? 1 : static_cast<int>(c.output.width() / crop.width());
        ASSERT_EQ(target->width(), static_cast<int>(crop.width()) * scale);
        ASSERT_EQ(target->height(), static_cast<int>(crop.height()) * scale);
        target->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        int compared = 0, differing = 0;
        for (int y = 0; y < target->height(); ++y) {
            for (int x = 0; x < target->width(); ++x) {
                const std::uint8_t *written = target->baseAddress() + target->bytesPerRow() * std::size_t(y)
                                              + std::size_t(x) * 4;
                if (scale == 1) {
                    ++compared;
                    differing += std::memcmp(written, canvasPixel(left + x, top + y), 4) != 0;
                    continue;
                }
                // Scaled: away from the quadrants' edges and off the
                // gradient, each picture pixel is its canvas pixel's colour.
                const int cx = left + x / scale, cy = top + y / scale;
                if (cx < 34 && cy < 26)
                    continue;
                if (std::abs(cx - 32) < 2 || std::abs(cx - 32) > 29 || std::abs(cy - 24) < 2 || std::abs(cy - 24) > 21)
                    continue;
                ++compared;
                for (int channel = 0; channel < 4; ++channel)
                    differing += std::abs(int(written[channel]) - int(canvasPixel(cx, cy)[channel])) > 1;
            }
        }
        target->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        EXPECT_GT(compared, 500);
        EXPECT_EQ(differing, 0) << "of " << compared << " pixels";
    }
}

// An encoder's thread renders and takes target buffers while the main
// thread rebuilds the cameras for new output sizes: the rebuilds wait for
// the frame in drawing, every frame copies a picture or reports an error,
// and nothing waits forever.
TEST_F(OSGPostRenderReadbackTest, CamerasAreRebuiltWhileAnotherThreadEncodes)
{
    std::atomic<bool> stop {false};
    std::atomic<int> frames {0}, failures {0};
    std::thread encoder([&] {
        for (int frame = 1; !stop; ++frame) {
            plat::ErrorPtr error;
            bool rendered = false;
            if (!controller().setNextTargetPixelBuffer(&error)
                || !fixture->host->performBlockWithCGLContext(
                    [&](const plat::GLContextPtr &context) {
                        rendered = fixture->host->renderFrame(context, frame, &error);
                    },
                    &error)
                || !rendered) {
                ++failures;
                continue;
            }
            ++frames;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int rebuilds = 0;
    for (; (rebuilds < 20 || frames < 40) && std::chrono::steady_clock::now() < deadline; ++rebuilds) {
        plat::ErrorPtr error;
        ASSERT_TRUE(controller().setEncodingOutputFrameSizeInPixels(QSizeF(rebuilds % 2 ? 64 : 32, 48), &error));
        controller().setFBOVisibility(true);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    encoder.join();
    EXPECT_GE(rebuilds, 20);
    EXPECT_GE(frames, 40);
    EXPECT_EQ(failures, 0);
    // Settled: the last size is encoded, one frame behind.
    renderFrame(100);
    renderFrame(101);
    renderFrame(102);
    const plat::PixelBufferPtr target = controller().currentTargetPixelBuffer();
    EXPECT_EQ(target->width(), rebuilds % 2 ? 32 : 64);
    expectQuadrants(target, 101);
}

// Cameras replaced by a rebuild are let go on the main loop. A program that
// ends before its loop gets to them (a rebuild just before quitting) still
// ends: they go with the application object, outside Qt's own clean-up of
// the events it never delivered, where the read-back's context lock would
// wait for a lock Qt holds.
TEST_F(OSGPostRenderReadbackTest, CamerasReplacedJustBeforeTheProgramEndsLetItEnd)
{
    if (vktest::ranInChildProcess("VK_REPLACED_CAMERAS_CHILD", 60000))
        return;
    // The read-back ring holds its pack buffers.
    for (int frame = 1; frame <= 3; ++frame)
        renderFrame(frame);
    plat::ErrorPtr error;
    ASSERT_TRUE(controller().setEncodingOutputFrameSizeInPixels(QSizeF(32, 48), &error));
    // No event loop runs from here to the end of the program; the view stays
    // to the end too, as an application's last window may.
    (void)fixture.release();
}

} // namespace
