// The scene item's drop shadow: three render-to-texture passes in the item's
// own graph (silhouette, blur across, blur down and tint) and the quad that
// draws their result behind the item. The passes run in the frame after a
// change of size or colour, or a forced rebuild; radius, offset and opacity
// alone only set uniforms. The passes' texture is 400 points larger than the
// item each way; the quad covers only the part the silhouette and its blur
// reach (the rest is clear), with the texture placed as on the whole. Where
// the item's picture keeps its texels in memory, the silhouette is only the
// part of the item its painted (not fully transparent) texels cover: a short
// text in a wide box casts a shadow the size of its letters. A clear box
// inside the painted texels (an outline's inside), less the blur's reach,
// holds no shadow either: the quad is drawn around it.
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/TexelAlignedSampling.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"
#include "QLXSharedEditing/Source/OSG/Utils/RenderSingleFrame.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Layers/LayerFunctions.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <osg/Camera>
#include <osg/ComputeBoundsVisitor>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/Program>
#include <osg/StateSet>
#include <osg/Texture2D>
#include <osg/Uniform>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kShadowPassRotation = -1.5707963267948966;

QString shadowSizeText(const QSizeF &size) { return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height()); }

osg::Texture2D *shadowPassTexture(int width, int height, osg::Texture::WrapMode wrap)
{
    auto *texture = new osg::Texture2D;
    texture->setTextureSize(width, height);
    texture->setInternalFormat(GL_RGBA);
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    texture->setResizeNonPowerOfTwoHint(false);
    texture->setWrap(osg::Texture::WRAP_S, wrap);
    texture->setWrap(osg::Texture::WRAP_T, wrap);
    texture->setDataVariance(osg::Object::DYNAMIC);
    return texture;
}

osg::Camera *shadowPassCamera(int order, osg::Texture2D *target, int width, int height)
{
    auto *camera = new osg::Camera;
    camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera->setClearColor(osg::Vec4(0, 0, 0, 0));
    camera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
    camera->setRenderOrder(osg::Camera::PRE_RENDER, order);
    camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    camera->setViewMatrix(osg::Matrixd::identity());
    camera->setViewport(0, 0, width, height);
    camera->setAllowEventFocus(false);
    camera->attach(osg::Camera::COLOR_BUFFER, target, 0, 0, false, 0, 0);
    return camera;
}

// A geode with the unit quad the blur passes draw, blending off.
osg::Geode *shadowPassQuad(osg::ref_ptr<osg::StateSet> &state)
{
    auto *geode = new osg::Geode;
    osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(osg::Vec3(0, 0, 0), osg::Vec3(1, 0, 0),
                                                                       osg::Vec3(0, 1, 0), 0, 0, 1, 1);
    geode->addDrawable(quad.get());
    state = quad->getOrCreateStateSet();
    state->setMode(GL_BLEND, osg::StateAttribute::OFF);
    return geode;
}

// The text of a blur shader; a missing one ends the graph's construction.
QString shadowShaderText(const QString &file)
{
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    try {
        return OSGUtils::loadFileFromOurBundle(file.left(dot), file.mid(dot + 1));
    } catch (const plat::Exception &) {
        plat::Exception::raise(QStringLiteral("Cannot find %1 shader").arg(file), "");
    }
    return QString();
}

osg::Program *shadowBlurProgram(const std::string &name, const QString &fragmentFile)
{
    auto *program = new osg::Program;
    program->setName(name);
    program->addShader(
        new osg::Shader(osg::Shader::VERTEX, shadowShaderText(QStringLiteral("GaussConvolution.vert")).toStdString()));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, shadowShaderText(fragmentFile).toStdString()));
    return program;
}

float shadowSigma(float radius) { return std::isnan(radius) ? 0.333f : std::max(0.333f * radius, 0.333f); }

// A box of the picture's texels as texture coordinates (left, right,
// bottom, top).
osg::Vec4f shadowTexelArea(const osg::Image &image, const TexelAlignedSampling::TexelBox &box)
{
    const float width = static_cast<float>(image.s());
    const float height = static_cast<float>(image.t());
    return osg::Vec4f(box[0] / width, box[1] / width, box[2] / height, box[3] / height);
}

