// The item shader: its program and uniforms, the defines put in front of its
// text, the reflection's state, borders and corners, and the colour-correction
// table.
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXSharedModern/Colour Correction/ColourCorrection.h"
#include "QLXSharedModern/Colour Correction/ColourProfile.h"
#include "QLXSharedModern/Colour Correction/ColourSpace.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <osg/Geometry>
#include <osg/Image>
#include <osg/Program>
#include <osg/Shader>
#include <osg/StateSet>
#include <osg/Texture3D>
#include <osg/TextureRectangle>
#include <osg/Uniform>

#include <cstring>

const char *const BaseOSGMediaItem::kFragmentShaderResourceName = "GammaCorrector";
const char *const BaseOSGMediaItem::kFragmentShaderResourceType = "fs";
const char *const BaseOSGMediaItem::kFragmentShaderName = "GammaCorrector.fs";
const char *const BaseOSGMediaItem::kWithoutReflectionDefine = "WITHOUT_REFLECTION";
const char *const BaseOSGMediaItem::kWithoutColourTableDefine = "WITHOUT_COLOUR_TABLE";
const char *const BaseOSGMediaItem::kStraightSourceDefine = "STRAIGHT_SOURCE";
const char *const BaseOSGMediaItem::kWithoutBorderDefine = "WITHOUT_BORDER";

namespace {

constexpr const char *kBaseItemEmptyLUTName = "no colour correction";

osg::Uniform *baseItemUniform(osg::StateSet &state, const char *name, osg::Uniform::Type type)
{
    return state.getOrCreateUniform(name, type);
}

void baseItemSetIfPresent(osg::StateSet *state, const char *name, const osg::Vec4f &value)
{
    if (osg::Uniform *uniform = state ? state->getUniform(name) : nullptr)
        uniform->set(value);
}

void baseItemSetIfPresent(osg::StateSet *state, const char *name, float value)
{
    if (osg::Uniform *uniform = state ? state->getUniform(name) : nullptr)
        uniform->set(value);
}

// Each define leaves out code whose uniforms make it do nothing: a program
// variant per set of defines instead of a branch the software renderer
// runs anyway.
void baseItemSetDefine(osg::StateSet *state, const char *name, bool on)
{
    if (!state)
        return;
    if (on)
        state->setDefine(name);
    else
        state->removeDefine(name);
}

osg::Vec4f baseItemColour(const QColor &colour)
{
    const QColor rgb = colour.isValid() ? colour.toRgb() : QColor(0, 0, 0, 0);
    return osg::Vec4f(static_cast<float>(rgb.redF()), static_cast<float>(rgb.greenF()), static_cast<float>(rgb.blueF()),
                      static_cast<float>(rgb.alphaF()));
}

osg::Texture3D *baseItemLUTTexture()
{
    auto *texture = new osg::Texture3D;
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_R, osg::Texture::CLAMP_TO_EDGE);
    texture->setUseHardwareMipMapGeneration(false);
    return texture;
}

} // namespace

