#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageCrossBlurTransition.h"

#include <algorithm>
#include <cmath>

namespace {

double crossBlurClampedTime(double time) { return std::isnan(time) ? 0.02 : std::clamp(time, 0.02, 0.98); }

} // namespace

TransitionPtr CoreImageCrossBlurTransition::transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                                   const std::shared_ptr<const ColourSpace> &colorspace,
                                                                   osg::Node *targetNode,
                                                                   const std::shared_ptr<ZephroSize> &size,
                                                                   plat::ErrorPtr *)
{
    return makeCoreImageTransition<CoreImageCrossBlurTransition>(imageOne, imageTwo, colorspace, targetNode, size);
}

double CoreImageCrossBlurTransition::blurRadiusForTime(double time)
{
    const double x = crossBlurClampedTime(time);
    return x < 0.5 ? 200 * x : 200 * (1 - x);
}

bool CoreImageCrossBlurTransition::createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error)
{
    if (!CoreImageFilterTransition::createResourcesDependentOnRenderPass(contextID, error))
        return false;
    if (!isFromTransition())
        swapFromAndToImages();
    m_blur = plat::ImageFilter::filterWithName(QStringLiteral("CIBoxBlur"));
    return true;
}

void CoreImageCrossBlurTransition::updateCITransitionState(double time)
{
    const double x = crossBlurClampedTime(time);
    CoreImageFilterTransition::updateCITransitionState(1 - x);
    if (m_blur && transition()) {
        m_blur->setValue(blurRadiusForTime(time), QStringLiteral("inputRadius"));
        m_blur->setImage(transition()->outputImage(), QStringLiteral("inputImage"));
    }
}

plat::FilterImagePtr CoreImageCrossBlurTransition::outputImage() const
{
    return m_blur ? m_blur->outputImage() : CoreImageFilterTransition::outputImage();
}
