#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFadeToWhiteTransition.h"

TransitionPtr CoreImageFadeToWhiteTransition::transitionWithImageOne(
    osg::Texture *imageOne, osg::Texture *imageTwo, const std::shared_ptr<const ColourSpace> &colorspace,
    osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size, plat::ErrorPtr *)
{
    return makeCoreImageTransition<CoreImageFadeToWhiteTransition>(imageOne, imageTwo, colorspace, targetNode, size);
}
