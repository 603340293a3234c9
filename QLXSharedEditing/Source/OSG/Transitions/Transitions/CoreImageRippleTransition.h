#pragma once
// "ripple": a ring spreading from the position, the to picture inside it;
// the ring is lit by the shading image (the library's "Images/Ripple.png",
// read once per renderer; flat grey when it is missing). From only: 1 - t.
//
// Threads: as CoreImageFilterTransition.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFilterTransition.h"

class QLXSHAREDEDITING_EXPORT CoreImageRippleTransition : public CoreImageFilterTransition
{
public:
    static QString coreImageFilterName() { return QStringLiteral("CIRippleTransition"); }
    static TransitionPtr transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                plat::ErrorPtr *error = nullptr);
    using CoreImageFilterTransition::CoreImageFilterTransition;

    bool createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error = nullptr) override;
    void updateCITransitionState(double time) override;

    // The shading image's file; empty when the resource is missing.
    static QString shadingImagePath();
    const plat::FilterImagePtr &shadingImage() const { return m_shadingImage; }

private:
    plat::FilterImagePtr m_shadingImage;
};
