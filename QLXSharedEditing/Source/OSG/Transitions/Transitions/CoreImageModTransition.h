#pragma once
// "mod" (shaped holes): holes opening on a turned lattice; from only: 1 - t.
//
// Threads: as CoreImageFilterTransition.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFilterTransition.h"

class QLXSHAREDEDITING_EXPORT CoreImageModTransition : public CoreImageFilterTransition
{
public:
    static QString coreImageFilterName() { return QStringLiteral("CIModTransition"); }
    static TransitionPtr transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                plat::ErrorPtr *error = nullptr);
    using CoreImageFilterTransition::CoreImageFilterTransition;
    void updateCITransitionState(double time) override;
};
