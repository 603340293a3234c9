#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/Transition.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/Exception.h"

#include <osg/Node>
#include <osg/Texture>

const QString Transition::kImplementMeException = QStringLiteral("ImplementMe");

Transition::Transition(const QString &name, osg::Texture *imageOne, osg::Texture *imageTwo,
                       std::shared_ptr<const ColourSpace> colorspace, osg::Node *targetNode,
                       std::shared_ptr<ZephroSize> size)
    : m_textureOne(imageOne)
    , m_textureTwo(imageTwo)
    , m_targetNode(targetNode)
    , m_colorspace(std::move(colorspace))
    , m_filterName(name)
    , m_size(std::move(size))
{}

Transition::~Transition() = default;

TransitionPtr Transition::transitionWithImageOne(osg::Texture *, osg::Texture *,
                                                 const std::shared_ptr<const ColourSpace> &, osg::Node *,
                                                 const std::shared_ptr<ZephroSize> &, plat::ErrorPtr *)
{
    plat::Exception::raise(kImplementMeException, "Not implemented - implement on a subclass");
}

int Transition::numberOfValidTextures() const { return (m_textureOne ? 1 : 0) + (m_textureTwo ? 1 : 0); }

bool Transition::isFromTransition() const { return numberOfValidTextures() == 1 && m_textureOne; }

bool Transition::isToTransition() const { return numberOfValidTextures() == 1 && m_textureTwo; }

bool Transition::isFromToTransition() const { return numberOfValidTextures() == 2; }

QSizeF Transition::geometrySize() const { return m_size ? m_size->sizeForGeometryUse() : QSizeF(); }

QSizeF Transition::textureSize() const { return m_size ? m_size->sizeForTextureUse() : QSizeF(); }

osg::Texture *Transition::textureOne() const { return m_textureOne.get(); }

osg::Texture *Transition::textureTwo() const { return m_textureTwo.get(); }

osg::Node *Transition::targetNode() const { return m_targetNode.get(); }

void Transition::updateTraversalWithTime(double, const QVariantMap &properties)
{
    // Shared maps compare cheaply when they are the same data.
    if (!m_transitionProperties.isSharedWith(properties))
        m_transitionProperties = properties;
}

bool Transition::renderForTime(double, const QRectF &, osg::RenderInfo *, plat::ErrorPtr *) { return true; }

void Transition::removeFromGraph() {}

QVariant Transition::getTransitionPropertyWithName(const QString &name) const
{
    const auto it = m_transitionProperties.constFind(name);
    if (it == m_transitionProperties.cend()) {
        QLXLogInArea(kLoggingTransitions, kQLXLogFlagInfo, kQLXLogAsync,
                     "Didn't apply '%@', because there was no property in transitionProperties", name);
        return {};
    }
    return it.value();
}

QString Transition::description() const { return QStringLiteral("<Transition %1>").arg(m_filterName); }
