#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFlashTransition.h"

TransitionPtr CoreImageFlashTransition::transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                               const std::shared_ptr<const ColourSpace> &colorspace,
                                                               osg::Node *targetNode,
                                                               const std::shared_ptr<ZephroSize> &size,
                                                               plat::ErrorPtr *)
{
    return makeCoreImageTransition<CoreImageFlashTransition>(imageOne, imageTwo, colorspace, targetNode, size);
}

bool CoreImageFlashTransition::createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error)
{
    if (!CoreImageFilterTransition::createResourcesDependentOnRenderPass(contextID, error))
        return false;
    if (isFromTransition())
        swapFromAndToImages();
    return true;
}

void CoreImageFlashTransition::updateCITransitionState(double time)
{
    applyTransitionProperty(QStringLiteral("center"), QStringLiteral("inputCenter"), QSizeF(0, 0));
    applyTransitionProperty(QStringLiteral("color"), QStringLiteral("inputColor"));
    CoreImageFilterTransition::updateCITransitionState(time);
}
