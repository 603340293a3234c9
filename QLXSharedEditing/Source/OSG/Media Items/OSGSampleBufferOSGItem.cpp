#include "QLXSharedEditing/Source/OSG/Media Items/OSGSampleBufferOSGItem.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/CustomTextureRectangle.h"

#include "QLXSharedModern/Buffers/QLXOpenGLTextureCache.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/GeometryFunctions.h"

#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLPixelBufferUpload.h"

#include <osg/Geometry>
#include <osg/StateSet>

#include <cmath>

namespace {

const QString kSampleBufferItemErrorDomain = QStringLiteral("OSGSampleBufferOSGItem");

bool sampleItemFail(plat::ErrorPtr *error, const QString &text)
{
    return plat::fail(error, plat::Error::make(kSampleBufferItemErrorDomain, 0, text));
}

QString sampleItemSizeText(const QSizeF &size) { return plat::format("{%f, %f}", size.width(), size.height()); }

QSizeF segmentPixels(const std::shared_ptr<BasicSegment> &segment)
{
    const std::shared_ptr<ZephroSize> size = segment ? segment->size() : nullptr;
    return size ? size->sizeInPixels() : QSizeF();
}

osg::Geometry *firstGeometry(osg::Geode *geode)
{
    return geode && geode->getNumDrawables() ? geode->getDrawable(0)->asGeometry() : nullptr;
}

} // namespace

OSGSampleBufferOSGItem::OSGSampleBufferOSGItem(ConstructionKey key)
    : BaseOSGMediaItem(key)
{}

OSGSampleBufferOSGItem::~OSGSampleBufferOSGItem() { cleanUpOpenGLResources(); }

void OSGSampleBufferOSGItem::initWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                             const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                             const std::shared_ptr<OSGBasicScene> &scene,
                                             const std::shared_ptr<OSGBasicScene> &undo)
{
    BaseOSGMediaItem::initWithSegment(segment, openGLMaster, scene, undo);
    setTrackDimensions(segmentPixels(segment));
    m_textureCache = std::make_unique<QLXOpenGLTextureCache>();
    m_in2DTexture = showsPicturesIn2DTexture();
    m_textureCache->setMakes2DTextures(m_in2DTexture);
}

bool OSGSampleBufferOSGItem::initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                                    plat::ErrorPtr *error)
{
    plat::ErrorPtr baseError;
    if (!BaseOSGMediaItem::initializeOSGNodeGraph(scene, targetDisplay, &baseError))
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Failed to perform 1st OSG initialization for %@ (will continue anyway), %@", description(),
               baseError ? baseError->localizedDescription() : QString());
    GraphGuard guard(*this);
    const auto provider = std::static_pointer_cast<OSGSampleBufferOSGItem>(shared_from_this());
    osg::ref_ptr<osg::Texture> texture;
    if (m_in2DTexture)
        texture = new CustomTexture2D(provider);
    else
        texture = new CustomTextureRectangle(provider);
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    texture->setResizeNonPowerOfTwoHint(false);
    if (m_visibleObject)
        m_visibleObject->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
    const bool coordinatesSet = setGeometrySizeFromSegment(error);
    if (!m_in2DTexture)
        switchToTextureRectForInputTexture();
    updateReflection();
    return coordinatesSet;
}

// --- The buffer --------------------------------------------------------------------

plat::SampleBufferPtr OSGSampleBufferOSGItem::bufferToBePainted() const
{
    std::lock_guard lock(m_bufferLock);
    return m_bufferToBePainted;
}

void OSGSampleBufferOSGItem::setBufferToBePainted(const plat::SampleBufferPtr &buffer)
{
    // Only the swap happens under the buffer lock: the coordinates take the
    // scene's graph lock, which a draw holds while it asks for the buffer.
    bool first = false;
    {
        std::lock_guard lock(m_bufferLock);
        first = buffer && !m_bufferToBePainted;
        m_bufferToBePainted = buffer;
    }
    if (first)
        resetShadow();
    if (buffer) {
        plat::ErrorPtr error;
        if (!adjustTextureCoordinatesIfRequired(&error))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Couldn't update the texture size: %@",
                   error ? error->localizedDescription() : QString());
    }
    setRepaintRequired();
}

plat::MediaTime OSGSampleBufferOSGItem::bufferPresentationTime() const
{
    std::lock_guard lock(m_bufferLock);
    return m_bufferToBePainted ? m_bufferToBePainted->presentationTimeStamp() : plat::MediaTime::invalid();
}

QSizeF OSGSampleBufferOSGItem::trackDimensions() const
{
    std::lock_guard lock(m_dimensionsMutex);
    return m_trackDimensions;
}

void OSGSampleBufferOSGItem::setTrackDimensions(const QSizeF &pixels)
{
    std::lock_guard lock(m_dimensionsMutex);
    m_trackDimensions = pixels;
}

// --- Textures ----------------------------------------------------------------------

