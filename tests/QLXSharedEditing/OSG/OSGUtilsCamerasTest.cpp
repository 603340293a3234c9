// Projection fitting, world and screen conversion, encoding rectangles that
// fit, images into pixel and sample buffers, shader loading and the text
// form of scene-graph objects.
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include <osg/Camera>
#include <osg/Group>
#include <osg/Image>
#include <osg/Viewport>

#include <gtest/gtest.h>

#include <cmath>

namespace {

double cameraVerticalFov(const osg::Camera &camera)
{
    double fov = 0, aspect = 0, zNear = 0, zFar = 0;
    EXPECT_TRUE(camera.getProjectionMatrixAsPerspective(fov, aspect, zNear, zFar));
    EXPECT_NEAR(zNear, 10.0, 1e-6);
    EXPECT_NEAR(zFar, 3000.0, 1e-3);
    return fov;
}

TEST(OSGUtilsCamerasTest, ProjectionWidensOnlyForObjectsWiderThanTheView)
{
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    OSGUtils::setProjectionMatrixOnCamera(camera.get(), QSizeF(200, 100), 40.0); // no viewport: nothing
    camera->setViewport(0, 0, 400, 400);
    OSGUtils::setProjectionMatrixOnCamera(camera.get(), QSizeF(200, 200), 40.0);
    EXPECT_NEAR(cameraVerticalFov(*camera), 40.0, 1e-6);

    OSGUtils::setProjectionMatrixOnCamera(camera.get(), QSizeF(200, 100), 40.0);
    const double widened = cameraVerticalFov(*camera);
    EXPECT_GT(widened, 40.0);
    // At the distance where the height fits, the widened view spans the width.
    const double distance = std::fabs(OSGUtils::distanceFromZeroToFit(QSizeF(200, 100), 40.0));
    EXPECT_NEAR(2.0 * distance * std::tan(widened * M_PI / 360.0), 200.0, 1e-3);

    camera->setViewport(0, 0, 800, 400);
    OSGUtils::setProjectionMatrixOnCamera(camera.get(), QSizeF(100, 100), 40.0);
    EXPECT_NEAR(cameraVerticalFov(*camera), 40.0, 1e-6);
}

TEST(OSGUtilsCamerasTest, WorldAndScreenPointsConvertThroughTheCamera)
{
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setViewport(0, 0, 640, 480);
    OSGUtils::makeCamera(camera.get(), QSizeF(640, 480), 40.0f);
    camera->setProjectionMatrixAsPerspective(40.0, 640.0 / 480.0, 10.0, 3000.0);
    const osg::Vec2d centre = OSGUtils::worldToScreen(osg::Vec3d(0, 0, 0), camera.get());
    EXPECT_NEAR(centre.x(), 320.0, 1e-6);
    EXPECT_NEAR(centre.y(), 240.0, 1e-6);
    // Up in the scene (z) is up on the screen (smaller y from the top).
    EXPECT_LT(OSGUtils::worldToScreen(osg::Vec3d(0, 0, 100), camera.get()).y(), 240.0);
    const osg::Vec3d back = OSGUtils::screenToWorld(osg::Vec2d(320, 240), camera.get());
    EXPECT_NEAR(back.x(), 0.0, 1e-3);
    EXPECT_NEAR(back.z(), 0.0, 1e-3);
    EXPECT_EQ(OSGUtils::worldToScreen(osg::Vec3d(1, 2, 3), nullptr), osg::Vec2d(0, 0));

    // The eye sits on the negative y side, far enough to see the height.
    const osg::ref_ptr<osg::Vec3Array> eye = OSGUtils::lookAt(QSizeF(640, 480), 40.0f, true, false);
    EXPECT_NEAR((*eye)[0].y(), -240.0 / std::tan(20.0 * M_PI / 180.0), 1e-2);
    EXPECT_EQ((*eye)[1], osg::Vec3f(320, 0, 240));
    EXPECT_EQ((*eye)[2], osg::Vec3f(0, 0, 1));

    // Without a renderer the viewport still changes.
    const auto size = ZephroSize::sizeWithPixels(QSizeF(320, 200), 1.0);
    EXPECT_FALSE(OSGUtils::forceCameraToResetup(camera.get(), *size));
    EXPECT_EQ(camera->getViewport()->width(), 320);
    EXPECT_FALSE(OSGUtils::forceCameraToResetup(nullptr, *size));
}

TEST(OSGUtilsCamerasTest, EncodingRectanglesAlwaysFit)
{
    struct Case
    {
        QRectF rect;
        QSizeF encoding;
    };
    // Wide and tall rectangles, one that fits already, and one four eighths
    // cannot bring down.
    for (const Case &c : std::vector<Case> {{{0, 0, 2000, 1000}, {1000, 900}},
                                            {{10, 20, 1000, 2000}, {900, 1000}},
                                            {{0, 0, 1920, 1080}, {1280, 720}},
                                            {{0, 0, 640, 480}, {1280, 720}},
                                            {{0, 0, 8000, 8000}, {640, 480}}}) {
        const auto rect = ZephroRect::rectWithPixels(c.rect, 1.0, 1.0);
        const auto minimum = OSGUtils::computeMinimumEncodingRect(rect, c.encoding);
        const auto nice = OSGUtils::computeNiceMinimumDivisibleEncodingRect(rect, c.encoding);
        for (const auto &result : {minimum, nice}) {
            const QRectF pixels = result->rectInPixels();
            EXPECT_LE(pixels.width(), c.encoding.width() + 1e-6) << c.rect.width() << "x" << c.rect.height();
            EXPECT_LE(pixels.height(), c.encoding.height() + 1e-6) << c.rect.width() << "x" << c.rect.height();
            EXPECT_NEAR(pixels.width() / pixels.height(), c.rect.width() / c.rect.height(), 0.01); // whole pixels
        }
        // Already fitting: the input itself, and an equal new minimum.
        if (c.rect.width() <= c.encoding.width() && c.rect.height() <= c.encoding.height()) {
            EXPECT_EQ(nice, rect);
            EXPECT_NE(minimum, rect);
            EXPECT_EQ(minimum->rectInPixels(), rect->rectInPixels());
        }
    }
    // The first eighth that fits is taken: 1920 -> 1680 fits 1700.
    const auto stepped = OSGUtils::computeNiceMinimumDivisibleEncodingRect(
        ZephroRect::rectWithPixels({0, 0, 1920, 1080}, 1.0, 1.0), QSizeF(1700, 1000));
    EXPECT_EQ(stepped->rectInPixels().size(), QSizeF(1680, 945));
}

TEST(OSGUtilsCamerasTest, PointsBecomeSegmentLocalAboutTheRecordedCentre)
{
    const auto recorded = ZephroRect::rectWithPoints(QRectF(100, 50, 800, 600), 1.0, 1.0);
    const auto scale = QLXVector3::vectorWithX(2.0, 1.0, 0.5);
    const QRectF actual(10, 20, 400, 300);
    EXPECT_EQ(OSGUtils::convertFromPointToSegmentLocal(QPointF(500, 250), recorded.get(), false, actual, *scale),
              QPointF((400 - 200) * 2.0, (200 - 150) * 0.5));
    EXPECT_EQ(OSGUtils::convertFromPointToSegmentLocal(QPointF(500, 250), recorded.get(), true, actual, *scale),
              QPointF((390 - 200) * 2.0, (180 - 150) * 0.5));
    EXPECT_EQ(OSGUtils::convertFromPointToSegmentLocal(QPointF(500, 250), nullptr, false, actual, *scale),
              QPointF((500 - 200) * 2.0, (250 - 150) * 0.5));
}

TEST(OSGUtilsCamerasTest, ImagesBecomePixelAndSampleBuffers)
{
    plat::ErrorPtr error;
    EXPECT_FALSE(OSGUtils::createPixelBufferFromImage(nullptr, false, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot copy texture to image, no image"));
    EXPECT_FALSE(OSGUtils::createPixelBufferFromImage(new osg::Image, false, &error));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot access image, no basePtr"));

    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(3, 2, 1, GL_BGRA, GL_UNSIGNED_BYTE);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            unsigned char *pixel = image->data(column, row);
            pixel[0] = static_cast<unsigned char>(column);
            pixel[1] = static_cast<unsigned char>(row);
            pixel[2] = 7;
            pixel[3] = 255;
        }
    const auto buffer = OSGUtils::createPixelBufferFromImage(image, true, &error);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->pixelFormatType(), plat::kPixelFormat32BGRA);
    EXPECT_EQ(buffer->width(), 3);
    ASSERT_TRUE(buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly));
    const std::uint8_t *second = buffer->baseAddress() + buffer->bytesPerRow();
    EXPECT_EQ(second[4 * 2 + 0], 2);
    EXPECT_EQ(second[4 * 2 + 1], 1);
    EXPECT_EQ(second[4 * 2 + 2], 7);
    buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);

    const auto sample = OSGUtils::createCMSampleBufferForPixelBuffer(buffer, plat::MediaTime::make(5, 30), &error);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->presentationTimeStamp(), plat::MediaTime::make(5, 30));
    ASSERT_TRUE(sample->imageBuffer());
    EXPECT_NE(sample->imageBuffer(), buffer) << "the sample holds a copy";
    EXPECT_EQ(sample->imageBuffer()->width(), 3);
}

