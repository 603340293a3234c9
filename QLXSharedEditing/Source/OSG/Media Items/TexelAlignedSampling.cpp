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

void TexelAlignedSampling::drawImplementation(osg::RenderInfo &renderInfo, const osg::Drawable *drawable) const
{
    osg::State *state = renderInfo.getState();
    const osg::Geometry *geometry = drawable ? drawable->asGeometry() : nullptr;
    const auto *vertices = geometry ? dynamic_cast<const osg::Vec3Array *>(geometry->getVertexArray()) : nullptr;
    const auto *coordinates = geometry ? dynamic_cast<const osg::Vec2Array *>(geometry->getTexCoordArray(0)) : nullptr;
    const osg::Viewport *viewport = state ? state->getCurrentViewport() : nullptr;
    bool aligned = vertices && coordinates && viewport && vertices->size() == 4 && coordinates->size() == 4;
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
            texels[i] = (*coordinates)[i];
        }
        aligned = aligned && mapsTexelForPixel(window, texels);
    }
    GLint texture = 0;
    if (aligned) {
        // Unit 0 holds the picture; the state set may have left another unit
        // active. The driver is set and asked directly rather than through
        // the state's record, so a unit changed behind the state cannot
        // send the filters to another texture.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &texture);
        if (texture == 0)
            glActiveTexture(GLenum(GL_TEXTURE0 + state->getActiveTextureUnit()));
    }
    if (texture == 0) {
        drawable->drawImplementation(renderInfo);
        return;
    }
    GLint minification = GL_LINEAR;
    GLint magnification = GL_LINEAR;
    glGetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, &minification);
    glGetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, &magnification);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The draw runs with unit 0 active, as the state is told.
    state->setActiveTextureUnit(0);
    glActiveTexture(GL_TEXTURE0);
    drawable->drawImplementation(renderInfo);
    glActiveTexture(GL_TEXTURE0);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, minification);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, magnification);
    // The driver is left on the unit the state records.
    glActiveTexture(GLenum(GL_TEXTURE0 + state->getActiveTextureUnit()));
    m_nearestDraws.fetch_add(1, std::memory_order_relaxed);
}
