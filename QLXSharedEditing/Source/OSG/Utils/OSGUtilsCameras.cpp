// The scene toolbox's cameras and projection, coordinate conversion, pixel
// and sample buffers, shaders, encoding rectangles and debugging output.
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXSharedModern/Buffers/BufferUtils.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>

#include <osg/Camera>
#include <osg/Image>
#include <osg/Program>
#include <osg/Shader>
#include <osg/Texture2D>
#include <osg/TextureRectangle>
#include <osg/Viewport>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>
#include <osgUtil/RenderStage>
#include <osgUtil/SceneView>
#include <osgViewer/Renderer>

#include <cmath>
#include <cstdio>
#include <sstream>

// --- Cameras and projection -------------------------------------------------

double OSGUtils::distanceFromZeroToFitSize(float extent, double fovDegrees)
{
    return -(static_cast<double>(extent) * 0.5) / std::tan(fovDegrees * 0.5 * M_PI / 180.0);
}

double OSGUtils::distanceFromZeroToFit(const QSizeF &size, double fovDegrees)
{
    return distanceFromZeroToFitSize(static_cast<float>(size.height()), fovDegrees);
}

osg::Vec3Array *OSGUtils::lookAt(const QSizeF &size, float fieldOfView, bool lookAtCenterOfSizedObject, bool useWidth)
{
    const float extent = static_cast<float>(useWidth ? size.width() : size.height());
    const double distance = distanceFromZeroToFitSize(extent, fieldOfView);
    const double centreX = lookAtCenterOfSizedObject ? size.width() / 2.0 : 0.0;
    const double centreZ = lookAtCenterOfSizedObject ? size.height() / 2.0 : 0.0;
    auto *result = new osg::Vec3Array;
    result->push_back(
        osg::Vec3f(static_cast<float>(centreX), static_cast<float>(distance), static_cast<float>(centreZ)));
    result->push_back(osg::Vec3f(static_cast<float>(centreX), 0.0f, static_cast<float>(centreZ)));
    result->push_back(osg::Vec3f(0.0f, 0.0f, 1.0f));
    return result;
}

void OSGUtils::makeCamera(osg::Camera *camera, const QSizeF &size, float fieldOfView, bool lookAtCenterOfSizedObject)
{
    if (!camera)
        return;
    const osg::ref_ptr<osg::Vec3Array> eyeCentreUp = lookAt(size, fieldOfView, lookAtCenterOfSizedObject, false);
    camera->setViewMatrixAsLookAt((*eyeCentreUp)[0], (*eyeCentreUp)[1], (*eyeCentreUp)[2]);
}

void OSGUtils::makeCamera(osg::Camera *camera, const QSizeF &size, float fieldOfView)
{
    makeCamera(camera, size, fieldOfView, false);
}

void OSGUtils::setProjectionMatrixOnCamera(osg::Camera *camera, const QSizeF &size, double verticalFieldOfView)
{
    if (!camera || !camera->getViewport())
        return;
    const osg::Viewport *viewport = camera->getViewport();
    const float objectAspect = static_cast<float>(size.width()) / static_cast<float>(size.height());
    const float viewAspect = static_cast<float>(viewport->width()) / static_cast<float>(viewport->height());
    double fov = verticalFieldOfView;
    if (objectAspect > viewAspect) {
        const double distance = std::fabs(distanceFromZeroToFit(size, verticalFieldOfView));
        fov = 2.0 * std::atan((viewport->height() * 0.5 / (viewport->width() / size.width())) / distance) * 180.0
              / M_PI;
    }
    camera->setProjectionMatrixAsPerspective(fov, viewAspect, 10.0, 3000.0);
}

void OSGUtils::setCameraAndTexture(osg::Camera *camera, osg::Texture *texture, const QSizeF &sizeInPixels)
{
    if (!camera)
        return;
    const int width = static_cast<int>(sizeInPixels.width());
    const int height = static_cast<int>(sizeInPixels.height());
    camera->setViewport(0, 0, width, height);
    if (texture) {
        setTextureSize(texture, QSizeF(width, height));
        texture->dirtyTextureObject();
    }
    camera->setRenderingCache(nullptr);
}

