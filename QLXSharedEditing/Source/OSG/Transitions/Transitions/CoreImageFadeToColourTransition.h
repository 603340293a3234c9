#pragma once
// "fade_to_color" (and, through the two subclasses, "fade_to_black" and
// "fade_to_white"): from picture -> colour -> to picture, the colour whole
// at the middle of a two-sided transition; from picture -> colour over a
// from-only one; colour -> to picture over a to-only one.
//
// Threads: as CoreImageFilterTransition.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFilterTransition.h"

#include <QtGui/QColor>

class QLXSHAREDEDITING_EXPORT CoreImageFadeToColourTransition : public CoreImageFilterTransition
{
public:
    static TransitionPtr transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                plat::ErrorPtr *error = nullptr);
    using CoreImageFilterTransition::CoreImageFilterTransition;

    bool createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error = nullptr) override;
    void updateCITransitionState(double time) override;
    // The parameter "color"; invalid when there is none.
    virtual QColor targetTransitionColor() const;

    const plat::ImageFilterPtr &toColourFilter() const { return m_toColourFilter; }

private:
    plat::ImageFilterPtr m_toColourFilter;
};
