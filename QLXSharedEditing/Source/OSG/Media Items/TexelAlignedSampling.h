#pragma once
// A draw callback for a picture quad whose unit-0 texture is a rectangle
// texture (coordinates in texels) or a 2D texture (coordinates in fractions
// of level 0): when the quad lands on the target texel for pixel (each pixel
// centre on a texel centre, one texel a pixel, rows and columns possibly
// reversed), the texture is sampled with nearest filtering for that draw.
// Linear filtering at a texel centre gives that texel alone, and a
// mipmapped texture drawn one texel a pixel is sampled at level 0, so the
// pixels are the same; the software renderer fills nearest samples at about
// two thirds of the cost, and half that of a mipmapped one. Any other
// placement draws as it is.
//
// Where such a quad is drawn with the item shader and that shader would
// give the texel times the opacity (a premultiplied source or one whose
// alpha samples as one, every pixel fully inside the outline: no rounded
// corners, no border, no colour table, no mirror fade, no dimming off the
// canvas), the draw uses a program that is only that product, for either
// kind of texture. The software renderer fills a draw of texture times
// constants on its fast path (when the target has no depth or stencil
// buffer); other draws keep the item shader.
//
// The texture's own filters are put back after the draw, and the driver is
// left on the texture unit the scene graph's state records (the state is
// told of the unit the draw itself uses), so that record stays true.
//
// Threads: runs in the draw traversal with the context current; the
// counters are read by tests after the frame.
#include "QLXSharedEditingExport.h"

#include <osg/Drawable>
#include <osg/Geometry>
#include <osg/GL>
#include <osg/Program>
#include <osg/Vec2d>

#include <atomic>

class QLXSHAREDEDITING_EXPORT TexelAlignedSampling : public osg::Drawable::DrawCallback
{
public:
    // Whether the quad's four corners map window pixels onto texels one to
    // one with pixel centres on texel centres: `window` are the corners in
    // window coordinates, `texels` their texture coordinates.
    static bool mapsTexelForPixel(const osg::Vec2d window[4], const osg::Vec2d texels[4]);

    // Whether every pixel centre of a quad drawn one texel a pixel is fully
    // inside the item shader's outline of half size `halfSize` (points,
    // corners square): `window` are the corners in window coordinates,
    // `points` their outline coordinates (the quad's second coordinates).
    static bool coversEveryPixel(const osg::Vec2d window[4], const osg::Vec2d points[4], const osg::Vec2d &halfSize);

    // Draws the quad through a new callback of this kind, without a display
    // list (a list would replay the first draw's choice, and the state
    // changes made while it is compiled never reach the driver).
    static void attachTo(osg::Geometry &quad);

    TexelAlignedSampling();

    void drawImplementation(osg::RenderInfo &renderInfo, const osg::Drawable *drawable) const override;
    void resizeGLObjectBuffers(unsigned int maxSize) override;
    void releaseGLObjects(osg::State *state = nullptr) const override;

    // Draws sampled nearest so far, and of those the ones drawn with the
    // program of texture times opacity.
    unsigned long nearestDraws() const { return m_nearestDraws.load(std::memory_order_relaxed); }
    unsigned long plainCopies() const { return m_plainCopies.load(std::memory_order_relaxed); }

private:
    struct Sampled
    {
        GLenum target = 0;
        GLuint name = 0;
        osg::Vec2d texelsPerUnit {1.0, 1.0};
    };
    static Sampled sampledTexture(const osg::State &state);
    // The item shader's program being drawn with, where its uniforms and
    // defines make it give the texel times the opacity; null otherwise.
    static const osg::Program *plainItemProgram(const osg::State &state, const osg::Geometry &quad, GLenum target,
                                                const osg::Vec2d window[4]);

    // Texture times opacity, the item shader's uniform names: for a 2D
    // texture and for a rectangle texture.
    osg::ref_ptr<osg::Program> m_plainCopy;
    osg::ref_ptr<osg::Program> m_plainRectangleCopy;
    mutable std::atomic<unsigned long> m_nearestDraws {0};
    mutable std::atomic<unsigned long> m_plainCopies {0};
};
