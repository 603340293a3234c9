#include "QLXSharedEditing/Source/OSG/Draggers/OSGConfig.h"

#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "Platform/Bundle/Bundle.h"

#include <osg/BlendFunc>
#include <osg/ColorMask>
#include <osg/Stencil>
#include <osg/Texture2D>

#include <QtCore/QFileInfo>

#include <cmath>

namespace {

const osg::Vec4 kPickColor(1, 1, 1, 1);
const osg::Vec4 kDraggerColor(1, 1, 1, 1);

// Culls its drawable always: the pick disc is hit by intersections only.
class AlwaysCulled : public osg::Drawable::CullCallback
{
public:
    bool cull(osg::NodeVisitor *, osg::Drawable *, osg::RenderInfo *) const override { return true; }
};

osg::Geometry *discGeometry(float radiusScale, const char *name)
{
    auto *disc = new osg::Geometry;
    disc->setName(name);
    disc->setVertexArray(OSGConfig::createSelectionHandleVertices(radiusScale));
    disc->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::POLYGON, 0, 9));
    return disc;
}

} // namespace

const osg::Vec4 &getPickColor() { return kPickColor; }
const osg::Vec4 &getDraggerColor() { return kDraggerColor; }

QString OSGConfig::getHandleName(_handleType type, float s)
{
    QString name = type == kHandleTypeFlat ? QStringLiteral("handle_flat") : QStringLiteral("handle");
    if (s > 1.0f)
        name += QStringLiteral("@2x");
    return name;
}

osg::Geometry *OSGConfig::createSelectionHandleTexturedQuadGeometry(float s, _handleType type)
{
    osg::Geometry *quad = osg::createTexturedQuadGeometry(osg::Vec3(-8 * s, -8 * s, 0), osg::Vec3(16 * s, 0, 0),
                                                          osg::Vec3(0, 16 * s, 0), 0, 0, 1, 1);
    if (!quad)
        return nullptr;
    const QString path = plat::Bundle::main().pathForResource(
        QStringLiteral("Images/%1.png").arg(getHandleName(type, s)));
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        if (osg::Image *image = OSGUtils::imageWithFileAtPath(path)) {
            auto *texture = new osg::Texture2D(image);
            texture->setResizeNonPowerOfTwoHint(false);
            quad->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
        }
    }
    quad->setName("handleGeometry");
    return quad;
}

osg::Vec3Array *OSGConfig::createSelectionHandleVertices(float s)
{
    auto *vertices = new osg::Vec3Array;
    for (int k = 0; k < 9; ++k) {
        const double a = k * 2.0 * M_PI / 9.0;
        vertices->push_back(
            osg::Vec3(static_cast<float>(8 * s * std::cos(a)), static_cast<float>(8 * s * std::sin(a)), 0.0f));
    }
    return vertices;
}

osg::Geode *OSGConfig::createSelectionHandleGeode(float s, _handleType type)
{
    osg::ref_ptr<osg::Geometry> quad = createSelectionHandleTexturedQuadGeometry(s, type);
    if (!quad)
        return nullptr;
    auto *geode = new osg::Geode;
    geode->setName("handleGeode");
    geode->addDrawable(quad.get());
    osg::Geometry *invisible = discGeometry(s, "handleInvisible");
    invisible->setCullCallback(new AlwaysCulled);
    geode->addDrawable(invisible);
    osg::StateSet *state = geode->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    return geode;
}

osg::Geode *OSGConfig::createStencilBlob(float s)
{
    auto *geode = new osg::Geode;
    geode->setName("stencil");
    geode->addDrawable(discGeometry(s, "stencilBlob"));
    osg::StateSet *state = geode->getOrCreateStateSet();
    auto *stencil = new osg::Stencil;
    stencil->setFunction(osg::Stencil::ALWAYS, k_QLX_Stencil_2, k_QLX_Stencil_2);
    stencil->setOperation(osg::Stencil::ZERO, osg::Stencil::ZERO, osg::Stencil::REPLACE);
    stencil->setWriteMask(k_QLX_Stencil_2);
    state->setAttributeAndModes(stencil, osg::StateAttribute::ON);
    state->setAttribute(new osg::ColorMask(false, false, false, false));
    state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    return geode;
}

