#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageCopyMachineTransition.h"

#include <QtGui/QVector4D>

TransitionPtr CoreImageCopyMachineTransition::transitionWithImageOne(
    osg::Texture *imageOne, osg::Texture *imageTwo, const std::shared_ptr<const ColourSpace> &colorspace,
    osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size, plat::ErrorPtr *)
{
    return makeCoreImageTransition<CoreImageCopyMachineTransition>(imageOne, imageTwo, colorspace, targetNode, size);
}

void CoreImageCopyMachineTransition::updateCITransitionState(double time)
{
    const QSizeF pixels = textureSize();
    if (transition())
        transition()->setValue(QVector4D(0, 0, float(pixels.width()), float(pixels.height())),
                               QStringLiteral("inputExtent"));
    applyTransitionProperty(QStringLiteral("color"), QStringLiteral("inputColor"));
    CoreImageFilterTransition::updateCITransitionState(isFromTransition() ? 1 - time : time);
}
