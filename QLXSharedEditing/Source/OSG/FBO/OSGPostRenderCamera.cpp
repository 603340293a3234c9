#include "QLXSharedEditing/Source/OSG/FBO/OSGPostRenderCamera.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include <osg/Geode>
#include <osg/Texture2D>
#include <osg/TextureRectangle>

#include <limits>

const char *const OSGPostRenderCamera::kCameraName = "FBO Post Camera";
const char *const OSGPostRenderCamera::kQuadName = "FBO2 Post Camera Textured Quad";

OSGPostRenderCamera::OSGPostRenderCamera(const std::shared_ptr<Project> &project, bool useTextureRectangle)
    : m_useTextureRectangle(useTextureRectangle)
    , m_normalisedCoordinates(!useTextureRectangle)
    , m_project(project)
{}

OSGPostRenderCamera::~OSGPostRenderCamera() = default;

QSizeF OSGPostRenderCamera::coordinateSize() const { return m_normalisedCoordinates ? QSizeF(1.0, 1.0) : m_outputSize; }

bool OSGPostRenderCamera::setupCamera(osg::Texture *sourceTexture, const QSizeF &outputSize, osg::Camera *mainCamera,
                                      bool enabled, plat::ErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    m_sourceTexture = sourceTexture;
    m_outputSize = outputSize;
    osg::ref_ptr<osg::Camera> camera = new (std::nothrow) osg::Camera;
    if (!camera)
        return !ErrorDomain::setError(error, "Cannot allocate camera");
    const QSizeF units = coordinateSize();
    const double width = units.width();
    const double height = units.height();
    camera->setName(kCameraName);
    camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    camera->setProjectionMatrixAsOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    camera->setViewMatrix(osg::Matrixd::identity());
    camera->setRenderOrder(osg::Camera::POST_RENDER, 1);
    camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera->setClearColor(osg::Vec4f(0.0f, 0.0f, 0.0f, 1.0f));
    camera->setAllowEventFocus(false);
    // Its quad is drawn whatever the main camera culls (a slave takes the
    // main camera's cull settings each frame otherwise).
    camera->setInheritanceMask(camera->getInheritanceMask() & ~osg::CullSettings::CULL_MASK);
    camera->setViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
    camera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
    if (mainCamera)
        camera->setGraphicsContext(mainCamera->getGraphicsContext());
    camera->setNodeMask(enabled ? 0xFFFFu : 0u);

    const int pixelsWide = static_cast<int>(outputSize.width());
    const int pixelsHigh = static_cast<int>(outputSize.height());
    osg::ref_ptr<osg::Texture> target;
    if (m_useTextureRectangle) {
        auto *rectangle = new osg::TextureRectangle;
        rectangle->setTextureSize(pixelsWide, pixelsHigh);
        target = rectangle;
    } else {
        auto *texture = new osg::Texture2D;
        texture->setTextureSize(pixelsWide, pixelsHigh);
        texture->setResizeNonPowerOfTwoHint(false);
        target = texture;
    }
    target->setInternalFormat(GL_RGBA);
    // Stored in the byte order frames are read back in.
    target->setSourceFormat(GL_BGRA);
    target->setSourceType(GL_UNSIGNED_INT_8_8_8_8_REV);
    target->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    target->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    target->setClientStorageHint(true);
    camera->attach(osg::Camera::COLOR_BUFFER, target.get(), 0, 0, false, 0, 0);

    // The source's first row (texture coordinate 0) lies along the top edge,
    // so the rows read back bottom first come out top row first.
    osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(
        osg::Vec3(0.0f, static_cast<float>(height), 0.0f), osg::Vec3(static_cast<float>(width), 0.0f, 0.0f),
        osg::Vec3(0.0f, -static_cast<float>(height), 0.0f), 0.0f, 0.0f, 1.0f, 1.0f);
    quad->setName(kQuadName);
    quad->setUseDisplayList(false);
    quad->setDataVariance(osg::Object::DYNAMIC);
    osg::StateSet *state = quad->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    if (sourceTexture)
        state->setTextureAttributeAndModes(0, sourceTexture, osg::StateAttribute::ON);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(quad.get());
    geode->setCullingActive(false);
    camera->addChild(geode.get());

    m_camera = camera;
    m_targetTexture = target;
    m_quad = quad;
    if (m_writeCallback)
        m_quad->setDrawCallback(m_writeCallback.get());
    return true;
}