void BaseOSGMediaItem::setupGLSLshader(osg::StateSet *stateSet)
{
    if (!stateSet)
        return;
    QString text;
    try {
        text = OSGUtils::loadFileFromOurBundle(QString::fromLatin1(kFragmentShaderResourceName),
                                               QString::fromLatin1(kFragmentShaderResourceType));
    } catch (const plat::Exception &) {
        throw plat::Exception(QStringLiteral("Cannot find GammaCorrector shader"), QString());
    }
    osg::ref_ptr<osg::Shader> shader = new osg::Shader(osg::Shader::FRAGMENT, text.toStdString());
    shader->setName(kFragmentShaderName);
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->setName(getDerivedName("Standard Shader"));
    program->addShader(shader.get());
    stateSet->setAttributeAndModes(program.get(), osg::StateAttribute::ON);

    const std::shared_ptr<BasicSegment> owner = segment();
    const QSizeF scaled = scaledVisibleGeometrySize();
    osg::ref_ptr<osg::Uniform> mediaTex = new osg::Uniform(osg::Uniform::SAMPLER_2D, "mediaTex");
    mediaTex->set(0);
    stateSet->addUniform(mediaTex.get());
    baseItemUniform(*stateSet, "mediaHalfSize", osg::Uniform::FLOAT_VEC2)
        ->set(osg::Vec2f(static_cast<float>(scaled.width() / 2), static_cast<float>(scaled.height() / 2)));
    const int radius = owner && useShaderRoundedCorners() ? owner->borderRadiusLimited() : 0;
    baseItemUniform(*stateSet, "cornerRadius", osg::Uniform::FLOAT)->set(static_cast<float>(radius));
    baseItemUniform(*stateSet, "borderWidth", osg::Uniform::FLOAT)
        ->set(static_cast<float>(owner ? owner->borderWidthLimited() : 0));
    baseItemSetDefine(stateSet, kWithoutBorderDefine, !owner || owner->borderWidthLimited() <= 0);
    baseItemSetDefine(stateSet, kStraightSourceDefine, !sourceIsPremultipliedAlpha());
    if (!stateSet->getUniform("sourceIsPremultipliedAlpha"))
        stateSet->addUniform(new osg::Uniform("sourceIsPremultipliedAlpha", sourceIsPremultipliedAlpha()),
                             osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    else
        stateSet->getUniform("sourceIsPremultipliedAlpha")->set(sourceIsPremultipliedAlpha());
    baseItemUniform(*stateSet, "borderColour", osg::Uniform::FLOAT_VEC4)
        ->set(baseItemColour(owner ? owner->borderColour() : QColor()));
    baseItemUniform(*stateSet, "useReflection", osg::Uniform::BOOL)->set(false);
    // The item itself never fades as a mirror image: its shader is built
    // without that code (the reflection's copy of this state drops it).
    stateSet->setDefine(kWithoutReflectionDefine);
    baseItemUniform(*stateSet, "opacity", osg::Uniform::FLOAT)->set(owner ? owner->opacity() : 1.0f);
}

void BaseOSGMediaItem::prependToFragSource(const QString &text, osg::Node *node)
{
    osg::StateSet *state = node ? node->getStateSet() : nullptr;
    auto *program = state ? dynamic_cast<osg::Program *>(state->getAttribute(osg::StateAttribute::PROGRAM)) : nullptr;
    if (!program || program->getNumShaders() == 0)
        return;
    osg::Shader *shader = program->getShader(0);
    const std::string old = shader->getShaderSource();
    const std::string added = text.toUtf8().toStdString();
    // A #version line must stay the first line of the text.
    std::string source;
    if (old.rfind("#version", 0) == 0) {
        const std::size_t lineEnd = old.find('\n');
        source = lineEnd == std::string::npos ? old + "\n" + added
                                              : old.substr(0, lineEnd + 1) + added + old.substr(lineEnd + 1);
    } else {
        source = added + old;
    }
    shader->setShaderSource(source);
    shader->dirtyShader();
}

void BaseOSGMediaItem::prependToFragSource(const QString &text)
{
    GraphGuard guard(*this);
    prependToFragSource(text, m_visibleObject.get());
    makeReflectionStateSetSameAsVisbleObjectButEnableReflection();
}

void BaseOSGMediaItem::switchToTextureRectForInputTexture()
{
    GraphGuard guard(*this);
    prependToFragSource(QStringLiteral("#define USE_TEX_RECT\n"));
    if (!m_visibleObject)
        return;
    osg::StateSet *state = m_visibleObject->getOrCreateStateSet();
    state->removeUniform("mediaTex");
    baseItemUniform(*state, "texRect", osg::Uniform::SAMPLER_2D_RECT)->set(0);
    makeReflectionStateSetSameAsVisbleObjectButEnableReflection();
}

void BaseOSGMediaItem::makeReflectionStateSetSameAsVisbleObjectButEnableReflection()
{
    GraphGuard guard(*this);
    osg::StateSet *visible = m_visibleObject ? m_visibleObject->getStateSet() : nullptr;
    if (!visible)
        return;
    osg::ref_ptr<osg::StateSet> copy = new osg::StateSet(*visible, osg::CopyOp::DEEP_COPY_UNIFORMS);
    baseItemUniform(*copy, "useReflection", osg::Uniform::BOOL)->set(true);
    copy->removeDefine(kWithoutReflectionDefine);
    // The mirror image always draws its source as straight (updateReflection()).
    copy->setDefine(kStraightSourceDefine);
    if (m_reflectionObject) {
        m_reflectionObject->setStateSet(copy.get());
        updateReflection();
    }
}

void BaseOSGMediaItem::updateReflection()
{
    GraphGuard guard(*this);
    if (!m_reflectionObject)
        return;
    const std::shared_ptr<BasicSegment> owner = segment();
    const bool enabled = owner && owner->reflectionEnabled();
    m_reflectionObject->setNodeMask(enabled ? kVisibleSubgraphMask : 0u);
    osg::StateSet *state = m_reflectionObject->getStateSet();
    if (!state)
        return;
    baseItemUniform(*state, "reflectionAmount", osg::Uniform::FLOAT)->set(owner ? owner->reflectionAmount() : 0.0f);
    baseItemUniform(*state, "sourceIsPremultipliedAlpha", osg::Uniform::BOOL)->set(false);
    baseItemUniform(*state, "flipReflectionVertically", osg::Uniform::BOOL)->set(owner && owner->flipVertically());
}

void BaseOSGMediaItem::updateBorderProperties()
{
    GraphGuard guard(*this);
    const std::shared_ptr<BasicSegment> owner = segment();
    if (!owner)
        return;
    const osg::Vec4f colour = baseItemColour(owner->borderColour());
    const float width = static_cast<float>(owner->borderWidthLimited());
    const float radius = useShaderRoundedCorners() ? static_cast<float>(owner->borderRadiusLimited()) : 0.0f;
    for (osg::Geode *geode : {m_visibleObject.get(), m_reflectionObject.get()}) {
        osg::StateSet *state = geode ? geode->getStateSet() : nullptr;
        baseItemSetIfPresent(state, "borderColour", colour);
        baseItemSetIfPresent(state, "borderWidth", width);
        baseItemSetIfPresent(state, "cornerRadius", radius);
        baseItemSetDefine(state, kWithoutBorderDefine, width <= 0.0f);
    }
}

void BaseOSGMediaItem::updateBorderVerticesAndUniforms()
{
    GraphGuard guard(*this);
    if (!m_visibleObject)
        return;
    updateBorderProperties();
    const QSizeF scaled = scaledVisibleGeometrySize();
    const osg::Vec2f half(static_cast<float>(scaled.width() / 2), static_cast<float>(scaled.height() / 2));
    osg::Uniform *halfSize = baseItemUniform(*m_visibleObject->getOrCreateStateSet(), "mediaHalfSize",
                                             osg::Uniform::FLOAT_VEC2);
    osg::Vec2f current;
    halfSize->get(current);
    bool needed = current != half;
    osg::Geometry *visible = m_visibleObject->getNumDrawables() ? m_visibleObject->getDrawable(0)->asGeometry()
                                                                : nullptr;
    if (!needed && visible && visible->getNumTexCoordArrays() > 1) {
        const auto *corners = dynamic_cast<const osg::Vec2Array *>(visible->getTexCoordArray(1));
        needed = corners && corners->size() > 2 && (*corners)[2] != half;
    }
    if (!needed)
        return;
    halfSize->set(half);
    const float w = half.x();
    const float h = half.y();
    if (visible) {
        osg::ref_ptr<osg::Vec2Array> corners = new osg::Vec2Array;
        corners->push_back(osg::Vec2f(-w, -h));
        corners->push_back(osg::Vec2f(w, -h));
        corners->push_back(osg::Vec2f(w, h));
        corners->push_back(osg::Vec2f(-w, h));
        visible->setTexCoordArray(1, corners.get(), osg::Array::BIND_PER_VERTEX);
    }
    const std::shared_ptr<BasicSegment> owner = segment();
    QLXLogInArea(kLoggingCoordinates, kQLXLogFlagInfo, kQLXLogAsync, "Setting object border uniforms %@ to %fx%f",
                 owner ? owner->name() : QString(), scaled.width(), scaled.height());
    osg::Geometry *reflection = m_reflectionObject && m_reflectionObject->getNumDrawables()
                                    ? m_reflectionObject->getDrawable(0)->asGeometry()
                                    : nullptr;
    if (reflection) {
        osg::ref_ptr<osg::Vec2Array> corners = new osg::Vec2Array;
        corners->push_back(osg::Vec2f(-w, -h));
        corners->push_back(osg::Vec2f(-w, h));
        corners->push_back(osg::Vec2f(w, h));
        corners->push_back(osg::Vec2f(w, -h));
        reflection->setTexCoordArray(1, corners.get(), osg::Array::BIND_PER_VERTEX);
        makeReflectionStateSetSameAsVisbleObjectButEnableReflection();
    }
}

// --- Colour correction -------------------------------------------------------------------------

void BaseOSGMediaItem::setupColourCorrectionLUT(osg::StateSet *stateSet, quint32 targetDisplay)
{
    GraphGuard guard(*this);
    if (m_failedToSetupColorCorrection || !usesStandardItemShader() || !stateSet)
        return;
    if (m_colourCorrection)
        return;
    const std::shared_ptr<BasicSegment> owner = segment();
    const std::shared_ptr<OSGBasicScene> owningScene = scene();
    QByteArray table;
    try {
        const ColourSpacePtr source = owner ? owner->colorSpace() : nullptr;
        std::shared_ptr<ColourCorrection> correction;
        if (owningScene && owningScene->colourCorrectionMode() == 8) {
            QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagInfo, kQLXLogAsync,
                         "%@ - No CC data, will reconstruct to target Rec709",
                         owner ? owner->description() : QString());
            correction = ColourCorrection::withSourceAndKnownAndBundledProfile(source, QStringLiteral("HDTV"));
        } else {
            const plat::ScreenPtr screen = owningScene ? owningScene->currentDisplay() : nullptr;
            QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagInfo, kQLXLogAsync,
                         "%@ - No CC data, will reconstruct using screen %@", owner ? owner->description() : QString(),
                         screen ? screen->displayName : QString::number(targetDisplay));
            correction = ColourCorrection::withSourceAndDisplay(source, targetDisplay);
        }
        m_colourCorrection = correction;
        table = correction ? correction->colourCorrection3DLUTData() : QByteArray();
    } catch (const plat::Exception &exception) {
        m_failedToSetupColorCorrection = true;
        QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagError, kQLXLogAsync,
                     "Cannot setup colour correction for %@, %@. Ignored.", owner ? owner->description() : QString(),
                     exception.reason());
        return;
    }
    const int n = m_colourCorrection ? m_colourCorrection->colourCorrectionLUTGridPointSize() : 0;
    const qsizetype expected = static_cast<qsizetype>(n) * n * n * 3 * 2;
    if (n <= 0 || table.size() < expected)
        return;
    // The image owns a copy of the table: the colour correction may be
    // dropped (a reset) while a state-set copy still draws with the texture.
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(n, n, n, GL_RGB, GL_UNSIGNED_SHORT);
    image->setInternalTextureFormat(GL_RGB16);
    std::memcpy(image->data(), table.constData(), static_cast<std::size_t>(expected));
    osg::ref_ptr<osg::Texture3D> texture = baseItemLUTTexture();
    texture->setImage(image.get());
    stateSet->setTextureAttributeAndModes(1, texture.get(), osg::StateAttribute::ON);
    osg::ref_ptr<osg::Uniform> lut = new osg::Uniform(osg::Uniform::SAMPLER_3D, "lut");
    lut->set(1);
    stateSet->addUniform(lut.get());
    baseItemUniform(*stateSet, "lutSize", osg::Uniform::FLOAT)->set(static_cast<float>(n));
    const bool enabled = objectTypeRequiresColourCorrection() && !m_failedToSetupColorCorrection && owningScene
                         && owningScene->colourCorrectionEnabled();
    baseItemUniform(*stateSet, "useColourCorrection", osg::Uniform::BOOL)->set(enabled);
    baseItemSetDefine(stateSet, kWithoutColourTableDefine, m_colourCorrection->leavesColoursUnchanged());
    makeReflectionStateSetSameAsVisbleObjectButEnableReflection();
}