bool OSGUtils::forceCameraToResetup(osg::Camera *camera, const ZephroSize &newViewportSize)
{
    if (!camera)
        return false;
    const QSizeF pixels = newViewportSize.sizeForTextureUse();
    camera->setViewport(0, 0, static_cast<int>(pixels.width()), static_cast<int>(pixels.height()));
    camera->setRenderingCache(nullptr);
    auto *renderer = dynamic_cast<osgViewer::Renderer *>(camera->getRenderer());
    osgUtil::SceneView *sceneView = renderer ? renderer->getSceneView(0) : nullptr;
    osgUtil::RenderStage *stage = sceneView ? sceneView->getRenderStage() : nullptr;
    if (!stage)
        return false;
    stage->setCameraRequiresSetUp(true);
    stage->setFrameBufferObject(nullptr);
    return true;
}

void OSGUtils::dumpCameraFrustrum(osg::Camera *camera, const char *from, const char *fileName, const QString &message)
{
    if (!camera)
        return;
    double left = 0, right = 0, bottom = 0, top = 0, zNear = 0, zFar = 0;
    if (!camera->getProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar))
        return;
    const QString file = QFileInfo(QString::fromUtf8(fileName ? fileName : "")).completeBaseName();
    const QString line = plat::format("[%@ %s] %@: %f,%f,%f,%f %f/%f", file, from ? from : "", message, left, right,
                                      bottom, top, zNear, zFar);
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

// --- Coordinate conversion --------------------------------------------------

namespace {

osg::Matrixd osgUtilsWindowMatrix(const osg::Camera &camera)
{
    osg::Matrixd matrix = camera.getViewMatrix() * camera.getProjectionMatrix();
    if (const osg::Viewport *viewport = camera.getViewport())
        matrix = matrix * viewport->computeWindowMatrix();
    return matrix;
}

} // namespace

osg::Vec2d OSGUtils::worldToScreen(const osg::Vec3d &world, const osg::Camera *camera)
{
    if (!camera)
        return osg::Vec2d(0.0, 0.0);
    const osg::Vec3d window = world * osgUtilsWindowMatrix(*camera); // row vector, perspective divide included
    const double height = camera->getViewport() ? camera->getViewport()->height() : 0.0;
    return osg::Vec2d(window.x(), height - window.y());
}

osg::Vec3d OSGUtils::screenToWorld(const osg::Vec2d &screen, const osg::Camera *camera)
{
    if (!camera)
        return osg::Vec3d(0.0, 0.0, 0.0);
    const double height = camera->getViewport() ? camera->getViewport()->height() : 0.0;
    const osg::Matrixd inverse = osg::Matrixd::inverse(osgUtilsWindowMatrix(*camera));
    const osg::Vec3d nearPoint = osg::Vec3d(screen.x(), height - screen.y(), 0.0) * inverse;
    const osg::Vec3d farPoint = osg::Vec3d(screen.x(), height - screen.y(), 1.0) * inverse;
    return (nearPoint + farPoint) * 0.5;
}

QPointF OSGUtils::convertFromPointToSegmentLocal(const QPointF &point, const ZephroRect *recordedRect,
                                                 bool hasActualRecordedRect, const QRectF &actualInPoints,
                                                 const QLXVector3 &scale)
{
    QPointF delta = point - (recordedRect ? recordedRect->rectInPoints().topLeft() : QPointF());
    if (hasActualRecordedRect)
        delta -= actualInPoints.topLeft();
    return QPointF((delta.x() - actualInPoints.width() / 2.0) * scale.x(),
                   (delta.y() - actualInPoints.height() / 2.0) * scale.z());
}

// --- Pixel and sample buffers -----------------------------------------------

namespace {

bool osgUtilsCheckImage(const osg::ref_ptr<osg::Image> &image, plat::ErrorPtr *error)
{
    if (!image)
        return !ErrorDomain::setError(error, "Cannot copy texture to image, no image");
    if (!image->data())
        return !ErrorDomain::setError(error, "Cannot access image, no basePtr");
    if (image->getRowSizeInBytes() == 0)
        return !ErrorDomain::setError(error, "Cannot access image, no bytesPerRow");
    if (static_cast<std::size_t>(image->getRowSizeInBytes()) * static_cast<std::size_t>(image->t())
            * static_cast<std::size_t>(image->r())
        == 0)
        return !ErrorDomain::setError(error, "Cannot access image, image doesn't have a size in bytes");
    return true;
}

} // namespace