// The box (in the silhouette pass's projection units) that a part `area` of
// the item's picture (texture coordinates) covers: the item's quad maps
// texture coordinates onto its plane along its sides, and `faceOn` turns
// that plane to the pass. None where the quad does not tell.
std::optional<osg::BoundingBox> shadowPassBox(const osg::Vec4f &area, const osg::Node *faceOn,
                                              const osg::Geode *visible)
{
    const osg::Geometry *quad = visible && visible->getNumDrawables() == 1 ? visible->getDrawable(0)->asGeometry()
                                                                           : nullptr;
    const auto *vertices = quad ? dynamic_cast<const osg::Vec3Array *>(quad->getVertexArray()) : nullptr;
    const auto *corners = quad ? dynamic_cast<const osg::Vec2Array *>(quad->getTexCoordArray(0)) : nullptr;
    const auto *turn = dynamic_cast<const osg::MatrixTransform *>(faceOn);
    if (!vertices || !corners || vertices->size() != 4 || corners->size() != 4 || !turn)
        return std::nullopt;
    const osg::Vec3f &p0 = (*vertices)[0];
    const osg::Vec3f &p2 = (*vertices)[2];
    const osg::Vec2f &t0 = (*corners)[0];
    const osg::Vec2f &t2 = (*corners)[2];
    // A rectangle in the item's plane (x across, z up) whose texture
    // coordinates run along its sides.
    const bool alongSides = (*vertices)[1] == osg::Vec3f(p2.x(), p0.y(), p0.z())
                            && (*vertices)[3] == osg::Vec3f(p0.x(), p0.y(), p2.z()) && p2.y() == p0.y()
                            && (*corners)[1] == osg::Vec2f(t2.x(), t0.y())
                            && (*corners)[3] == osg::Vec2f(t0.x(), t2.y()) && t2.x() != t0.x() && t2.y() != t0.y();
    if (!alongSides)
        return std::nullopt;
    const auto across = [&](float s) { return p0.x() + (p2.x() - p0.x()) * (s - t0.x()) / (t2.x() - t0.x()); };
    const auto up = [&](float t) { return p0.z() + (p2.z() - p0.z()) * (t - t0.y()) / (t2.y() - t0.y()); };
    osg::BoundingBox covered;
    for (const float s : {area[0], area[1]})
        for (const float t : {area[2], area[3]})
            covered.expandBy(osg::Vec3f(across(s), p0.y(), up(t)) * turn->getMatrix());
    return covered;
}

} // namespace

void BaseOSGMediaItem::getShadowOrthographicSides(float *right, float *left, float *top, float *bottom) const
{
    if (!right || !left || !top || !bottom)
        return;
    const QSizeF geometry = shadowGeometrySize();
    *right = static_cast<float>(geometry.width() / 2);
    *left = -*right;
    *top = static_cast<float>(geometry.height() / 2);
    *bottom = -*top;
}