void BaseOSGMediaItem::disableColourCorrection()
{
    GraphGuard guard(*this);
    if (!m_visibleObject)
        return;
    osg::StateSet *state = m_visibleObject->getOrCreateStateSet();
    // Already switched off: nothing to change (the update traversal asks
    // every frame while the scene has no display).
    const osg::StateAttribute *unit1 = state->getTextureAttribute(1, osg::StateAttribute::TEXTURE);
    const osg::Uniform *size = state->getUniform("lutSize");
    const osg::Uniform *use = state->getUniform("useColourCorrection");
    float lutSize = -1.0f;
    bool using3D = true;
    if (size)
        size->get(lutSize);
    if (use)
        use->get(using3D);
    if (unit1 && unit1->getName() == kBaseItemEmptyLUTName && lutSize == 0.0f && !using3D)
        return;
    baseItemUniform(*state, "useColourCorrection", osg::Uniform::BOOL)->set(false);
    osg::ref_ptr<osg::Texture3D> empty = baseItemLUTTexture();
    empty->setName(kBaseItemEmptyLUTName);
    empty->setTextureSize(1, 1, 1);
    state->setTextureAttribute(1, empty.get());
    osg::ref_ptr<osg::Uniform> lut = new osg::Uniform(osg::Uniform::SAMPLER_3D, "lut");
    lut->set(1);
    state->addUniform(lut.get());
    baseItemUniform(*state, "lutSize", osg::Uniform::FLOAT)->set(0.0f);
    // An empty table is never sampled, whatever switches correction on.
    baseItemSetDefine(state, kWithoutColourTableDefine, true);
    makeReflectionStateSetSameAsVisbleObjectButEnableReflection();
}