TEST(OSGUtilsCamerasTest, ShadersAndTextForms)
{
    QString name;
    try {
        OSGUtils::loadFileFromOurBundle(QStringLiteral("NoSuchShader"), QStringLiteral("frag"));
    } catch (const plat::Exception &exception) {
        name = exception.name();
        EXPECT_EQ(exception.reason(), QStringLiteral("Cannot find shader NoSuchShader.frag"));
    }
    EXPECT_EQ(name, QStringLiteral("ShaderNotFound"));
    const osg::ref_ptr<osg::Program> empty = OSGUtils::createShaderProgram(QStringLiteral("p"), QString(), QString());
    EXPECT_EQ(empty->getName(), "p");
    EXPECT_EQ(empty->getNumShaders(), 0u);

    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->setName("textForm");
    const QString text = OSGUtils::convertOsgObjectToString(group.get());
    EXPECT_TRUE(text.contains(QStringLiteral("textForm"))) << text.toStdString();
    EXPECT_EQ(OSGUtils::convertOsgObjectToData(group.get()), text.toUtf8());

    osg::Matrixd matrix;
    matrix.makeTranslate(1, 2, 3);
    const QByteArray data = OSGUtils::convertMatrixdToNSData(matrix);
    ASSERT_EQ(data.size(), 128);
    double values[16];
    std::memcpy(values, data.constData(), sizeof(values));
    EXPECT_EQ(values[12], 1.0);
    EXPECT_EQ(values[14], 3.0);
}

} // namespace
