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
    auto blur = [](const plat::FilterImagePtr &original) {
        auto filter = plat::ImageFilter::filterWithName(QStringLiteral("CIBoxBlur"));
        filter->setImage(original, QStringLiteral("inputImage"));
        return filter;
    };
    m_fromOriginal = fromImage();
    m_fromBlur = blur(m_fromOriginal);
    setFromImage(m_fromBlur->outputImage());
    m_toOriginal = toImage();
    m_toBlur = blur(m_toOriginal);
    setToImage(m_toBlur->outputImage());
    return true;
}

void CoreImageCrossBlurTransition::updateCITransitionState(double time)
{
    const double x = crossBlurClampedTime(time);
    const double radius = blurRadiusForTime(time);
    if (m_fromBlur && m_toBlur) {
        m_fromBlur->setValue(radius, QStringLiteral("inputRadius"));
        m_toBlur->setValue(radius, QStringLiteral("inputRadius"));
        setFromImage(m_fromBlur->outputImage());
        setToImage(m_toBlur->outputImage());
    }
    if (transition()) {
        transition()->setImage(fromImage(), QStringLiteral("inputImage"));
        transition()->setImage(toImage(), QStringLiteral("inputTargetImage"));
    }
    CoreImageFilterTransition::updateCITransitionState(1 - x);
}