void BaseOSGMediaItem::resetColorCorrectionData()
{
    GraphGuard guard(*this);
    if (m_visibleObject) {
        osg::StateSet *state = m_visibleObject->getOrCreateStateSet();
        if (state->getTextureAttribute(1, osg::StateAttribute::TEXTURE))
            state->removeTextureAttribute(1, osg::StateAttribute::TEXTURE);
        baseItemUniform(*state, "useColourCorrection", osg::Uniform::BOOL)->set(false);
    }
    if (m_colourCorrection) {
        m_colourCorrection.reset();
        m_failedToSetupColorCorrection = false;
        QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagInfo, kQLXLogAsync, "%@ resetting colour correction data",
                     description());
    }
}

ColourSpacePtr BaseOSGMediaItem::colourSpace() const
{
    if (m_colourCorrection)
        return m_colourCorrection->destinationProfile();
    static const ColourSpacePtr generic = ColourSpace::colourSpaceWithProfile(ColourProfile::createSRGB());
    return generic;
}

osg::Texture *BaseOSGMediaItem::visibleObjectTexture() const
{
    if (!m_visibleObject)
        return nullptr;
    osg::StateAttribute *attribute = m_visibleObject->getOrCreateStateSet()->getTextureAttribute(
        0, osg::StateAttribute::TEXTURE);
    return attribute ? attribute->asTexture() : nullptr;
}

osg::TextureRectangle *BaseOSGMediaItem::visibleObjectTextureRectangle() const
{
    return dynamic_cast<osg::TextureRectangle *>(visibleObjectTexture());
}
