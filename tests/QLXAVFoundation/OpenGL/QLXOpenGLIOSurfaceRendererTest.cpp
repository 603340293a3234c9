// The OpenGL preview renderer drawing known frames on the test X server's
// Mesa renderer, read back pixel by pixel: stretched to the drawing area, the
// first row at the top, RGB and 4:2:2 frames, the green and black clears,
// refused pixel formats, and projections set again for frames of a new size.
#include "PreviewTestSupport.h"

#include "QLXAVFoundation/Source/Categories/OpenGLTextureSurfaceAdditions.h"
#include "QLXAVFoundation/Source/Categories/PixelBufferPoolAdditions.h"
#include "QLXAVFoundation/Source/OpenGL/QLXOpenGLIOSurfaceRenderer.h"

#include "QLXShared/Source/Video/Texture Management/TextureManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLPixelBufferUpload.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

using previewtest::kOtherQuadrants;
using previewtest::kQuadrants;
using previewtest::near;

namespace {

struct QLXOpenGLIOSurfaceRendererTest : ::testing::Test
{
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        renderer = std::make_shared<QLXOpenGLIOSurfaceRenderer>();
        renderer->initializeRenderer();
        ASSERT_TRUE(renderer->ready());
        renderer->prepareOpenGL();
        ASSERT_TRUE(renderer->outputTexture());
        EXPECT_EQ(renderer->selectFirstOpenGLContext(), 0);
    }
    void TearDown() override
    {
        if (!renderer)
            return;
        const std::weak_ptr<ContextManager> manager = renderer->contextManager();
        renderer.reset();
        EXPECT_TRUE(previewtest::waitForRelease(manager));
    }
    // The colour at the centre of each quarter of a picture.
    static std::array<std::uint32_t, 4> quarterCentres(const previewtest::Picture &picture)
    {
        const int w = picture.size.width();
        const int h = picture.size.height();
        return {picture.at(w / 4, h / 4), picture.at(3 * w / 4, h / 4), picture.at(w / 4, 3 * h / 4),
                picture.at(3 * w / 4, 3 * h / 4)};
    }
    std::shared_ptr<QLXOpenGLIOSurfaceRenderer> renderer;
};

struct CountingDelegate final : QLXOpenGLIOSurfaceDelegate
{
    void sampleBufferPostProcessing(QLXOpenGLIOSurfaceRenderer &, const plat::SampleBufferPtr &sample) override
    {
        seen.push_back(sample);
    }
    void postDraw(QLXOpenGLIOSurfaceRenderer &) override { ++draws; }
    std::vector<plat::SampleBufferPtr> seen;
    int draws = 0;
};

} // namespace

TEST_F(QLXOpenGLIOSurfaceRendererTest, AFrameFillsTheWholeAreaStretchedWithItsFirstRowAtTheTop)
{
    CountingDelegate delegate;
    renderer->setDelegate(&delegate);
    const plat::SampleBufferPtr sample = previewtest::sampleOf(previewtest::quadrants(QSize(1280, 720)));
    renderer->setSampleBuffer(sample);
    EXPECT_EQ(renderer->sampleBuffer(), sample);
    ASSERT_EQ(delegate.seen.size(), 1u);
    EXPECT_EQ(delegate.seen[0], sample);

    const previewtest::Picture picture = previewtest::drawAndRead(*renderer, QSize(640, 480));
    const auto centres = quarterCentres(picture);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(centres[std::size_t(i)], kQuadrants[i])) << i << ": " << std::hex << centres[std::size_t(i)];
    // Stretched, not letter-boxed: the corners of the area show the frame.
    EXPECT_TRUE(near(picture.at(0, 0), kQuadrants[0]));
    EXPECT_TRUE(near(picture.at(639, 0), kQuadrants[1]));
    EXPECT_TRUE(near(picture.at(0, 479), kQuadrants[2]));
    EXPECT_TRUE(near(picture.at(639, 479), kQuadrants[3]));
    EXPECT_EQ(delegate.draws, 1);
    renderer->setDelegate(nullptr);
}

TEST_F(QLXOpenGLIOSurfaceRendererTest, FourTwoTwoFramesAndBareSurfacesDrawTheSamePicture)
{
    renderer->setSampleBuffer(
        previewtest::sampleOf(previewtest::quadrants(QSize(64, 32), kQuadrants, plat::kPixelFormat422YpCbCr8)));
    auto centres = quarterCentres(previewtest::drawAndRead(*renderer, QSize(128, 64)));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(centres[std::size_t(i)], kQuadrants[i], 8))
            << i << ": " << std::hex << centres[std::size_t(i)];

    // A surface alone draws when there is no sample buffer.
    renderer->setSampleBuffer(nullptr);
    const plat::PixelBufferPtr surface = previewtest::quadrants(QSize(32, 32), kOtherQuadrants);
    renderer->setIoSurface(surface);
    EXPECT_EQ(renderer->ioSurface(), surface);
    centres = quarterCentres(previewtest::drawAndRead(*renderer, QSize(50, 40)));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(centres[std::size_t(i)], kOtherQuadrants[i])) << i;
}