unsigned int OSGSampleBufferOSGItem::currentTextureForOSGItem()
{
    plat::SampleBufferPtr buffer;
    {
        std::lock_guard lock(m_bufferLock);
        buffer = m_bufferToBePainted;
    }
    if (buffer && requiresRepaint())
        fetchTextureIdFromTextureCache(buffer->imageBuffer(), plat::GLContext::current());
    BaseOSGMediaItem::resetRepaintFlags();
    return m_lastTexNumVendedFromCache;
}

std::uint32_t OSGSampleBufferOSGItem::fetchTextureIdFromTextureCache(const plat::PixelBufferPtr &imageBuffer,
                                                                     const plat::GLContextPtr &context)
{
    if (!requiresRepaint() || !m_textureCache)
        return m_lastTexNumVendedFromCache;
    plat::ErrorPtr error;
    m_lastTexNumVendedFromCache = m_textureCache->createTextureFromImage(imageBuffer, context, &error);
    if (m_lastTexNumVendedFromCache == 0) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Can't create texture for image, %@",
               error ? error->localizedDescription() : QString());
        return 0;
    }
    ++m_texturesMade;
    // Opaque in the texture: 'BGRX' and '2vuy' (made opaque by the 2D
    // upload), and 'BGRA' pictures whose alpha is known to be 255.
    const std::uint32_t format = imageBuffer->pixelFormatType();
    m_lastTextureOpaque = m_in2DTexture
                          && (format == plat::kPixelFormat32BGRX || format == plat::kPixelFormat422YpCbCr8
                              || (format == plat::kPixelFormat32BGRA
                                  && imageBuffer->attachment(plat::kPixelBufferOpaqueAlphaKey).toBool()));
    return m_lastTexNumVendedFromCache;
}

void OSGSampleBufferOSGItem::cleanUpOpenGLResources()
{
    if (m_textureCache)
        m_textureCache->cleanUpOpenGLResources();
    m_lastTexNumVendedFromCache = 0;
}

osg::Texture *OSGSampleBufferOSGItem::texture() const
{
    osg::StateSet *state = m_visibleObject ? m_visibleObject->getStateSet() : nullptr;
    return state ? dynamic_cast<osg::Texture *>(state->getTextureAttribute(0, osg::StateAttribute::TEXTURE)) : nullptr;
}

// --- Texture coordinates -------------------------------------------------------------

QSizeF OSGSampleBufferOSGItem::getSizeOfBufferInEncodedPixels(const plat::SampleBufferPtr &buffer)
{
    const plat::PixelBufferPtr pixels = buffer ? buffer->imageBuffer() : nullptr;
    return pixels ? QSizeF(pixels->width(), pixels->height()) : QSizeF(0, 0);
}

bool OSGSampleBufferOSGItem::setGeometrySizeFromSegment(plat::ErrorPtr *error)
{
    return setUVCoordinates(trackDimensions(), error);
}

bool OSGSampleBufferOSGItem::setUVCoordinates(const QSizeF &pixels, plat::ErrorPtr *error)
{
    GraphGuard guard(*this);
    m_coordinatePixels = pixels;
    bool visibleSet = false;
    osg::Geometry *visible = firstGeometry(m_visibleObject.get());
    if (!visible) {
        sampleItemFail(error, plat::format("No pGeometry on %@", description()));
    } else {
        visibleSet = setTextureUVCoords(visible, pixels, false, QStringLiteral("videoTexture"), error);
        QLXLogInArea(kLoggingCoordinates, kQLXLogFlagInfo, kQLXLogAsync, "Set UV coords to %@ on %@",
                     sampleItemSizeText(pixels), description());
    }
    if (!m_reflectionObject) {
        keepOutlineInShaderUnits();
        return visibleSet;
    }
    if (m_reflectionObject->getNumDrawables() == 0)
        return sampleItemFail(error,
                              plat::format("The reflection object on %@ doesn't have any drawables", description()));
    const bool reflectionSet = setTextureUVCoords(m_reflectionObject->getDrawable(0)->asGeometry(), pixels, true,
                                                  QStringLiteral("reflectionTexture"), error);
    keepOutlineInShaderUnits();
    return visibleSet && reflectionSet;
}

void OSGSampleBufferOSGItem::keepOutlineInShaderUnits()
{
    // The item shader measures its rounded outline (unit 1) in the
    // geometry's points; centred pixel positions of a frame whose pixel size
    // differs from the segment's point size (a larger frame, a Retina
    // segment) would cut off the picture's outer band. The outline is laid
    // again over the geometry's scaled size.
    updateBorderVerticesAndUniforms();
}