bool OSGUtils::copyOSGImage(const osg::ref_ptr<osg::Image> &image, const std::shared_ptr<plat::PixelBuffer> &buffer,
                            bool tagWithColorData, plat::ErrorPtr *error)
{
    if (!osgUtilsCheckImage(image, error))
        return false;
    const std::size_t dataSize = static_cast<std::size_t>(image->getRowSizeInBytes())
                                 * static_cast<std::size_t>(image->t()) * static_cast<std::size_t>(image->r());
    return BufferUtils::copyImageData(image->data(), QSize(image->s(), image->t()), dataSize, buffer, tagWithColorData,
                                      error);
}

std::shared_ptr<plat::PixelBuffer> OSGUtils::createPixelBufferFromImage(const osg::ref_ptr<osg::Image> &image,
                                                                        bool tagWithColorData, plat::ErrorPtr *error)
{
    if (!osgUtilsCheckImage(image, error))
        return nullptr;
    plat::ErrorPtr made;
    auto buffer = plat::PixelBuffer::create(image->s(), image->t(), plat::kPixelFormat32BGRA, {}, &made);
    if (!buffer) {
        ErrorDomain::setError(error, "Cannot create pixel buffer for texture. Code: %d",
                              made ? static_cast<int>(made->code()) : -1);
        return nullptr;
    }
    return copyOSGImage(image, buffer, tagWithColorData, error) ? buffer : nullptr;
}

std::shared_ptr<plat::SampleBuffer> OSGUtils::createCMSampleBufferForPixelBuffer(
    const std::shared_ptr<plat::PixelBuffer> &buffer, const plat::MediaTime &presentationTime, plat::ErrorPtr *error)
{
    if (!buffer) {
        ErrorDomain::setError(error, "Unable to get the video format description from the pixel buffer. Result %d", -1);
        return nullptr;
    }
    plat::ErrorPtr copyError;
    auto copy = buffer->copyConverted(buffer->pixelFormatType(), &copyError);
    if (!copy)
        plat::Exception::raise(QStringLiteral("CantCreateDestBlock"),
                               "Cannot create an empty destination block buffer, err: %ld",
                               static_cast<long>(copyError ? copyError->code() : -1));
    plat::SampleBuffer::Timing timing;
    timing.duration = plat::MediaTime::invalid();
    timing.presentationTimeStamp = presentationTime;
    timing.decodeTimeStamp = plat::MediaTime::invalid();
    plat::ErrorPtr sampleError;
    auto sample = plat::SampleBuffer::createForImageBuffer(copy, timing, nullptr, &sampleError);
    if (!sample)
        plat::Exception::raise(QStringLiteral("CantCreateBuffer"),
                               "Could not create a sample buffer to represent the video frame, err: %d",
                               static_cast<int>(sampleError ? sampleError->code() : -1));
    return sample;
}

// --- Shaders and bundle files -----------------------------------------------

QString OSGUtils::loadFileFromOurBundle(const QString &name, const QString &extension)
{
    const QString path = plat::Bundle::main().pathForResource(name + QLatin1Char('.') + extension);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        plat::Exception::raise(QStringLiteral("ShaderNotFound"), "Cannot find shader %@.%@", name, extension);
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        plat::Exception::raise(QStringLiteral("ShaderNotFound"), "Cannot find shader %@.%@", name, extension);
    return text;
}

namespace {

void osgUtilsAddShader(osg::Program &program, osg::Shader::Type type, const QString &path)
{
    const QFileInfo info(path);
    const QString source = OSGUtils::loadFileFromOurBundle(info.completeBaseName(), info.suffix());
    osg::ref_ptr<osg::Shader> shader = new osg::Shader(type);
    shader->setName(info.fileName().toStdString());
    shader->setShaderSource(source.toStdString());
    program.addShader(shader.get());
}

} // namespace

osg::Program *OSGUtils::createShaderProgram(const QString &programName, const QString &fragmentPath,
                                            const QString &vertexPath)
{
    osg::ref_ptr<osg::Program> program = new osg::Program;
    if (!programName.isEmpty())
        program->setName(programName.toStdString());
    if (!fragmentPath.isEmpty())
        osgUtilsAddShader(*program, osg::Shader::FRAGMENT, fragmentPath);
    if (!vertexPath.isEmpty())
        osgUtilsAddShader(*program, osg::Shader::VERTEX, vertexPath);
    return program.release();
}

