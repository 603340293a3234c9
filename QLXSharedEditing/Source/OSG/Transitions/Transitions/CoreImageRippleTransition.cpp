#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageRippleTransition.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bundle/Bundle.h"

#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QVector4D>

TransitionPtr CoreImageRippleTransition::transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                                osg::Node *targetNode,
                                                                const std::shared_ptr<ZephroSize> &size,
                                                                plat::ErrorPtr *)
{
    return makeCoreImageTransition<CoreImageRippleTransition>(imageOne, imageTwo, colorspace, targetNode, size);
}

QString CoreImageRippleTransition::shadingImagePath()
{
    const QString path = plat::Bundle::main().pathForResource(QStringLiteral("Images/Ripple.png"));
    return QFileInfo::exists(path) ? path : QString();
}

bool CoreImageRippleTransition::createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error)
{
    if (!CoreImageFilterTransition::createResourcesDependentOnRenderPass(contextID, error))
        return false;
    if (!m_shadingImage) {
        const QImage picture(shadingImagePath());
        if (picture.isNull()) {
            QLXLogInArea(kLoggingTransitions, kQLXLogFlagWarning, kQLXLogAsync,
                         "The ripple's shading image is missing; the ring is lit flat");
            m_shadingImage = plat::FilterImage::imageWithColour(QColor::fromRgbF(0.5, 0.5, 0.5, 1))
                                 ->imageByCroppingToRect(QRectF(0, 0, 1, 1));
        } else {
            m_shadingImage = plat::FilterImage::imageWithPicture(picture);
        }
    }
    return true;
}

void CoreImageRippleTransition::updateCITransitionState(double time)
{
    const QSizeF pixels = textureSize();
    applyTransitionProperty(QStringLiteral("rippleCenter"), QStringLiteral("inputCenter"), QSizeF(0, 0));
    if (transition()) {
        transition()->setValue(QVector4D(0, 0, float(pixels.width()), float(pixels.height())),
                               QStringLiteral("inputExtent"));
        transition()->setImage(m_shadingImage, QStringLiteral("inputShadingImage"));
    }
    applyTransitionProperty(QStringLiteral("rippleWidth"), QStringLiteral("inputWidth"));
    applyTransitionProperty(QStringLiteral("rippleScale"), QStringLiteral("inputScale"));
    CoreImageFilterTransition::updateCITransitionState(isFromTransition() ? 1 - time : time);
}
