// The preview layer and view: the renderer made at the first display (the
// view's once it is awakened), frames handed over as objects, the picture
// read back the right way up, refused objects, and clearing.
#include "PreviewTestSupport.h"

#include "QLXAVFoundation/Source/UI Preview/QLXSampleBufferOpenGLLayer.h"
#include "QLXAVFoundation/Source/UI Preview/QLXSampleBufferOpenGLView.h"

#include "QLXSharedModern/Buffers/QLXSampleBuffer.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

using previewtest::kQuadrants;
using previewtest::near;

TEST(QLXSampleBufferOpenGLLayer, ShowsTheFrameHandedToItAndClears)
{
    VK_REQUIRE_DISPLAY();
    const auto layer = QLXSampleBufferOpenGLLayer::layer();
    layer->setBounds(QRectF(0, 0, 80, 40));
    EXPECT_FALSE(layer->renderer());
    layer->display(); // asks for the context: the renderer is made, no frame yet
    ASSERT_TRUE(layer->renderer());
    ASSERT_TRUE(layer->renderer()->ready());
    EXPECT_TRUE(near(layer->contents().pixel(40, 20), 0xFF008000u, 1));

    auto wrapper = std::make_shared<QLXSampleBuffer>();
    const plat::SampleBufferPtr sample = previewtest::sampleOf(previewtest::quadrants(QSize(64, 32)));
    wrapper->setBufferUsingCMSampleBuffer(sample);
    layer->setFrameToPreview(std::any(wrapper));
    EXPECT_EQ(layer->sampleBuffer(), sample);
    layer->display();
    const QImage contents = layer->contents();
    ASSERT_EQ(contents.size(), QSize(80, 40));
    // Contents are upright: the frame's top-left quadrant at the top left.
    EXPECT_TRUE(near(contents.pixel(10, 5), kQuadrants[0])) << std::hex << contents.pixel(10, 5);
    EXPECT_TRUE(near(contents.pixel(70, 5), kQuadrants[1]));
    EXPECT_TRUE(near(contents.pixel(10, 35), kQuadrants[2]));
    EXPECT_TRUE(near(contents.pixel(70, 35), kQuadrants[3]));

    // Something that is not a frame leaves the current one.
    layer->setFrameToPreview(std::any(QStringLiteral("not a frame")));
    EXPECT_EQ(layer->sampleBuffer(), sample);

    layer->clear();
    EXPECT_FALSE(layer->sampleBuffer());
    layer->display();
    EXPECT_TRUE(near(layer->contents().pixel(40, 20), 0xFF008000u, 1));

    const std::weak_ptr<ContextManager> manager = layer->renderer()->contextManager();
    layer->releaseCGLContext(layer->renderer()->contextManager()->currentNSOpenGLContext());
    EXPECT_FALSE(layer->renderer());
    EXPECT_TRUE(previewtest::waitForRelease(manager));
}

TEST(QLXSampleBufferOpenGLView, DrawsOnlyOnceAwakenedAndShowsTheFrameUpright)
{
    VK_REQUIRE_DISPLAY();
    const plat::SampleBufferPtr sample = previewtest::sampleOf(previewtest::quadrants(QSize(64, 32)));

    // Not built from an interface description: never ready, frames ignored.
    std::weak_ptr<ContextManager> manager;
    {
        QLXSampleBufferOpenGLView loose(QRect(0, 0, 60, 30));
        loose.setSampleBuffer(sample);
        EXPECT_FALSE(loose.sampleBuffer());
        loose.drawRect(QRectF(loose.rect()));
        EXPECT_TRUE(loose.picture().isNull());

        QLXSampleBufferOpenGLView view(QRect(0, 0, 60, 30));
        view.awakeFromNib();
        ASSERT_TRUE(view.renderer()->ready());
        ASSERT_TRUE(view.openGLContext());
        view.drawRect(QRectF(view.rect())); // no frame yet
        ASSERT_FALSE(view.picture().isNull());
        EXPECT_TRUE(near(view.picture().pixel(30, 15), 0xFF008000u, 1));

        view.setSampleBuffer(sample);
        EXPECT_EQ(view.sampleBuffer(), sample);
        view.reshape();
        view.drawRect(QRectF(view.rect()));
        const QImage &picture = view.picture();
        ASSERT_EQ(picture.size(), QSize(60, 30) * view.devicePixelRatioF());
        EXPECT_TRUE(near(picture.pixel(5, 3), kQuadrants[0])) << std::hex << picture.pixel(5, 3);
        EXPECT_TRUE(near(picture.pixel(55, 3), kQuadrants[1]));
        EXPECT_TRUE(near(picture.pixel(5, 27), kQuadrants[2]));
        EXPECT_TRUE(near(picture.pixel(55, 27), kQuadrants[3]));

        const plat::PixelBufferPtr surface = previewtest::quadrants(QSize(8, 8), previewtest::kOtherQuadrants);
        view.setSampleBuffer(nullptr);
        view.setIoSurface(surface);
        EXPECT_EQ(view.ioSurface(), surface);
        view.drawRect(QRectF(view.rect()));
        EXPECT_TRUE(near(view.picture().pixel(5, 3), previewtest::kOtherQuadrants[0]));
        manager = view.renderer()->contextManager();
    }
    EXPECT_TRUE(previewtest::waitForRelease(manager));
}