bool OSGSampleBufferOSGItem::setTextureUVCoords(osg::Geometry *geometry, const QSizeF &pixels,
                                                bool isReflectionGeometry, const QString &name, plat::ErrorPtr *error)
{
    if (!geometry)
        return sampleItemFail(error, plat::format("No geometry for %@", name));
    auto *unit0 = dynamic_cast<osg::Vec2Array *>(geometry->getTexCoordArray(0));
    if (!unit0 || unit0->size() < 4)
        return sampleItemFail(error, plat::format("No %@ on %@. There are %d tex coord arrays", name, description(),
                                                  static_cast<int>(geometry->getNumTexCoordArrays())));
    const float w = static_cast<float>(pixels.width());
    const float h = static_cast<float>(pixels.height());
    // A 2D texture is addressed in fractions of the picture.
    const float s = m_in2DTexture ? 1.0f : w;
    const float t = m_in2DTexture ? 1.0f : h;
    // The texture coordinate of the picture's bottom and top rows.
    const float bottom = m_coordinatesBottomFirst ? 0.0f : t;
    const float top = m_coordinatesBottomFirst ? t : 0.0f;
    if (isReflectionGeometry) {
        (*unit0)[0].set(0, bottom);
        (*unit0)[1].set(0, top);
        (*unit0)[2].set(s, top);
        (*unit0)[3].set(s, bottom);
    } else {
        (*unit0)[0].set(0, bottom);
        (*unit0)[1].set(s, bottom);
        (*unit0)[2].set(s, top);
        (*unit0)[3].set(0, top);
        auto *centred = new osg::Vec2Array;
        centred->push_back(osg::Vec2f(-w / 2, -h / 2));
        centred->push_back(osg::Vec2f(w / 2, -h / 2));
        centred->push_back(osg::Vec2f(w / 2, h / 2));
        centred->push_back(osg::Vec2f(-w / 2, h / 2));
        geometry->setTexCoordArray(1, centred, osg::Array::BIND_PER_VERTEX);
    }
    unit0->dirty();
    geometry->dirtyGLObjects();
    return true;
}

bool OSGSampleBufferOSGItem::adjustTextureCoordinatesIfRequired(plat::ErrorPtr *error)
{
    plat::SampleBufferPtr buffer;
    {
        std::lock_guard lock(m_bufferLock);
        buffer = m_bufferToBePainted;
    }
    GraphGuard guard(*this);
    osg::Geometry *visible = firstGeometry(m_visibleObject.get());
    const auto *unit0 = visible ? dynamic_cast<const osg::Vec2Array *>(visible->getTexCoordArray(0)) : nullptr;
    if (!texture() || !buffer || !unit0 || unit0->size() < 2)
        return true;
    // A rectangle texture's coordinates count pixels: (s, bottom) and (s, top)
    // span the size, whichever row is first.
    const QSizeF current = m_in2DTexture ? m_coordinatePixels
                                         : QSizeF((*unit0)[2].x(), std::abs((*unit0)[2].y() - (*unit0)[1].y()));
    const QSizeF encoded = getSizeOfBufferInEncodedPixels(buffer);
    const plat::PixelBufferPtr pixels = buffer->imageBuffer();
    const bool bottomFirst = pixels
                             && (m_in2DTexture ? plat::GLPixelBufferUpload::storesRowsBottomFirstIn2D(*pixels)
                                               : plat::GLPixelBufferUpload::storesRowsBottomFirst(*pixels));
    if (NSSizeEqualWithTolerance(current, encoded, 1.0f) && bottomFirst == m_coordinatesBottomFirst)
        return true;
    m_coordinatesBottomFirst = bottomFirst;
    QLXLogInArea(kLoggingCoordinates, kQLXLogFlagInfo, kQLXLogAsync, "Resizing UV coords for %@ from %@ -> %@",
                 description(), sampleItemSizeText(current), sampleItemSizeText(encoded));
    plat::ErrorPtr failure;
    if (!setUVCoordinates(encoded, &failure)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not set the UV coordinates %@ on %@. Error: %@",
               sampleItemSizeText(encoded), name(), failure ? failure->localizedDescription() : QString());
        return plat::fail(error, failure);
    }
    return true;
}

// --- Life cycle ------------------------------------------------------------------------

void OSGSampleBufferOSGItem::freeResourcesAfterItemRemovedFromOSGGraph()
{
    BaseOSGMediaItem::freeResourcesAfterItemRemovedFromOSGGraph();
    cleanUpOpenGLResources();
}

void OSGSampleBufferOSGItem::openGLContextMasterIsBeingReleased(OSGOpenGLContextMaster &master)
{
    cleanUpOpenGLResources();
    BaseOSGMediaItem::openGLContextMasterIsBeingReleased(master);
}

void OSGSampleBufferOSGItem::observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                                    const plat::KeyValueChange &change)
{
    // The base rewrites the geometry's coordinates for a new size; the pixel
    // coordinates go on top of that.
    BaseOSGMediaItem::observeValueForKeyPath(keyPath, object, change);
    if (keyPath != QLatin1String("size"))
        return;
    setTrackDimensions(segmentPixels(segment()));
    plat::ErrorPtr error;
    if (!setGeometrySizeFromSegment(&error) && error)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not update the size of the segment: %@",
               error->localizedDescription());
}
