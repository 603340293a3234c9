#pragma once
// "flash": a flash of the colour from the position; from only: the images swapped once.
//
// Threads: as CoreImageFilterTransition.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFilterTransition.h"

class QLXSHAREDEDITING_EXPORT CoreImageFlashTransition : public CoreImageFilterTransition
{
public:
    static QString coreImageFilterName() { return QStringLiteral("CIFlashTransition"); }
    static TransitionPtr transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                plat::ErrorPtr *error = nullptr);
    using CoreImageFilterTransition::CoreImageFilterTransition;
    bool createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error = nullptr) override;
    void updateCITransitionState(double time) override;
};