TEST_F(QLXOpenGLIOSurfaceRendererTest, NoFrameClearsToGreenAndFramesBeforeReadinessAreIgnored)
{
    // Nothing yet: no size.
    EXPECT_TRUE(near(previewtest::drawAndRead(*renderer, QSize(16, 16)).at(8, 8), 0xFF008000u, 1));

    const plat::PixelBufferPtr surface = previewtest::quadrants(QSize(16, 16));
    renderer->setIoSurface(surface);
    const long holders = surface.use_count();
    renderer->setIoSurface(surface); // the same surface again changes nothing
    EXPECT_EQ(surface.use_count(), holders);
    EXPECT_TRUE(near(previewtest::drawAndRead(*renderer, QSize(16, 16)).at(2, 2), kQuadrants[0]));
    renderer->setIoSurface(nullptr); // drops the frame and its size
    EXPECT_EQ(surface.use_count(), holders - 1);
    EXPECT_TRUE(near(previewtest::drawAndRead(*renderer, QSize(16, 16)).at(2, 2), 0xFF008000u, 1));

    QLXOpenGLIOSurfaceRenderer notReady;
    notReady.setSampleBuffer(previewtest::sampleOf(surface));
    notReady.setIoSurface(surface);
    EXPECT_FALSE(notReady.sampleBuffer());
    EXPECT_FALSE(notReady.ioSurface());
}

TEST_F(QLXOpenGLIOSurfaceRendererTest, AnUnknownPixelFormatRaisesWithTheContextUnlocked)
{
    renderer->setSampleBuffer(previewtest::sampleOf(
        previewtest::quadrants(QSize(16, 16), kQuadrants, plat::kPixelFormat420YpCbCr8BiPlanarVideoRange)));
    const plat::GLContextPtr context = renderer->contextManager()->currentNSOpenGLContext();
    try {
        renderer->draw(QRectF(0, 0, 16, 16));
        ADD_FAILURE() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("QLXOpenGLIOSurfaceRenderer"));
        EXPECT_EQ(exception.reason(),
                  QStringLiteral("Cannot map surface to texture, don't know what the pixel type is"));
    }
    EXPECT_FALSE(context->isLockedByCurrentThread());
}

TEST_F(QLXOpenGLIOSurfaceRendererTest, AFrameOfAnotherSizeSetsTheProjectionAgainForTheSameBounds)
{
    renderer->setSampleBuffer(previewtest::sampleOf(previewtest::quadrants(QSize(64, 32))));
    previewtest::drawAndRead(*renderer, QSize(100, 100));
    // Twice as tall and half as wide: with the old projection only part of
    // it would show.
    renderer->setSampleBuffer(previewtest::sampleOf(previewtest::quadrants(QSize(32, 64), kOtherQuadrants)));
    const auto centres = quarterCentres(previewtest::drawAndRead(*renderer, QSize(100, 100)));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(centres[std::size_t(i)], kOtherQuadrants[i]))
            << i << ": " << std::hex << centres[std::size_t(i)];
}

TEST_F(QLXOpenGLIOSurfaceRendererTest, TextureSurfaceAdditionsFillDescribeAndEmptyTheTexture)
{
    const OpenGLTexturePtr texture = renderer->outputTexture();
    const plat::PixelBufferPtr surface = previewtest::quadrants(QSize(16, 8));
    EXPECT_EQ(OpenGLTexture_SurfaceAdditions::describeSurface(surface), QStringLiteral("16 x 8"));
    plat::ErrorPtr error;
    ASSERT_TRUE(OpenGLTexture_SurfaceAdditions::bindToIOSurface(*texture, surface, false, &error));

    const plat::GLContextPtr context = renderer->contextManager()->currentNSOpenGLContext();
    auto textureWidth = [&] {
        plat::GLContextLock lock(context);
        GLint width = -1;
        lock.gl().BindTexture(GL_TEXTURE_RECTANGLE, texture->textureID());
        lock.gl().GetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &width);
        return width;
    };
    EXPECT_EQ(textureWidth(), 16);

    // An RGB surface said to be Y'CbCr is refused.
    EXPECT_FALSE(OpenGLTexture_SurfaceAdditions::bindToIOSurface(*texture, surface, true, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("OpenGLTexture"));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Unable to CGLTexImageIOSurface2D texture %1, error: %2")
                                                 .arg(texture->textureID())
                                                 .arg(plat::GLPixelBufferUpload::kUnsupportedPixelFormat));

    EXPECT_TRUE(OpenGLTexture_SurfaceAdditions::unbind(*texture));
    EXPECT_EQ(textureWidth(), 0);
}

TEST(QLXPixelBufferPoolAdditions, ACeilingOfThreeRefusesTheFourthBuffer)
{
    const std::shared_ptr<PixelBufferPool> pool = PixelBufferPool::initWithWidthAndHeight(16, 16);
    ASSERT_TRUE(pool);
    std::vector<plat::PixelBufferPtr> out;
    for (int i = 0; i < 3; ++i) {
        out.push_back(QLXPixelBufferPool_Additions::createNewBuffer(*pool, nullptr, 3));
        ASSERT_TRUE(out.back());
    }
    plat::ErrorPtr error;
    EXPECT_FALSE(QLXPixelBufferPool_Additions::createNewBuffer(*pool, &error, 3));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("PixelBufferPool"));
    EXPECT_EQ(error->code(), -6689);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Maximum number of buffers (3) exceeded"));
    // Without a ceiling the pool makes one more; one given back is used again.
    EXPECT_TRUE(QLXPixelBufferPool_Additions::createNewBuffer(*pool, nullptr, 0));
    out.pop_back();
    EXPECT_TRUE(QLXPixelBufferPool_Additions::createNewBuffer(*pool, nullptr, 3));
}