bool OSGPostRenderCamera::attachWriteImageCallback(bool debugSnapshots)
{
    std::lock_guard lock(m_mutex);
    // The previous callback (and its read-back) goes when the quad lets it go.
    m_writeCallback = new WriteImageDrawCallback(m_targetTexture.get(), debugSnapshots);
    if (m_quad)
        m_quad->setDrawCallback(m_writeCallback.get());
    return true;
}

void OSGPostRenderCamera::addCameraAsSlaveOf(osg::View *view)
{
    osg::ref_ptr<osg::Camera> camera = this->camera();
    if (view && camera)
        view->addSlave(camera.get(), false);
}

void OSGPostRenderCamera::updateTargetTextureSize(const QSizeF &size)
{
    std::lock_guard lock(m_mutex);
    m_outputSize = size;
    if (!m_camera)
        return;
    // The viewport in pixels: the quad's normalised units are mapped onto
    // the whole target by the projection.
    OSGUtils::setCameraAndTexture(m_camera.get(), m_targetTexture.get(), size);
}

void OSGPostRenderCamera::adjustCameraToCropArea(const osg::Vec4f &edges)
{
    std::lock_guard lock(m_mutex);
    if (m_outputSize.width() <= 0 || m_outputSize.height() <= 0 || !m_camera)
        return;
    const QSizeF units = coordinateSize();
    const float width = static_cast<float>(units.width());
    const float height = static_cast<float>(units.height());
    const float left = width * (0.5f + edges[0]);
    const float right = width * (0.5f + edges[1]);
    const float bottom = height * (0.5f - edges[3]);
    const float top = height * (0.5f - edges[2]);
    m_camera->setProjectionMatrixAsOrtho2D(left, right, bottom, top);
}

osg::Vec4f OSGPostRenderCamera::edgesConvertedToEncodedCanvasPixels(const osg::Vec4f &edges) const
{
    std::lock_guard lock(m_mutex);
    const QSizeF units = coordinateSize();
    const float width = static_cast<float>(units.width());
    const float height = static_cast<float>(units.height());
    return osg::Vec4f(width * (0.5f + edges[0]), width * (0.5f + edges[1]), height * (0.5f - edges[2]),
                      height * (0.5f - edges[3]));
}

void OSGPostRenderCamera::setNextTargetPixelBuffer(const plat::PixelBufferPtr &buffer)
{
    if (osg::ref_ptr<WriteImageDrawCallback> callback = writeCallback())
        callback->setOutputPixelBuffer(buffer);
}

plat::PixelBufferPtr OSGPostRenderCamera::currentTargetPixelBuffer() const
{
    osg::ref_ptr<WriteImageDrawCallback> callback = writeCallback();
    return callback ? callback->outputPicture() : nullptr;
}

bool OSGPostRenderCamera::pboOutputPrimed() const
{
    osg::ref_ptr<WriteImageDrawCallback> callback = writeCallback();
    return callback && callback->buffersDrawn() >= 2;
}

double OSGPostRenderCamera::currentTargetFrameTime() const
{
    osg::ref_ptr<WriteImageDrawCallback> callback = writeCallback();
    return callback ? callback->outputFrameTime() : std::numeric_limits<double>::quiet_NaN();
}

plat::ErrorPtr OSGPostRenderCamera::lastReadError() const
{
    osg::ref_ptr<WriteImageDrawCallback> callback = writeCallback();
    return callback ? callback->lastError() : nullptr;
}

void OSGPostRenderCamera::cleanupCameras()
{
    std::lock_guard lock(m_mutex);
    if (!m_camera)
        return;
    m_camera->detach(osg::Camera::COLOR_BUFFER);
    m_camera->setPostDrawCallback(nullptr);
    // Out of the graphics context's camera list (which frames walk) while
    // the caller keeps frames out.
    m_camera->setGraphicsContext(nullptr);
    m_camera = nullptr;
}

osg::Camera *OSGPostRenderCamera::camera() const
{
    std::lock_guard lock(m_mutex);
    return m_camera.get();
}

osg::Texture *OSGPostRenderCamera::targetTexture() const
{
    std::lock_guard lock(m_mutex);
    return m_targetTexture.get();
}

osg::Texture *OSGPostRenderCamera::sourceTexture() const
{
    std::lock_guard lock(m_mutex);
    return m_sourceTexture.get();
}

osg::Geometry *OSGPostRenderCamera::quad() const
{
    std::lock_guard lock(m_mutex);
    return m_quad.get();
}

WriteImageDrawCallback *OSGPostRenderCamera::writeCallback() const
{
    std::lock_guard lock(m_mutex);
    return m_writeCallback.get();
}

QSizeF OSGPostRenderCamera::outputSize() const
{
    std::lock_guard lock(m_mutex);
    return m_outputSize;
}