osg::Group *OSGConfig::createSelectionHandleGroup(float s, _handleType type)
{
    auto *group = new osg::Group;
    if (osg::Geode *geode = createSelectionHandleGeode(s, type)) {
        group->addChild(geode);
        group->addChild(createStencilBlob(1.2f * s));
    }
    return group;
}

osg::AutoTransform *OSGConfig::createScreenFacingScaledSelectionHandle(osg::Node *node)
{
    auto *transform = new osg::AutoTransform;
    transform->setAutoRotateMode(osg::AutoTransform::ROTATE_TO_SCREEN);
    transform->setAutoScaleToScreen(true);
    if (node)
        transform->addChild(node);
    return transform;
}

osg::Geode *OSGConfig::getHandleGeodeInGraph(osg::Node *node, const QString &name)
{
    if (!node)
        return nullptr;
    osg::Node *found = OSGUtils::findNodeWithNSName(name, node);
    return found ? found->asGeode() : nullptr;
}

osg::Geometry *OSGConfig::getGeometryFromNamedNode(osg::Node *node, const QString &geodeName,
                                                   const QString &geometryName)
{
    osg::Geode *geode = getHandleGeodeInGraph(node, geodeName);
    if (!geode)
        return nullptr;
    const std::string wanted = geometryName.toStdString();
    for (unsigned i = 0; i < geode->getNumDrawables(); ++i) {
        osg::Drawable *drawable = geode->getDrawable(i);
        if (drawable && drawable->getName() == wanted) {
            geode->dirtyBound();
            return drawable->asGeometry();
        }
    }
    return nullptr;
}

void OSGConfig::setColourOfSelectionHandleGeode(osg::Group *group, const osg::Vec4 &colour)
{
    osg::Geode *geode = getHandleGeodeInGraph(group, QStringLiteral("handleGeode"));
    if (!geode)
        return;
    for (unsigned i = 0; i < geode->getNumDrawables(); ++i) {
        if (osg::Geometry *geometry = geode->getDrawable(i)->asGeometry()) {
            auto *colours = new osg::Vec4Array;
            colours->push_back(colour);
            geometry->setColorArray(colours, osg::Array::BIND_OVERALL);
        }
    }
}

void OSGConfig::copyGeometryArraysFrom(osg::Geometry *source, osg::Geometry *target)
{
    if (!source || !target)
        return;
    target->setVertexArray(source->getVertexArray());
    target->setTexCoordArray(0, source->getTexCoordArray(0), osg::Array::BIND_UNDEFINED);
    target->setNormalArray(source->getNormalArray(), osg::Array::BIND_OVERALL);
    osg::StateSet *sourceState = source->getStateSet();
    osg::StateAttribute *texture = sourceState ? sourceState->getTextureAttribute(0, osg::StateAttribute::TEXTURE)
                                               : nullptr;
    if (texture)
        target->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
    target->dirtyBound();
    target->dirtyGLObjects();
}

bool OSGConfig::updateGeometryOfHandleNode(osg::Node *node, float s, _handleType type)
{
    if (!node)
        return false;
    osg::Geode *geode = getHandleGeodeInGraph(node, QStringLiteral("handleGeode"));
    if (!geode)
        return true;
    if (osg::Geometry *picture = getGeometryFromNamedNode(node, QStringLiteral("handleGeode"),
                                                          QStringLiteral("handleGeometry"))) {
        osg::ref_ptr<osg::Geometry> fresh = createSelectionHandleTexturedQuadGeometry(s, type);
        copyGeometryArraysFrom(fresh.get(), picture);
    }
    if (osg::Geometry *disc = getGeometryFromNamedNode(node, QStringLiteral("handleGeode"),
                                                       QStringLiteral("handleInvisible"))) {
        disc->setVertexArray(createSelectionHandleVertices(s));
        disc->dirtyBound();
    }
    if (osg::Geometry *blob = getGeometryFromNamedNode(node, QStringLiteral("stencil"),
                                                       QStringLiteral("stencilBlob"))) {
        blob->setVertexArray(createSelectionHandleVertices(1.2f * s));
        blob->dirtyBound();
    }
    return true;
}
