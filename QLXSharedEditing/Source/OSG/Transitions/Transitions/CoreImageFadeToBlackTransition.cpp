#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFadeToBlackTransition.h"

TransitionPtr CoreImageFadeToBlackTransition::transitionWithImageOne(
    osg::Texture *imageOne, osg::Texture *imageTwo, const std::shared_ptr<const ColourSpace> &colorspace,
    osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size, plat::ErrorPtr *)
{
    return makeCoreImageTransition<CoreImageFadeToBlackTransition>(imageOne, imageTwo, colorspace, targetNode, size);
}
