#include "QLXSharedEditing/Source/OSG/Transitions/Testbed/CITransition.h"

#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include <QtGui/QVector4D>

#include <osg/Texture>

CITransition::CITransition(osg::Texture *first, osg::Texture *second, QSizeF, unsigned contextID)
{
    m_leftImage = imageFromTexture(first, contextID);
    m_rightImage = imageFromTexture(second, contextID);
    m_transition = plat::ImageFilter::filterWithName(QStringLiteral("CISwipeTransition"));
    m_transition->setDefaults();
    m_transition->setImage(m_leftImage, QStringLiteral("inputImage"));
    m_transition->setImage(m_rightImage, QStringLiteral("inputTargetImage"));
}

plat::FilterImagePtr CITransition::imageFromTexture(osg::Texture *texture, unsigned contextID)
{
    return imageFromTexture(texture, QSizeF(), contextID);
}

plat::FilterImagePtr CITransition::imageFromTexture(osg::Texture *texture, QSizeF renderBounds, unsigned contextID)
{
    if (!texture)
        return nullptr;
    const QSizeF size = renderBounds.isEmpty() ? QSizeF(texture->getTextureWidth(), texture->getTextureHeight())
                                               : renderBounds;
    if (size.width() * size.height() > m_maxImageSize.width() * m_maxImageSize.height())
        m_maxImageSize = size;
    return plat::FilterImage::imageWithTexture(OSGUtils::getFirstTextureObjectTextureID(texture, contextID),
                                               texture->getTextureTarget(), size.toSize());
}

bool CITransition::renderTransition(double time, const QRectF &inRect, plat::ErrorPtr *error)
{
    if (!m_ciContext && !(m_ciContext = plat::ImageFilterContext::contextForCurrentGLContext(error)))
        return false;
    m_transition->setValue(time, QStringLiteral("inputTime"));
    // The swipe crosses the whole of the largest image.
    m_transition->setValue(QVector4D(0, 0, float(m_maxImageSize.width()), float(m_maxImageSize.height())),
                           QStringLiteral("inputExtent"));
    return m_ciContext->drawImage(m_transition->outputImage(), inRect, QRectF(QPointF(0, 0), m_maxImageSize), inRect,
                                  error);
}
