#include "QLXSharedEditing/Source/OSG/Media Items/OSGImageMediaItem.h"

#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <osg/StateSet>

#include <cmath>

OSGImageMediaItem::OSGImageMediaItem(ConstructionKey key)
    : BaseOSGMediaItem(key)
{}

OSGImageMediaItem::~OSGImageMediaItem() = default;

void OSGImageMediaItem::initWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                        const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                        const std::shared_ptr<OSGBasicScene> &scene,
                                        const std::shared_ptr<OSGBasicScene> &undo)
{
    BaseOSGMediaItem::initWithSegment(segment, openGLMaster, scene, undo);
    m_osgImage = nullptr;
}

bool OSGImageMediaItem::initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                               plat::ErrorPtr *error)
{
    GraphGuard guard(*this);
    bool answer = BaseOSGMediaItem::initializeOSGNodeGraph(scene, targetDisplay, error);
    osg::ref_ptr<osg::Texture2D> texture = createOSGTexture();
    if (texture) {
        setTexture(texture.get());
        createImageAndSetTexture();
    } else {
        ErrorDomain::setError(error, "Unable to create a new OSG texture for %@", description());
        answer = false;
    }
    conformDraggerToObject();
    return answer;
}

osg::Texture2D *OSGImageMediaItem::createOSGTexture() const
{
    auto *texture = new osg::Texture2D;
    texture->setUseHardwareMipMapGeneration(true);
    texture->setResizeNonPowerOfTwoHint(false);
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    return texture;
}

void OSGImageMediaItem::setTexture(osg::Texture *texture)
{
    GraphGuard guard(*this);
    for (osg::Geode *geode : {m_visibleObject.get(), m_reflectionObject.get()}) {
        if (osg::StateSet *state = geode ? geode->getStateSet() : nullptr)
            state->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
    }
    updateShadow(true);
}

void OSGImageMediaItem::createImageAndSetTexture()
{
    releaseContexts();
    m_osgImage = _createNewOSGImage();
    setOSGImage(m_osgImage.get(), getTexture());
}

void OSGImageMediaItem::setOSGImage(osg::Image *image, osg::Texture *texture) { OSGUtils::setOSGImage(image, texture); }

osg::Image *OSGImageMediaItem::_createNewOSGImage() const
{
    const QSizeF size = visibleTextureSize();
    const int width = std::isfinite(size.width()) ? static_cast<int>(size.width()) : 0;
    const int height = std::isfinite(size.height()) ? static_cast<int>(size.height()) : 0;
    if (width <= 0 || height <= 0)
        return nullptr;
    auto *image = new osg::Image;
    image->allocateImage(width, height, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 1);
    image->setInternalTextureFormat(GL_RGBA);
    image->setDataVariance(osg::Object::DYNAMIC);
    return image;
}

int OSGImageMediaItem::imageWidth() const
{
    if (!m_osgImage)
        return 0;
    const int width = m_osgImage->s();
    if (width > 5000)
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Very large image being returned - performance will likely suck");
    return width;
}

int OSGImageMediaItem::imageHeight() const { return m_osgImage ? m_osgImage->t() : 0; }

void OSGImageMediaItem::invalidateImage()
{
    // A drawing context paints into the bitmap's memory: it goes first.
    releaseContexts();
    m_osgImage = nullptr;
    setRepaintRequired();
}

bool OSGImageMediaItem::_startDrawImage()
{
    const QSizeF wanted = visibleTextureSize();
    const bool fits = m_osgImage && std::abs(m_osgImage->s() - wanted.width()) <= 1.0
                      && std::abs(m_osgImage->t() - wanted.height()) <= 1.0;
    if (!fits) {
        releaseContexts();
        invalidateImage();
        createImageAndSetTexture();
        // A bitmap of another size needs a texture object of its size; one
        // of the same size is uploaded again into the texture it has.
        if (osg::Texture *texture = getTexture())
            texture->dirtyTextureObject();
        if (!m_osgImage) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync,
                   "No image on %@ - bad bad bad. Returning without painting so we don't crash.", description());
            return false;
        }
    }
    if (!drawingContextValid())
        createDrawingContext();
    return true;
}

void OSGImageMediaItem::_endDrawImage()
{
    if (m_osgImage)
        m_osgImage->dirty();
    pictureRepainted();
    setRequiresRepaint(false);
}

void OSGImageMediaItem::repaintOntoOpenGLTexture()
{
    GraphGuard guard(*this);
    if (!_startDrawImage())
        return;
    _drawImage();
    _endDrawImage();
}
