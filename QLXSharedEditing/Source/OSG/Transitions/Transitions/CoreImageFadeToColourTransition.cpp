#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFadeToColourTransition.h"

TransitionPtr CoreImageFadeToColourTransition::transitionWithImageOne(
    osg::Texture *imageOne, osg::Texture *imageTwo, const std::shared_ptr<const ColourSpace> &colorspace,
    osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size, plat::ErrorPtr *)
{
    return makeCoreImageTransition<CoreImageFadeToColourTransition>(imageOne, imageTwo, colorspace, targetNode, size);
}

QColor CoreImageFadeToColourTransition::targetTransitionColor() const
{
    return getTransitionPropertyWithName(QStringLiteral("color")).value<QColor>();
}

bool CoreImageFadeToColourTransition::createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error)
{
    if (!CoreImageFilterTransition::createResourcesDependentOnRenderPass(contextID, error))
        return false;
    if (toImage()) {
        m_toColourFilter = plat::ImageFilter::filterWithName(QStringLiteral("CIConstantColorGenerator"));
        m_toColourFilter->setValue(QColor(0, 0, 0), QStringLiteral("inputColor"));
    }
    return true;
}

void CoreImageFadeToColourTransition::updateCITransitionState(double time)
{
    const plat::ImageFilterPtr &dissolve = transition();
    if (!dissolve || !m_toColourFilter)
        return CoreImageFilterTransition::updateCITransitionState(time);
    if (const QColor colour = targetTransitionColor(); colour.isValid())
        m_toColourFilter->setValue(colour, QStringLiteral("inputColor"));
    const plat::FilterImagePtr colourPlane = m_toColourFilter->outputImage();
    const QString input = QStringLiteral("inputImage");
    const QString target = QStringLiteral("inputTargetImage");
    if (isFromToTransition()) {
        if (time < 0.5) {
            dissolve->setImage(fromImage(), input);
            dissolve->setImage(colourPlane, target);
            dissolve->setValue(2 * time, QStringLiteral("inputTime"));
        } else {
            dissolve->setImage(colourPlane, input);
            dissolve->setImage(toImage(), target);
            dissolve->setValue(2 * (time - 0.5), QStringLiteral("inputTime"));
        }
        return;
    }
    dissolve->setImage(colourPlane, input);
    dissolve->setImage(isFromTransition() ? fromImage() : toImage(), target);
    CoreImageFilterTransition::updateCITransitionState(time);
}