osg::StateSet *OSGUtils::setFragmentShader(const QString &programName, const QString &fragmentPath,
                                           const QString &vertexPath, osg::Node *node,
                                           osg::StateAttribute::OverrideValue flags)
{
    if (!node)
        return nullptr;
    const osg::ref_ptr<osg::Program> program = createShaderProgram(programName, fragmentPath, vertexPath);
    osg::StateSet *state = node->getOrCreateStateSet();
    state->setAttributeAndModes(program.get(), flags);
    return state;
}

osg::StateSet *OSGUtils::setFragmentShader(const QString &fragmentPath, const QString &vertexPath, osg::Node *node,
                                           osg::StateAttribute::OverrideValue flags)
{
    return setFragmentShader(QString(), fragmentPath, vertexPath, node, flags);
}

osg::StateSet *OSGUtils::setFragmentShader(const QString &fragmentPath, osg::Node *node,
                                           osg::StateAttribute::OverrideValue flags)
{
    return setFragmentShader(QString(), fragmentPath, QString(), node, flags);
}

osg::StateSet *OSGUtils::setFragmentShader(const QString &fragmentPath, osg::Node *node)
{
    return setFragmentShader(fragmentPath, node, osg::StateAttribute::ON);
}

// --- Encoding rectangles ----------------------------------------------------

std::shared_ptr<ZephroRect> OSGUtils::computeMinimumEncodingRect(const std::shared_ptr<ZephroRect> &rect,
                                                                 const QSizeF &encodingSize)
{
    const QRectF pixels = rect ? rect->rectInPixels() : QRectF();
    const double backing = rect ? rect->backingScale() : 1.0;
    const double recording = rect ? rect->recordingScale() : 1.0;
    // The smaller of the two ratios, so that both sides fit.
    double factor = 0.0;
    if (encodingSize.height() < pixels.height())
        factor = encodingSize.height() / pixels.height();
    if (encodingSize.width() < pixels.width()) {
        const double widthFactor = encodingSize.width() / pixels.width();
        factor = factor > 0.0 ? std::min(factor, widthFactor) : widthFactor;
    }
    if (factor <= 0.0)
        return ZephroRect::rectWithPixels(pixels, backing, recording);
    return ZephroRect::rectWithPixels(
        QRectF(pixels.x() * factor, pixels.y() * factor, pixels.width() * factor, pixels.height() * factor), backing,
        recording);
}

std::shared_ptr<ZephroRect> OSGUtils::computeNiceMinimumDivisibleEncodingRect(const std::shared_ptr<ZephroRect> &rect,
                                                                              const QSizeF &encodingSize)
{
    if (!rect)
        return rect;
    auto fits = [&encodingSize](const ZephroRect &candidate) {
        const QRectF pixels = candidate.rectInPixels();
        return pixels.width() <= encodingSize.width() && pixels.height() <= encodingSize.height();
    };
    std::shared_ptr<ZephroRect> current = rect;
    for (int step = 1; step <= 4 && !fits(*current); ++step)
        current = current->reduceBy(step * 0.125);
    return fits(*current) ? current : computeMinimumEncodingRect(rect, encodingSize);
}

// --- Debugging output -------------------------------------------------------

QString OSGUtils::convertOsgObjectToString(const osg::Object *object)
{
    osgDB::ReaderWriter *writer = osgDB::Registry::instance()->getReaderWriterForExtension("osg");
    if (!writer)
        plat::Exception::raise(QStringLiteral("InvalidWriter"), "Cannot get reader/writer for type osgt");
    if (!object)
        return QString();
    std::ostringstream stream;
    writer->writeObject(*object, stream);
    return QString::fromStdString(stream.str());
}

QByteArray OSGUtils::convertOsgObjectToData(const osg::Object *object)
{
    return convertOsgObjectToString(object).toUtf8();
}

QByteArray OSGUtils::convertMatrixdToNSData(const osg::Matrixd &matrix)
{
    return QByteArray(reinterpret_cast<const char *>(matrix.ptr()), static_cast<qsizetype>(sizeof(double) * 16));
}
