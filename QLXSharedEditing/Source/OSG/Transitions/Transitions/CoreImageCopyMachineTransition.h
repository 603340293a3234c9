#pragma once
// "copy_machine": a band of the colour sweeping across; from only: 1 - t.
//
// Threads: as CoreImageFilterTransition.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFilterTransition.h"

class QLXSHAREDEDITING_EXPORT CoreImageCopyMachineTransition : public CoreImageFilterTransition
{
public:
    static QString coreImageFilterName() { return QStringLiteral("CICopyMachineTransition"); }
    static TransitionPtr transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                plat::ErrorPtr *error = nullptr);
    using CoreImageFilterTransition::CoreImageFilterTransition;
    void updateCITransitionState(double time) override;
};