void BaseOSGMediaItem::setupShadownCreationSubgraph()
{
    GraphGuard guard(*this);
    m_shadowCreationSubgraph = new osg::Group;
    m_shadowCreationSubgraph->setCullCallback(new RenderSingleFrame);

    const QSizeF textureSize = shadowTextureSize();
    const int w = static_cast<int>(textureSize.width());
    const int h = static_cast<int>(textureSize.height());
    float right = 0, left = 0, top = 0, bottom = 0;
    getShadowOrthographicSides(&right, &left, &top, &bottom);

    // Pass 1: the picture, turned to lie face-on in the camera's plane.
    m_fboShadowTexture1 = shadowPassTexture(w, h, osg::Texture::CLAMP_TO_BORDER);
    m_shadowPass1Cam = shadowPassCamera(0, m_fboShadowTexture1.get(), w, h);
    m_shadowPass1Cam->setProjectionMatrixAsOrtho2D(left, right, bottom, top);
    m_shadowPass1StateSet = m_shadowPass1Cam->getOrCreateStateSet();
    OSGUtils::setFragmentShader(QStringLiteral("ShadowBase.frag"), m_shadowPass1Cam.get(),
                                osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    osg::ref_ptr<osg::MatrixTransform> faceOn = new osg::MatrixTransform;
    faceOn->setMatrix(osg::Matrixd::rotate(kShadowPassRotation, osg::Vec3d(1, 0, 0)));
    if (m_visibleObject)
        faceOn->addChild(m_visibleObject.get());
    m_shadowPass1Cam->addChild(faceOn.get());
    m_shadowPass1Cam->setName(getDerivedName("Shadow Camera Pass 1"));
    m_shadowCreationSubgraph->addChild(m_shadowPass1Cam.get());
    m_shadowCreationSubgraph->setName(getDerivedName("Shadow Creation Subgraph"));
    m_shadowPass1StateSet->addUniform(new osg::Uniform("inputTex", 0));

    const float factor = shadowTexReductionFactor();
    const float radius = 0.0f / factor;

    // Pass 2: the blur across.
    m_fboShadowTexture2 = shadowPassTexture(w, h, osg::Texture::CLAMP_TO_EDGE);
    m_shadowPass2Cam = shadowPassCamera(1, m_fboShadowTexture2.get(), w, h);
    m_shadowPass2Cam->setProjectionMatrixAsOrtho2D(0, 1, 0, 1);
    m_shadowPass2Cam->addChild(shadowPassQuad(m_shadowPass2StateSet));
    m_shadowPass2StateSet->addUniform(new osg::Uniform("texUnit0", 0));
    m_shadowPass2StateSet->addUniform(new osg::Uniform("radius", radius));
    m_shadowPass2StateSet->addUniform(new osg::Uniform("sigma", shadowSigma(radius)));
    m_shadowPass2StateSet->addUniform(new osg::Uniform("shadowTextureWidth", static_cast<float>(w)));
    m_shadowPass2StateSet->setAttributeAndModes(
        shadowBlurProgram(getDerivedName("Shadow Gauss X"), QStringLiteral("GaussConvolution_1Dx.frag")),
        osg::StateAttribute::ON);
    m_shadowPass2StateSet->setTextureAttributeAndModes(0, m_fboShadowTexture1.get(), osg::StateAttribute::ON);
    m_shadowPass2Cam->setName(getDerivedName("Shadow Camera Pass 2(X)"));
    m_shadowCreationSubgraph->addChild(m_shadowPass2Cam.get());

    // Pass 3: the blur down, tinted; its texture is what the quad draws.
    m_shadowFboTex = shadowPassTexture(w, h, osg::Texture::CLAMP_TO_EDGE);
    m_fboShadowCamera3 = shadowPassCamera(2, m_shadowFboTex.get(), w, h);
    m_fboShadowCamera3->setProjectionMatrixAsOrtho2D(0, 1, 0, 1);
    m_fboShadowCamera3->addChild(shadowPassQuad(m_shadowPass3StateSet));
    m_shadowPass3StateSet->addUniform(new osg::Uniform("texUnit0", 0));
    m_shadowPass3StateSet->addUniform(new osg::Uniform("radius", radius));
    m_shadowPass3StateSet->addUniform(new osg::Uniform("sigma", shadowSigma(radius)));
    m_shadowPass3StateSet->addUniform(new osg::Uniform("shadowTextureHeight", static_cast<float>(h)));
    m_shadowPass3StateSet->setAttributeAndModes(
        shadowBlurProgram(getDerivedName("Shadow Gauss Y"), QStringLiteral("GaussConvolution_1Dy.frag")),
        osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    m_shadowPass3StateSet->setTextureAttributeAndModes(0, m_fboShadowTexture2.get(), osg::StateAttribute::ON);
    m_fboShadowCamera3->setName(getDerivedName("Shadow Camera Pass 3(Y,Final)"));
    m_shadowCreationSubgraph->addChild(m_fboShadowCamera3.get());

    m_root->addChild(m_shadowCreationSubgraph.get());
    // Hidden, as the shadow's quad is, until the segment's radius shows it.
    m_shadowCreationSubgraph->setNodeMask(0u);
}

void BaseOSGMediaItem::setupShadowStateSet(osg::StateSet *stateSet)
{
    if (!stateSet)
        return;
    GraphGuard guard(*this);
    const std::shared_ptr<BasicSegment> owner = segment();
    try {
        osg::ref_ptr<osg::Program> program = OSGUtils::createShaderProgram(
            QStringLiteral("Main Shadow Shader"), QStringLiteral("Shadow.frag"), QStringLiteral("Shadow.vert"));
        stateSet->setAttributeAndModes(program.get(), osg::StateAttribute::ON);
    } catch (const plat::Exception &exception) {
        // The quad keeps the rest of its state; it draws nothing useful.
        QLXLogInArea(kLoggingShadow, kQLXLogFlagError, kQLXLogAsync, "No shadow program on %@: %@", description(),
                     exception.reason());
    }
    if (m_shadowFboTex)
        stateSet->setTextureAttributeAndModes(0, m_shadowFboTex.get(), osg::StateAttribute::ON);
    stateSet->addUniform(new osg::Uniform("shadowTex", 0));
    QSizeF offset = owner ? owner->shadowOffset() : QSizeF();
    if (owner && !owner->objectIsBeingCreated() && owner->uniformScale() != 0)
        offset /= owner->uniformScale();
    stateSet->addUniform(new osg::Uniform(
        "shadowOffset", osg::Vec2f(static_cast<float>(offset.width()), static_cast<float>(offset.height()))));
    const QColor colour = owner ? owner->shadowColour() : QColor(0, 0, 0, 0);
    stateSet->addUniform(new osg::Uniform("shadowAlpha", static_cast<float>(colour.alphaF())));
    if (m_shadowPass3StateSet)
        m_shadowPass3StateSet->addUniform(new osg::Uniform(
            "shadowColour", osg::Vec4f(static_cast<float>(colour.redF()), static_cast<float>(colour.greenF()),
                                       static_cast<float>(colour.blueF()), 1.0f)));
    for (osg::Camera *camera : {m_shadowPass1Cam.get(), m_shadowPass2Cam.get(), m_fboShadowCamera3.get()})
        if (camera)
            camera->setClearColor(osg::Vec4(0, 0, 0, 0));
}

void BaseOSGMediaItem::setupAdditionalStateAfterNodeGraphCreation()
{
    GraphGuard guard(*this);
    if (!m_visibleObject || !m_shadowPass1StateSet)
        return;
    m_shadowPass1StateSet->addUniform(new osg::Uniform("useSourceTex", useSourceTextureForShadow()));
    const osg::StateSet *visibleState = m_visibleObject->getStateSet();
    if (visibleState && visibleState->getUniform("texRect")) {
        prependToFragSource(QStringLiteral("#define USE_TEXTURE_RECT\n"), m_shadowPass1Cam.get());
        m_shadowPass1StateSet->addUniform(new osg::Uniform(osg::Uniform::SAMPLER_2D_RECT, "sourceTexRect"));
        m_shadowPass1StateSet->getUniform("sourceTexRect")->set(0);
    } else {
        m_shadowPass1StateSet->addUniform(new osg::Uniform("sourceTex", 0));
    }
}

void BaseOSGMediaItem::updateShadow(bool force)
{
    if (!hasShadow())
        return;
    GraphGuard guard(*this);
    if (!m_shadowObject) {
        QLXLogInArea(kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync, "IGNORED no shadowObject");
        return;
    }
    osg::StateSet *shadowState = m_shadowObject->getStateSet();
    if (!shadowState) {
        QLXLogInArea(kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync, "IGNORED no StateSet");
        return;
    }
    const std::shared_ptr<BasicSegment> owner = segment();
    if (!owner)
        return;

    const unsigned mask = owner->shadowRadius() > 0 ? kVisibleSubgraphMask : 0u;
    if (m_shadowObject->getNodeMask() != mask) {
        m_shadowObject->setNodeMask(mask);
        QLXLogInArea(kLoggingShadow, kQLXLogFlagVerbose, kQLXLogAsync, "Changing shadow nodemask to %d",
                     static_cast<int>(mask));
    }
    // The passes draw only while the shadow is shown (three passes over the
    // item and its blur's reach, wasted on a hidden shadow); a shadow shown
    // again is drawn anew in its next frame, whatever changed meanwhile.
    if (m_shadowCreationSubgraph && m_shadowCreationSubgraph->getNodeMask() != mask) {
        m_shadowCreationSubgraph->setNodeMask(mask);
        if (mask != 0)
            if (auto *once = dynamic_cast<RenderSingleFrame *>(m_shadowCreationSubgraph->getCullCallback()))
                once->setRenderNextFrame();
    }
    const std::shared_ptr<ZephroSize> segmentSize = owner->size();
    if (!segmentSize || segmentSize->isEmpty()) {
        QLXLogInArea(kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync, "IGNORED no size");
        return;
    }
    const QSizeF geometrySize = shadowGeometrySize();
    if (geometrySize.isEmpty()) {
        QLXLogInArea(kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync, "IGNORED no Geo Size");
        return;
    }

    const bool sizeChanged = m_lastShadowSize.isEmpty()
                             || std::abs(m_lastShadowSize.width() - geometrySize.width()) > 1.0
                             || std::abs(m_lastShadowSize.height() - geometrySize.height()) > 1.0;
    const QColor colour = owner->shadowColour();
    const bool colourUnchanged = m_lastShadowColour == colour;
    bool redraw = force;

    if (force || sizeChanged) {
        QLXLogInArea(kLoggingShadow, kQLXLogFlagVerbose, kQLXLogAsync, "Shadow size on %@ updated to %@", description(),
                     shadowSizeText(geometrySize));
        osg::Geometry *geometry = m_shadowObject->getNumDrawables() ? m_shadowObject->getDrawable(0)->asGeometry()
                                                                    : nullptr;
        if (geometry && m_shadowFboTex) {
            const QSizeF textureSize = shadowTextureSize();
            float right = 0, left = 0, top = 0, bottom = 0;
            getShadowOrthographicSides(&right, &left, &top, &bottom);
            QLXLogInArea(kLoggingDebug | kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync,
                         "Updating shadow because of size change (%@)", owner->description());
            QLXLogInArea(kLoggingDebug | kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync,
                         " -- %@: Size: %@, vis geo: %@, visible texture size: %@", owner->description(),
                         shadowSizeText(segmentSize->sizeInPoints()), shadowSizeText(visibleGeometrySize()),
                         shadowSizeText(visibleTextureSize()));
            QLXLogInArea(kLoggingDebug | kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync,
                         "  - Shadow has geometry: %@, texture size: %@, l: %f, r: %f, t: %f, b: %f",
                         shadowSizeText(geometrySize), shadowSizeText(textureSize), left, right, top, bottom);
            const int w = static_cast<int>(textureSize.width());
            const int h = static_cast<int>(textureSize.height());
            if (m_fboShadowTexture1)
                m_fboShadowTexture1->setTextureSize(w, h);
            if (m_shadowPass1Cam) {
                m_shadowPass1Cam->setViewport(0, 0, w, h);
                m_shadowPass1Cam->setProjectionMatrixAsOrtho2D(left, right, bottom, top);
            }
            if (m_fboShadowTexture2) {
                m_fboShadowTexture2->setTextureSize(w, h);
                if (m_shadowPass2Cam)
                    m_shadowPass2Cam->setViewport(0, 0, w, h);
                if (m_shadowPass2StateSet)
                    m_shadowPass2StateSet->getOrCreateUniform("shadowTextureWidth", osg::Uniform::FLOAT)
                        ->set(static_cast<float>(w));
                else
                    QLXLogInArea(kLoggingShadow, kQLXLogFlagWarning, kQLXLogAsync, "No shadow shadowPass2StateSet");
            }
            m_shadowFboTex->setTextureSize(w, h);
            if (m_fboShadowCamera3)
                m_fboShadowCamera3->setViewport(0, 0, w, h);
            else
                QLXLogInArea(kLoggingShadow, kQLXLogFlagWarning, kQLXLogAsync, "No shadow fboShadowCamera3 valid");
            if (m_shadowPass3StateSet)
                m_shadowPass3StateSet->getOrCreateUniform("shadowTextureHeight", osg::Uniform::FLOAT)
                    ->set(static_cast<float>(h));
            m_lastShadowSize = geometrySize;
            clearShadowRenderCaches();
            redraw = true;
        } else if (!m_shadowFboTex) {
            QLXLogInArea(kLoggingShadow, kQLXLogFlagWarning, kQLXLogAsync, "No shadow texture");
        } else {
            QLXLogInArea(kLoggingShadow, kQLXLogFlagWarning, kQLXLogAsync, "No shadow geometry");
        }
    }
    if (!colourUnchanged) {
        m_lastShadowColour = colour;
        redraw = true;
    }

    if (m_shadowPass1StateSet) {
        osg::Texture *picture = visibleObjectTexture();
        if (m_shadowPass1StateSet->getTextureAttribute(0, osg::StateAttribute::TEXTURE) != picture) {
            QLXLogInArea(kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync,
                         "Update shadow object on %@ to use current texture", owner->name());
            if (picture)
                m_shadowPass1StateSet->setTextureAttributeAndModes(0, picture, osg::StateAttribute::ON);
        }
    } else {
        QLXLogInArea(kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync, "No shadowPass1StateSet on %@", description());
    }

    if (m_shadowPass3StateSet)
        m_shadowPass3StateSet->getOrCreateUniform("shadowColour", osg::Uniform::FLOAT_VEC4)
            ->set(osg::Vec4f(static_cast<float>(colour.redF()), static_cast<float>(colour.greenF()),
                             static_cast<float>(colour.blueF()), 1.0f));
    else
        QLXLogInArea(kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync, "No shadowPass3StateSet on %@", description());

    const float radius = owner->shadowRadius() / shadowTexReductionFactor();
    const float sigma = shadowSigma(radius);
    if (m_shadowPass2StateSet) {
        m_shadowPass2StateSet->addUniform(new osg::Uniform("radius", radius));
        m_shadowPass2StateSet->addUniform(new osg::Uniform("sigma", sigma));
    } else {
        QLXLogInArea(kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync, "No shadowPass2StateSet on %@", description());
    }
    if (m_shadowPass3StateSet) {
        m_shadowPass3StateSet->addUniform(new osg::Uniform("radius", radius));
        m_shadowPass3StateSet->addUniform(new osg::Uniform("sigma", sigma));
    }

    // The offset stays put on screen while the item turns in its plane.
    QSizeF offset = owner->shadowOffset();
    if (!owner->objectIsBeingCreated() && owner->uniformScale() != 0)
        offset /= owner->uniformScale();
    const std::shared_ptr<QLXVector3> rotation = owner->draggerRotation();
    const double angle = radians_from_degrees(rotation ? rotation->y() : 0.0);
    const double ox = offset.width();
    const double oy = offset.height();
    shadowState->getOrCreateUniform("shadowOffset", osg::Uniform::FLOAT_VEC2)
        ->set(osg::Vec2f(static_cast<float>(ox * std::cos(angle) - oy * std::sin(angle)),
                         static_cast<float>(ox * std::sin(angle) + oy * std::cos(angle))));
    shadowState->getOrCreateUniform("shadowAlpha", osg::Uniform::FLOAT)
        ->set(static_cast<float>(colour.alphaF()) * finalObjectOpacity());

    // The quad follows what the passes draw next.
    if (redraw)
        setShadowTextureExtent(reachOfTheNextShadow());

    auto *once = m_shadowCreationSubgraph
                     ? dynamic_cast<RenderSingleFrame *>(m_shadowCreationSubgraph->getCullCallback())
                     : nullptr;
    if (!once) {
        QLXLogInArea(kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync, "No RenderSingleFrame on %@", description());
        return;
    }
    if (redraw) {
        once->setRenderNextFrame();
        QLXLogInArea(kLoggingShadow, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Redrawing shadow (color|size has changed) on %@", description());
    }
}

BaseOSGMediaItem::ShadowReach BaseOSGMediaItem::reachOfTheNextShadow() const
{
    const ShadowReach whole {osg::Vec4f(0.0f, 1.0f, 0.0f, 1.0f), std::nullopt};
    const std::shared_ptr<BasicSegment> owner = segment();
    if (!owner || !m_shadowPass1Cam || m_shadowPass1Cam->getNumChildren() == 0 || !m_fboShadowTexture1)
        return whole;
    double left = 0, right = 0, bottom = 0, top = 0, zNear = 0, zFar = 0;
    if (!m_shadowPass1Cam->getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar) || !(right > left)
        || !(top > bottom))
        return whole;
    // The silhouette: what the first pass draws, in its projection's units;
    // where the picture's painted texels can be told, only the part they
    // cover, less a clear box inside them.
    osg::ComputeBoundsVisitor bounds;
    const osg::Node *faceOn = m_shadowPass1Cam->getChild(0);
    m_shadowPass1Cam->getChild(0)->accept(bounds);
    osg::BoundingBox box = bounds.getBoundingBox();
    const osg::StateAttribute *attribute = m_shadowPass1StateSet ? m_shadowPass1StateSet->getTextureAttribute(
                                               0, osg::StateAttribute::TEXTURE)
                                                                 : nullptr;
    const auto *picture = box.valid() && useSourceTextureForShadow() && attribute
                              ? dynamic_cast<const osg::Texture2D *>(attribute->asTexture())
                              : nullptr;
    const std::optional<TexelAlignedSampling::TexelBox> painted = picture ? TexelAlignedSampling::paintedTexels(
                                                                      *picture, true)
                                                                          : std::nullopt;
    std::optional<osg::BoundingBox> clear;
    if (painted) {
        const osg::Image &image = *picture->getImage();
        const std::optional<osg::BoundingBox> covered = shadowPassBox(shadowTexelArea(image, *painted), faceOn,
                                                                      m_visibleObject.get());
        if (covered) {
            box = box.intersect(*covered);
            const std::optional<TexelAlignedSampling::TexelBox> inside = TexelAlignedSampling::clearTexelsWithin(
                image, *painted, true);
            if (inside)
                clear = shadowPassBox(shadowTexelArea(image, *inside), faceOn, m_visibleObject.get());
        }
    }
    const int width = m_fboShadowTexture1->getTextureWidth();
    const int height = m_fboShadowTexture1->getTextureHeight();
    const float radius = owner->shadowRadius() / shadowTexReductionFactor();
    if (!box.valid() || width <= 0 || height <= 0 || !std::isfinite(radius))
        return whole;
    // Each blur pass reaches as far as its shaders' loop (at most 64 texels);
    // four texels more cover the filtering of each pass and a silhouette
    // that grew by less than the size change that draws the passes again.
    // The clear box inside shrinks by that and two texels more: the
    // silhouette pass may sample a smaller level of a mipmapped picture,
    // whose texels reach further into the box.
    const double reach = std::clamp(std::ceil(static_cast<double>(radius)), 0.0, 64.0) + 4.0;
    const auto within = [](double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); };
    ShadowReach next;
    next.extent = osg::Vec4f(within((box.xMin() - left) / (right - left) - reach / width),
                             within((box.xMax() - left) / (right - left) + reach / width),
                             within((box.yMin() - bottom) / (top - bottom) - reach / height),
                             within((box.yMax() - bottom) / (top - bottom) + reach / height));
    if (clear && clear->valid()) {
        const double inwards = reach + 2.0;
        const osg::Vec4f inside(within((clear->xMin() - left) / (right - left) + inwards / width),
                                within((clear->xMax() - left) / (right - left) - inwards / width),
                                within((clear->yMin() - bottom) / (top - bottom) + inwards / height),
                                within((clear->yMax() - bottom) / (top - bottom) - inwards / height));
        if (inside[1] > inside[0] && inside[3] > inside[2])
            next.clearInside = inside;
    }
    return next;
}

void BaseOSGMediaItem::pictureRepainted()
{
    GraphGuard guard(*this);
    // Passes still to draw will draw the new picture: the quad follows it.
    // Passes already drawn keep the old silhouette, which the quad covers.
    const auto *once = m_shadowCreationSubgraph
                           ? dynamic_cast<const RenderSingleFrame *>(m_shadowCreationSubgraph->getCullCallback())
                           : nullptr;
    if (hasShadow() && once && once->rendersNextFrame())
        setShadowTextureExtent(reachOfTheNextShadow());
}

void BaseOSGMediaItem::setShadowTextureExtent(const ShadowReach &reach)
{
    if (reach.extent == m_shadowTextureExtent && reach.clearInside == m_shadowClearInside)
        return;
    m_shadowTextureExtent = reach.extent;
    m_shadowClearInside = reach.clearInside;
    if (m_shadowObject && m_shadowObject->getNumDrawables())
        setShadowSizeFromSegment(m_shadowObject->getDrawable(0)->asGeometry());
}

void BaseOSGMediaItem::resetShadow()
{
    GraphGuard guard(*this);
    QLXLogInArea(kLoggingShadow, kQLXLogFlagInfo, kQLXLogAsync, "Resetting shadow forcibly on %@", description());
    m_lastShadowSize = QSizeF(0, 0);
    setupAdditionalStateAfterNodeGraphCreation();
    updateShadow(true);
}

void BaseOSGMediaItem::clearShadowRenderCaches()
{
    GraphGuard guard(*this);
    for (osg::Texture2D *texture : {m_fboShadowTexture1.get(), m_fboShadowTexture2.get(), m_shadowFboTex.get()})
        if (texture)
            texture->dirtyTextureObject();
    for (osg::Camera *camera : {m_shadowPass1Cam.get(), m_shadowPass2Cam.get(), m_fboShadowCamera3.get()})
        if (camera)
            camera->setRenderingCache(nullptr);
}
