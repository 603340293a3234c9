#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImagePageCurlTransition.h"

#include <QtGui/QVector4D>

TransitionPtr CoreImagePageCurlTransition::transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                                  const std::shared_ptr<const ColourSpace> &colorspace,
                                                                  osg::Node *targetNode,
                                                                  const std::shared_ptr<ZephroSize> &size,
                                                                  plat::ErrorPtr *)
{
    return makeCoreImageTransition<CoreImagePageCurlTransition>(imageOne, imageTwo, colorspace, targetNode, size);
}

bool CoreImagePageCurlTransition::createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error)
{
    if (!CoreImageFilterTransition::createResourcesDependentOnRenderPass(contextID, error))
        return false;
    if (isToTransition())
        swapFromAndToImages();
    return true;
}

void CoreImagePageCurlTransition::updateCITransitionState(double time)
{
    applyTransitionProperty(QStringLiteral("pageCurlRadius"), QStringLiteral("inputRadius"));
    applyTransitionProperty(QStringLiteral("pageCurlAngle"), QStringLiteral("inputAngle"));
    const QSizeF pixels = textureSize();
    if (transition())
        transition()->setValue(QVector4D(0, 0, float(pixels.width()), float(pixels.height())),
                               QStringLiteral("inputExtent"));
    CoreImageFilterTransition::updateCITransitionState(isFromTransition() || isToTransition() ? 1 - time : time);
}
