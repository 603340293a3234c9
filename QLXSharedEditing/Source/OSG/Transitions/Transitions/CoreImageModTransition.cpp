#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageModTransition.h"

TransitionPtr CoreImageModTransition::transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                             const std::shared_ptr<const ColourSpace> &colorspace,
                                                             osg::Node *targetNode,
                                                             const std::shared_ptr<ZephroSize> &size, plat::ErrorPtr *)
{
    return makeCoreImageTransition<CoreImageModTransition>(imageOne, imageTwo, colorspace, targetNode, size);
}

void CoreImageModTransition::updateCITransitionState(double time)
{
    applyTransitionProperty(QStringLiteral("modRadius"), QStringLiteral("inputRadius"));
    applyTransitionProperty(QStringLiteral("modAngle"), QStringLiteral("inputAngle"));
    applyTransitionProperty(QStringLiteral("modCompression"), QStringLiteral("inputCompression"));
    applyTransitionProperty(QStringLiteral("modCenter"), QStringLiteral("inputCenter"), QSizeF(0, 0));
    CoreImageFilterTransition::updateCITransitionState(isFromTransition() ? 1 - time : time);
}
