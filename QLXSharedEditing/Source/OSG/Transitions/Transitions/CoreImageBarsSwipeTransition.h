#pragma once
// "bars_swipe": bars of the width at the angle; to only: the images swapped once; one side: 1 - t.
//
// Threads: as CoreImageFilterTransition.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFilterTransition.h"

class QLXSHAREDEDITING_EXPORT CoreImageBarsSwipeTransition : public CoreImageFilterTransition
{
public:
    static QString coreImageFilterName() { return QStringLiteral("CIBarsSwipeTransition"); }
    static TransitionPtr transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                plat::ErrorPtr *error = nullptr);
    using CoreImageFilterTransition::CoreImageFilterTransition;
    bool createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error = nullptr) override;
    void updateCITransitionState(double time) override;
};
