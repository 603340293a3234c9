#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/OSGPushTransition.h"

#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Uniform>

namespace {

osg::Node *pushChildNamed(osg::Group *group, const std::string &name)
{
    for (unsigned i = 0; i < group->getNumChildren(); ++i)
        if (group->getChild(i)->getName() == name)
            return group->getChild(i);
    return nullptr;
}

} // namespace

TransitionPtr OSGPushTransition::transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                        const std::shared_ptr<const ColourSpace> &colorspace,
                                                        osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                        plat::ErrorPtr *)
{
    return std::make_shared<OSGPushTransition>(shaderBaseName(), imageOne, imageTwo, colorspace, targetNode, size);
}

void OSGPushTransition::removeFromGraph()
{
    if (m_drawGroup)
        OSGUtils::removeNodeFromAllParents(m_drawGroup.get());
    OSGTransition::removeFromGraph();
}

osg::Geode *OSGPushTransition::createGeodeWithName(const char *name, osg::Texture *texture) const
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName(name);
    geode->addDrawable(createStandardGeometryWith2ndTextureCoords(false));
    geode->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
    return geode.release();
}

void OSGPushTransition::updateTransitionOSGNodes(osg::Geode *geode)
{
    if (geode->getNumParents() == 0)
        return;
    osg::Group *parent = geode->getParent(0);
    if (pushChildNamed(parent, "Push/Pull Bits"))
        return;
    if (m_drawGroup)
        OSGUtils::removeNodeFromAllParents(m_drawGroup.get());
    m_drawGroup = new osg::PositionAttitudeTransform;
    m_drawGroup->setName("Push/Pull Bits");
    osg::Texture *one = textureOne();
    osg::Texture *two = textureTwo();
    if (one && two) {
        m_drawGroup->addChild(createGeodeWithName("pushIn", one));
        m_drawGroup->addChild(createGeodeWithName("pushOut", two));
    } else if (one || two) {
        m_drawGroup->addChild(createGeodeWithName("push", two ? two : one));
    }
    parent->addChild(m_drawGroup.get());
    setupTransitionShader(m_drawGroup.get(), true, true);
}

void OSGPushTransition::updateTransitionUniforms(double time, osg::StateSet *targetNodeStateSet,
                                                 const QVariantMap &properties)
{
    if (m_drawGroup) {
        osg::StateSet *group = m_drawGroup->getOrCreateStateSet();
        group->getOrCreateUniform("time", osg::Uniform::FLOAT)->set(float(time));
        if (properties.contains(QStringLiteral("direction"))) {
            const QSizeF size = geometrySize();
            const float w = float(size.width());
            const float h = float(size.height());
            switch (properties.value(QStringLiteral("direction")).toInt()) {
            case 1: m_pushDistance.set(-w, 0, 0); break;
            case 2: m_pushDistance.set(0, h, 0); break;
            case 3: m_pushDistance.set(0, -h, 0); break;
            default: m_pushDistance.set(w, 0, 0); break;
            }
            if (isFromToTransition()) {
                group->getOrCreateUniform("pushDistance", osg::Uniform::FLOAT_VEC3)->set(m_pushDistance);
                if (osg::Node *out = pushChildNamed(m_drawGroup.get(), "pushOut")) {
                    osg::StateSet *state = out->getOrCreateStateSet();
                    state->getOrCreateUniform("time", osg::Uniform::FLOAT)->set(float(1 - time));
                    state->getOrCreateUniform("pushDistance", osg::Uniform::FLOAT_VEC3)->set(-m_pushDistance);
                }
            } else {
                group->getOrCreateUniform("time", osg::Uniform::FLOAT)->set(float(1 - time));
                if (isToTransition())
                    m_pushDistance = -m_pushDistance;
                group->getOrCreateUniform("pushDistance", osg::Uniform::FLOAT_VEC3)->set(m_pushDistance);
            }
        }
    }
    OSGTransition::updateTransitionUniforms(time, targetNodeStateSet, properties);
}
