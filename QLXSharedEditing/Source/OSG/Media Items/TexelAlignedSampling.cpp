#include "QLXSharedEditing/Source/OSG/Media Items/TexelAlignedSampling.h"

#include "Platform/GL/GLFunctions.h"

#include <osg/GL>
#include <osg/Geometry>
#include <osg/State>
#include <osg/Viewport>

#include <cmath>

namespace {

constexpr double kTexelTolerance = 1e-3;

bool whole(double value) { return std::abs(value - std::round(value)) < kTexelTolerance; }

bool unit(double value) { return std::abs(std::abs(value) - 1.0) < kTexelTolerance; }

bool none(double value) { return std::abs(value) < kTexelTolerance; }

} // namespace

bool TexelAlignedSampling::mapsTexelForPixel(const osg::Vec2d window[4], const osg::Vec2d texels[4])
{
    // The affine map from window to texels through corners 0, 1 and 3; the
    // fourth corner must follow it too.
    const osg::Vec2d a = window[1] - window[0];
    const osg::Vec2d b = window[3] - window[0];
    const double determinant = a.x() * b.y() - a.y() * b.x();
    if (std::abs(determinant) < 1.0)
        return false;
    const osg::Vec2d ta = texels[1] - texels[0];
    const osg::Vec2d tb = texels[3] - texels[0];
    // texel = M * (window - window0) + texel0, M = [ta tb] * [a b]^-1.
    const double m00 = (ta.x() * b.y() - tb.x() * a.y()) / determinant;
    const double m01 = (tb.x() * a.x() - ta.x() * b.x()) / determinant;
    const double m10 = (ta.y() * b.y() - tb.y() * a.y()) / determinant;
    const double m11 = (tb.y() * a.x() - ta.y() * b.x()) / determinant;
    if (!unit(m00) || !none(m01) || !none(m10) || !unit(m11))
        return false;
    const auto map = [&](const osg::Vec2d &w) {
        const osg::Vec2d d = w - window[0];
        return osg::Vec2d(m00 * d.x() + m01 * d.y() + texels[0].x(), m10 * d.x() + m11 * d.y() + texels[0].y());
    };
    if ((map(window[2]) - texels[2]).length() > kTexelTolerance)
        return false;
    // Pixel centres (k + 0.5) land on texel centres (j + 0.5) when the
    // window origin maps onto a whole texel coordinate.
    const osg::Vec2d origin = map(osg::Vec2d(0, 0));
    return whole(origin.x()) && whole(origin.y());
}

void TexelAlignedSampling::attachTo(osg::Geometry &quad)
{
    quad.setUseDisplayList(false);
    quad.setUseVertexBufferObjects(true);
    quad.setDrawCallback(new TexelAlignedSampling);
}

// The texture unit 0 samples and how its coordinates become texels: a
// rectangle texture is addressed in texels, a 2D texture in fractions of its
// level 0. The scene graph's state names the kind; the driver is asked for
// the texture itself (a provider may bind its own behind the state).
TexelAlignedSampling::Sampled TexelAlignedSampling::sampledTexture(const osg::State &state)
{
    const osg::StateAttribute *attribute = state.getLastAppliedTextureAttribute(0, osg::StateAttribute::TEXTURE);
    const osg::Texture *texture = attribute ? attribute->asTexture() : nullptr;
    Sampled sampled;
    sampled.target = texture && texture->getTextureTarget() == GL_TEXTURE_2D ? GLenum(GL_TEXTURE_2D)
                                                                             : GLenum(GL_TEXTURE_RECTANGLE);
    const bool is2D = sampled.target == GL_TEXTURE_2D;
    GLint name = 0;
    glGetIntegerv(is2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE, &name);
    sampled.name = GLuint(name);
    if (sampled.name != 0 && is2D) {
        GLint width = 0;
        GLint height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        sampled.texelsPerUnit.set(width, height);
        if (width <= 0 || height <= 0)
            sampled.name = 0;
    }
    return sampled;
}

