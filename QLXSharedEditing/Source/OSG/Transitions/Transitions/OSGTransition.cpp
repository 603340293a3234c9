#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/OSGTransition.h"

#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/Exception.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Texture>
#include <osg/Uniform>

TransitionPtr OSGTransition::transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                    const std::shared_ptr<const ColourSpace> &colorspace,
                                                    osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                    plat::ErrorPtr *)
{
    return std::make_shared<OSGTransition>(shaderBaseName(), imageOne, imageTwo, colorspace, targetNode, size);
}

void OSGTransition::updateTraversalWithTime(double time, const QVariantMap &properties)
{
    osg::Node *target = targetNode();
    if (!target)
        return;
    if (osg::Geode *geode = target->asGeode())
        updateTransitionOSGNodes(geode);
    updateTransitionUniforms(time, target->getOrCreateStateSet(), properties);
    Transition::updateTraversalWithTime(time, properties);
}

bool OSGTransition::renderForTime(double, const QRectF &, osg::RenderInfo *, plat::ErrorPtr *error)
{
    if (!m_setupError)
        return true;
    if (error)
        *error = m_setupError;
    return false;
}

void OSGTransition::updateTransitionUniforms(double time, osg::StateSet *targetNodeStateSet, const QVariantMap &)
{
    if (targetNodeStateSet)
        targetNodeStateSet->getOrCreateUniform("time", osg::Uniform::FLOAT)->set(float(time));
}

osg::Geometry *OSGTransition::createStandardGeometryWith2ndTextureCoords(bool secondCoordinates) const
{
    const QSizeF points = geometrySize();
    const QSizeF pixels = textureSize();
    osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(
        osg::Vec3(0, 0, 0), osg::Vec3(float(points.width()), 0, 0), osg::Vec3(0, float(points.height()), 0), 0, 0,
        float(pixels.width()), float(pixels.height()));
    quad->setUseDisplayList(false);
    quad->setUseVertexBufferObjects(true);
    if (secondCoordinates)
        quad->setTexCoordArray(1, quad->getTexCoordArray(0));
    return quad.release();
}

void OSGTransition::updateTransitionOSGNodes(osg::Geode *geode)
{
    for (unsigned i = 0; i < geode->getNumDrawables(); ++i)
        if (geode->getDrawable(i)->getName() == "transitionGeometry")
            return;
    const int sides = numberOfValidTextures();
    if (sides == 0) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Cannot setup transition %@, it requires at least one texture set to work.", shaderBaseName());
        return;
    }
    if (sides == 1)
        setFilterName(QStringLiteral("%1_Single").arg(shaderBaseName()));
    osg::ref_ptr<osg::Geometry> quad = createStandardGeometryWith2ndTextureCoords(sides == 2);
    quad->setName("transitionGeometry");
    geode->addDrawable(quad.get());
    setupTransitionShader(geode, false, true);
}

void OSGTransition::setupTransitionShader(osg::Node *node, bool loadVertex, bool loadFragment)
{
    const QString name = filterName();
    try {
        OSGUtils::setFragmentShader(name, loadFragment ? name + QStringLiteral(".frag") : QString(),
                                    loadVertex ? name + QStringLiteral(".vert") : QString(), node,
                                    osg::StateAttribute::ON);
        m_setupError.reset();
    } catch (const plat::Exception &exception) {
        ErrorDomain::setError(&m_setupError, 0, "Cannot set up the transition program %@: %@", name,
                              exception.reason());
        QLXLogInArea(kLoggingTransitions, kQLXLogFlagError, kQLXLogAsync, "%@", m_setupError->description());
        return;
    }
    if (!loadFragment)
        return;
    osg::StateSet *state = node->getOrCreateStateSet();
    osg::Texture *one = textureOne();
    osg::Texture *two = textureTwo();
    if (one && two) {
        state->setTextureAttributeAndModes(0, one, osg::StateAttribute::ON);
        state->setTextureAttributeAndModes(1, two, osg::StateAttribute::ON);
        state->getOrCreateUniform("fromTex", osg::Uniform::SAMPLER_2D_RECT)->set(0);
        state->getOrCreateUniform("toTex", osg::Uniform::SAMPLER_2D_RECT)->set(1);
    } else if (one || two) {
        state->setTextureAttributeAndModes(0, one ? one : two, osg::StateAttribute::ON);
        state->getOrCreateUniform("tex", osg::Uniform::SAMPLER_2D_RECT)->set(0);
        state->getOrCreateUniform("atStartOfSegment", osg::Uniform::BOOL)->set(two != nullptr);
    }
}
