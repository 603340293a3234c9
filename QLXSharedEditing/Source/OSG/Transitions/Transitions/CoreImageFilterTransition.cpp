#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFilterTransition.h"

#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include <QtGui/QVector2D>

#include <osg/RenderInfo>
#include <osg/State>
#include <osg/Texture>

#include <algorithm>
#include <cmath>

TransitionPtr CoreImageFilterTransition::transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                                osg::Node *targetNode,
                                                                const std::shared_ptr<ZephroSize> &size,
                                                                plat::ErrorPtr *)
{
    return makeCoreImageTransition<CoreImageFilterTransition>(imageOne, imageTwo, colorspace, targetNode, size);
}

QRectF CoreImageFilterTransition::extent() const { return QRectF(QPointF(0, 0), textureSize()); }

plat::FilterImagePtr CoreImageFilterTransition::imageFromTexture(osg::Texture *texture, unsigned contextID,
                                                                 plat::ErrorPtr *error)
{
    const unsigned name = OSGUtils::getFirstTextureObjectTextureID(texture, contextID);
    if (!name) {
        ErrorDomain::setError(error, 0,
                              "Texture ID is zero (not found). Cannot create texture for transition, something bad "
                              "has happened to the scene graph");
        return nullptr;
    }
    return plat::FilterImage::imageWithTexture(name, texture->getTextureTarget(),
                                               QSize(texture->getTextureWidth(), texture->getTextureHeight()));
}

bool CoreImageFilterTransition::createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error)
{
    const auto clear = plat::FilterImage::imageWithColour(QColor(0, 0, 0, 0))->imageByCroppingToRect(extent());
    auto side = [&](osg::Texture *texture, plat::FilterImagePtr &image) {
        image = texture ? imageFromTexture(texture, contextID, error) : clear;
        return bool(image);
    };
    return side(textureOne(), m_fromImage) && side(textureTwo(), m_toImage);
}

void CoreImageFilterTransition::updateCITransitionState(double time)
{
    QLXLogInArea(kLoggingTransitions, kQLXLogFlagVerbose, kQLXLogAsync, "Time of transition %@ is %2.2lf",
                 description(), time);
    if (m_transition)
        m_transition->setValue(time, QStringLiteral("inputTime"));
}

void CoreImageFilterTransition::applyTransitionProperty(const QString &name, const QString &inputKey)
{
    const QVariant value = getTransitionPropertyWithName(name);
    if (!value.isValid()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "Cannot apply '%@' to the CoreImage transition %@.%@, no property to apply!", name, filterName(),
               inputKey);
        return;
    }
    if (m_transition)
        m_transition->setValue(value, inputKey);
}

void CoreImageFilterTransition::applyTransitionProperty(const QString &name, const QString &inputKey,
                                                        QSizeF defaultValue)
{
    QSizeF position = defaultValue;
    const QVariant value = transitionProperties().value(name);
    if (value.canConvert<QSizeF>() && value.metaType() == QMetaType::fromType<QSizeF>())
        position = value.toSizeF();
    else if (value.metaType() == QMetaType::fromType<QPointF>())
        position = QSizeF(value.toPointF().x(), value.toPointF().y());
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v + 0.5, 0.0, 1.0); };
    const QSizeF pixels = textureSize();
    if (m_transition)
        m_transition->setValue(
            QVector2D(float(unit(position.width()) * pixels.width()), float(unit(position.height()) * pixels.height())),
            inputKey);
}

bool CoreImageFilterTransition::renderForTime(double time, const QRectF &renderBounds, osg::RenderInfo *renderInfo,
                                              plat::ErrorPtr *error)
{
    const unsigned contextID = renderInfo && renderInfo->getState() ? renderInfo->getState()->getContextID() : 0;
    if (!m_ciContext) {
        if (!createResourcesDependentOnRenderPass(contextID, error))
            return false;
        m_transition = plat::ImageFilter::filterWithName(filterName());
        if (m_transition) {
            m_transition->setDefaults();
            m_transition->setImage(m_fromImage, QStringLiteral("inputImage"));
            m_transition->setImage(m_toImage, QStringLiteral("inputTargetImage"));
        }
        m_ciContext = std::make_shared<QLXCIContext>();
    }
    if (!m_ciContext->refreshCIContext(error))
        return false;
    if (!m_transition) {
        // A kind whose filter does not exist draws nothing: an error, not a
        // silent success.
        ErrorDomain::setError(error, 0, "There is no image filter named %@", filterName());
        return false;
    }
    updateCITransitionState(time);
    const QRectF from(QPointF(0, 0), textureSize());
    return m_ciContext->ciContext()->drawImage(outputImage(), renderBounds, from, renderBounds, error);
}

plat::FilterImagePtr CoreImageFilterTransition::outputImage() const
{
    return m_transition ? m_transition->outputImage() : nullptr;
}
