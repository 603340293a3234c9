// The preview layer: its renderer made at the first display, frames handed
// over as objects, the picture read back into its contents the right way up,
// refused objects, and clearing.
#include "PreviewTestSupport.h"

#include "QLXAVFoundation/Source/UI Preview/QLXSampleBufferOpenGLLayer.h"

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

    layer->releaseCGLContext(layer->renderer()->contextManager()->currentNSOpenGLContext());
    EXPECT_FALSE(layer->renderer());
}
