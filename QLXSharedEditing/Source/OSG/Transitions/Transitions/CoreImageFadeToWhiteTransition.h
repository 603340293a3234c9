#pragma once
// "fade_to_white": the fade through white (any "color" parameter is ignored).
//
// Threads: as CoreImageFilterTransition.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFadeToColourTransition.h"

class QLXSHAREDEDITING_EXPORT CoreImageFadeToWhiteTransition : public CoreImageFadeToColourTransition
{
public:
    static TransitionPtr transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                plat::ErrorPtr *error = nullptr);
    using CoreImageFadeToColourTransition::CoreImageFadeToColourTransition;
    QColor targetTransitionColor() const override { return QColor(Qt::white); }
};