void TexelAlignedSampling::drawImplementation(osg::RenderInfo &renderInfo, const osg::Drawable *drawable) const
{
    osg::State *state = renderInfo.getState();
    const osg::Geometry *geometry = drawable ? drawable->asGeometry() : nullptr;
    const auto *vertices = geometry ? dynamic_cast<const osg::Vec3Array *>(geometry->getVertexArray()) : nullptr;
    const auto *coordinates = geometry ? dynamic_cast<const osg::Vec2Array *>(geometry->getTexCoordArray(0)) : nullptr;
    const osg::Viewport *viewport = state ? state->getCurrentViewport() : nullptr;
    bool aligned = vertices && coordinates && viewport && vertices->size() == 4 && coordinates->size() == 4;
    Sampled sampled;
    if (aligned) {
        // Unit 0 holds the picture; the state set may have left another unit
        // active. The driver is set and asked directly rather than through
        // the state's record, so a unit changed behind the state cannot
        // send the filters to another texture.
        glActiveTexture(GL_TEXTURE0);
        sampled = sampledTexture(*state);
        if (sampled.name == 0)
            glActiveTexture(GLenum(GL_TEXTURE0 + state->getActiveTextureUnit()));
        aligned = sampled.name != 0;
    }
    if (aligned) {
        const osg::Matrixd toClip = state->getModelViewMatrix() * state->getProjectionMatrix();
        osg::Vec2d window[4];
        osg::Vec2d texels[4];
        double depth = 0.0;
        for (int i = 0; i < 4 && aligned; ++i) {
            const osg::Vec4d clip = osg::Vec4d((*vertices)[i], 1.0) * toClip;
            // Texels spread evenly only where the quad faces the camera (a
            // parallel projection, or every corner at one depth).
            if (i == 0)
                depth = clip.w();
            aligned = depth > 0.0 && std::abs(clip.w() - depth) <= 1e-9 * depth;
            window[i].set(viewport->x() + (clip.x() / depth + 1.0) * 0.5 * viewport->width(),
                          viewport->y() + (clip.y() / depth + 1.0) * 0.5 * viewport->height());
            const osg::Vec2d coordinate = (*coordinates)[i];
            texels[i].set(coordinate.x() * sampled.texelsPerUnit.x(), coordinate.y() * sampled.texelsPerUnit.y());
        }
        aligned = aligned && mapsTexelForPixel(window, texels);
        if (!aligned)
            glActiveTexture(GLenum(GL_TEXTURE0 + state->getActiveTextureUnit()));
    }
    if (!aligned) {
        drawable->drawImplementation(renderInfo);
        return;
    }
    // One texel a pixel on texel centres: level 0 is the level a mipmapped
    // texture is sampled at too, and its linear sample is the texel itself.
    GLint minification = GL_LINEAR;
    GLint magnification = GL_LINEAR;
    glGetTexParameteriv(sampled.target, GL_TEXTURE_MIN_FILTER, &minification);
    glGetTexParameteriv(sampled.target, GL_TEXTURE_MAG_FILTER, &magnification);
    glTexParameteri(sampled.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(sampled.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The draw runs with unit 0 active, as the state is told.
    state->setActiveTextureUnit(0);
    glActiveTexture(GL_TEXTURE0);
    drawable->drawImplementation(renderInfo);
    glActiveTexture(GL_TEXTURE0);
    // The filters go back on the texture they were taken from, whatever
    // the draw left bound.
    GLint bound = 0;
    glGetIntegerv(sampled.target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE, &bound);
    if (GLuint(bound) != sampled.name)
        glBindTexture(sampled.target, sampled.name);
    glTexParameteri(sampled.target, GL_TEXTURE_MIN_FILTER, minification);
    glTexParameteri(sampled.target, GL_TEXTURE_MAG_FILTER, magnification);
    if (GLuint(bound) != sampled.name)
        glBindTexture(sampled.target, GLuint(bound));
    // The driver is left on the unit the state records.
    glActiveTexture(GLenum(GL_TEXTURE0 + state->getActiveTextureUnit()));
    m_nearestDraws.fetch_add(1, std::memory_order_relaxed);
}
