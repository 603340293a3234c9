#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageBarsSwipeTransition.h"

TransitionPtr CoreImageBarsSwipeTransition::transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                                   const std::shared_ptr<const ColourSpace> &colorspace,
                                                                   osg::Node *targetNode,
                                                                   const std::shared_ptr<ZephroSize> &size,
                                                                   plat::ErrorPtr *)
{
    return makeCoreImageTransition<CoreImageBarsSwipeTransition>(imageOne, imageTwo, colorspace, targetNode, size);
}

bool CoreImageBarsSwipeTransition::createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error)
{
    if (!CoreImageFilterTransition::createResourcesDependentOnRenderPass(contextID, error))
        return false;
    if (isToTransition())
        swapFromAndToImages();
    return true;
}

void CoreImageBarsSwipeTransition::updateCITransitionState(double time)
{
    applyTransitionProperty(QStringLiteral("barSwipeWidth"), QStringLiteral("inputWidth"));
    applyTransitionProperty(QStringLiteral("barSwipeAngle"), QStringLiteral("inputAngle"));
    CoreImageFilterTransition::updateCITransitionState(isFromTransition() || isToTransition() ? 1 - time : time);
}
