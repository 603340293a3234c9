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
    // The flash shows the from picture before the middle and the to picture
    // after it: given as both images, it is the only one read.
    if (transition()) {
        const plat::FilterImagePtr &shown = time < 0.5 ? fromImage() : toImage();
        transition()->setImage(shown, QStringLiteral("inputImage"));
        transition()->setImage(shown, QStringLiteral("inputTargetImage"));
    }
    CoreImageFilterTransition::updateCITransitionState(time);
}
