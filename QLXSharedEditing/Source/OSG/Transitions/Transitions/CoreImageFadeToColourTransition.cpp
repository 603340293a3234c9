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
    // The picture is always the dissolve's first image and the colour its
    // second, so one program serves every frame and each frame reads one
    // texture: mix(A, C, 2t), then mix(C, B, 2t - 1) as mix(B, C, 2 - 2t);
    // one side S: mix(C, S, t) as mix(S, C, 1 - t).
    const QString input = QStringLiteral("inputImage");
    const QString target = QStringLiteral("inputTargetImage");
    const QString inputTime = QStringLiteral("inputTime");
    dissolve->setImage(colourPlane, target);
    if (isFromToTransition()) {
        if (time < 0.5) {
            dissolve->setImage(fromImage(), input);
            dissolve->setValue(2 * time, inputTime);
        } else {
            dissolve->setImage(toImage(), input);
            dissolve->setValue(2 - 2 * time, inputTime);
        }
        return;
    }
    dissolve->setImage(isFromTransition() ? fromImage() : toImage(), input);
    dissolve->setValue(1 - time, inputTime);
}
