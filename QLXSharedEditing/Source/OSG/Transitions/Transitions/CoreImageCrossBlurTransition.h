#pragma once
// "crossfade_blur": a dissolve between the two pictures, each blurred by a
// box blur whose radius grows from 4 at the ends to 100 in the middle
// (x = t clamped to 0.02..0.98, radius 200 min(x, 1 - x)). The images are
// swapped once unless only the from side exists, and the dissolve always
// runs at 1 - x, so both one-sided forms run the right way. A box blur is
// linear, so the mix of the two blurred pictures is the blur of their mix:
// it is drawn that way, one blur instead of two.
//
// Threads: as CoreImageFilterTransition.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFilterTransition.h"

class QLXSHAREDEDITING_EXPORT CoreImageCrossBlurTransition : public CoreImageFilterTransition
{
public:
    static TransitionPtr transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                plat::ErrorPtr *error = nullptr);
    using CoreImageFilterTransition::CoreImageFilterTransition;

    bool createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error = nullptr) override;
    void updateCITransitionState(double time) override;

    // The blur radius at a renderer time.
    static double blurRadiusForTime(double time);

    // The blur of the dissolve's output.
    plat::FilterImagePtr outputImage() const override;
    const plat::ImageFilterPtr &blur() const { return m_blur; }

private:
    plat::ImageFilterPtr m_blur;
};
