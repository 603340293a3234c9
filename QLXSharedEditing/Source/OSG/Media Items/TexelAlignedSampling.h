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
// kind of texture; a 2D texture at full opacity with a program of the texel
// alone. The software renderer fills a draw of a 2D texture times
// constants on its fast path (when the target has no depth or stencil
// buffer; it takes no rectangle texture there, nor a texture sampled through
// a swizzle), and copies the texels of a 2D texture drawn without blending
// by a program of the texel alone; other draws keep the item shader.
//
// A plain copy at full opacity of a picture whose alpha samples as one
// (a captured screen) gives fragments of alpha one; under a blend that
// writes such a fragment as it is (source factor one or source alpha,
// destination factor one minus source alpha or zero, added) it is drawn
// with blending off, which the software renderer fills without reading the
// target.
//
// A plain copy of a 2D texture whose picture is kept in memory (and is
// what the driver holds) is drawn only over the box of its painted texels
// (any byte not zero), through the scissor: outside it the texels are clear
// and, with a blend that keeps the destination under a clear source and no
// depth or stencil writes, the draw would leave every pixel as it is. A
// short text in a wide box draws only its letters' box. Where the picture
// is also clear over a large box through the middle of its painted texels
// (an outline's inside), the draw skips that box too: it is drawn through
// the scissor over the up to four strips around it, each pixel once, with
// the same fragments as the one draw.
//
// Any quad drawn texel for pixel may be given a clear area of its texture
// (`setClearArea`): every texel there is clear and the quad's program draws
// a clear texel as a clear fragment (a shadow's texture times its alpha).
// Under the same blend it is drawn around that area in the same way.
//
// A plain copy at full opacity of a 2D texture that holds opaque texels
// (alpha 255 in memory, sampled without a swizzle), rows running the way the
// target's do, drawn one texel a pixel within the viewport onto an 8-bit
// RGBA frame-buffer object with nothing else in play (no blending of other
// than an opaque source, depth, stencil, alpha or scissor test cutting into
// it, clip planes, face culling, logic op, sRGB writes or multisampling) is
// made as a copy of rows (a frame-buffer blit): the same bytes; the
// software renderer copies them with one memory copy instead of running the
// fragment program over them on its threads.
//
// `leaveOutClearsBeforeFullCopies` hands a camera's clear to the quad its
// render stage draws first, where that quad has this callback: the quad
// clears as the stage would have, unless it is such a copy over the whole
// viewport, which writes every pixel the clear would (the software renderer
// would otherwise fill the canvas once more before copying onto it).
//
// Wherever it lies, a quad drawn with the item shader at opacity 0 gives
// clear fragments alone; under a blend that keeps the target where the
// source is clear (and no depth or stencil writes) it is not drawn at all.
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
#include <osg/Image>
#include <osg/Program>
#include <osg/Vec2d>
#include <osg/Vec4f>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

namespace osg {
class Camera;
class Texture2D;
} // namespace osg

class QLXSHAREDEDITING_EXPORT TexelAlignedSampling : public osg::Drawable::DrawCallback
{
public:
    // Texels of a 2D texture's picture as (left, right, bottom, top), right
    // and top one past the last, rows bottom first.
    using TexelBox = std::array<int, 4>;

    // The box of the texels of `texture`'s picture in memory that are
    // painted: whose alpha is not zero (`alphaAlone`), else any of whose
    // bytes is not zero. None where the texture keeps no picture of 8-bit
    // four-channel texels in memory, is not stored with its four channels,
    // samples a channel as one (alpha in place for `alphaAlone`), or
    // nothing is painted.
    static std::optional<TexelBox> paintedTexels(const osg::Texture2D &texture, bool alphaAlone);

    // A box of clear texels (alpha zero for `alphaAlone`, else every byte)
    // of `image`, an 8-bit four-channel picture, through the middle of its
    // `painted` box: of the boxes centred on the middle row and holding the
    // middle texel, the largest. None where the middle texel is painted.
    static std::optional<TexelBox> clearTexelsWithin(const osg::Image &image, const TexelBox &painted, bool alphaAlone);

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

    // Lets the render stage of `camera` (a frame-buffer object camera of
    // one colour attachment, cleared as colour alone, or nothing is done)
    // hand its clear to its first quad where that quad has this callback.
    // The camera's cull callback is set for it (none may be set already).
    static void leaveOutClearsBeforeFullCopies(osg::Camera &camera);

    // Window boxes (x, y, width, height) a quad is drawn through, one draw
    // each: none, one, or up to four around a clear box.
    struct WindowBoxes
    {
        std::array<std::array<GLint, 4>, 4> boxes {};
        int count = 0;
        bool aroundClear = false;
    };

    TexelAlignedSampling();

    // Texture coordinates (left, right, bottom, top) of unit 0's texture
    // that the quad's texture holds clear and its program draws as clear
    // fragments; none to draw the quad whole. Set with the graph locked.
    void setClearArea(const std::optional<osg::Vec4f> &area) { m_clearArea = area; }

    void drawImplementation(osg::RenderInfo &renderInfo, const osg::Drawable *drawable) const override;
    void resizeGLObjectBuffers(unsigned int maxSize) override;
    void releaseGLObjects(osg::State *state = nullptr) const override;

    // Draws sampled nearest so far, and of those the ones drawn with the
    // program of texture times opacity.
    unsigned long nearestDraws() const { return m_nearestDraws.load(std::memory_order_relaxed); }
    unsigned long plainCopies() const { return m_plainCopies.load(std::memory_order_relaxed); }
    // Of the plain copies, those drawn without blending.
    unsigned long opaqueCopies() const { return m_opaqueCopies.load(std::memory_order_relaxed); }
    // Of the plain copies, those drawn over their painted texels alone, and
    // of those the ones drawn around a clear box inside them.
    unsigned long narrowedCopies() const { return m_narrowedCopies.load(std::memory_order_relaxed); }
    unsigned long copiesAroundClearTexels() const { return m_copiesAroundClear.load(std::memory_order_relaxed); }
    // Other draws made around the clear area they were given.
    unsigned long drawsAroundClearArea() const { return m_drawsAroundClearArea.load(std::memory_order_relaxed); }
    // Draws of the item shader at opacity 0 left out.
    unsigned long clearDrawsLeftOut() const { return m_clearDrawsLeftOut.load(std::memory_order_relaxed); }
    // Of the opaque copies, those made as a copy of rows; of those, the ones
    // that left out the stage's clear before them.
    unsigned long rowCopies() const { return m_rowCopies.load(std::memory_order_relaxed); }
    unsigned long stageClearsLeftOut() const { return m_stageClearsLeftOut.load(std::memory_order_relaxed); }

    // The clear of the render stage whose first quad this is, handed to
    // it: the colour and the viewport box the stage would clear.
    struct StageClear
    {
        osg::Vec4f colour;
        std::array<GLint, 4> viewport {};
    };

private:
    struct Sampled
    {
        GLenum target = 0;
        GLuint name = 0;
        osg::Vec2d texelsPerUnit {1.0, 1.0};
        // Its provider holds opaque texels alone (alpha 255 in the texture).
        bool opaque = false;
    };
    static Sampled sampledTexture(const osg::State &state);
    // The window boxes a plain copy of `sampled` drawn over `window` needs,
    // where it draws nothing elsewhere; none where that cannot be told.
    std::optional<WindowBoxes> paintedWindowBoxes(const osg::State &state, const Sampled &sampled,
                                                  const osg::Vec2d window[4], const osg::Vec2d texels[4]) const;
    // The window boxes around the clear area, for a quad drawn over
    // `window` texel for pixel; none where that cannot be told.
    std::optional<WindowBoxes> boxesAroundClearArea(const Sampled &sampled, const osg::Vec2d window[4],
                                                    const osg::Vec2d texels[4]) const;
    // The item shader's program being drawn with, where its uniforms and
    // defines make it give the texel times the opacity; null otherwise.
    // `alphaIsOne`: the picture's alpha samples as one.
    static const osg::Program *plainItemProgram(const osg::State &state, const osg::Geometry &quad, GLenum target,
                                                bool alphaIsOne, const osg::Vec2d window[4]);
    // A copy of rows that gives the bytes of an opaque plain copy of
    // `sampled` over `window`: the texels (x, y, width, height) and the
    // window box they go to, and whether that box is the viewport.
    struct RowCopy
    {
        std::array<GLint, 4> texels {};
        std::array<GLint, 4> box {};
        bool wholeViewport = false;
    };
    static std::optional<RowCopy> rowCopyOf(const osg::State &state, const Sampled &sampled, const osg::Vec2d window[4],
                                            const osg::Vec2d texels[4]);
    // Makes it; false (nothing written) where the driver cannot.
    bool copyRows(osg::State &state, const Sampled &sampled, const RowCopy &copy) const;
    // The stage's clear, made now as the stage would have made it.
    static void clearAsTheStage(const StageClear &clear);

    class StageDraw;
    friend class StageDraw;

    // Texture times opacity, the item shader's uniform names: for a 2D
    // texture and for a rectangle texture.
    osg::ref_ptr<osg::Program> m_plainCopy;
    // The 2D texture's texel alone, for full opacity.
    osg::ref_ptr<osg::Program> m_wholeCopy;
    osg::ref_ptr<osg::Program> m_plainRectangleCopy;
    mutable std::atomic<unsigned long> m_nearestDraws {0};
    mutable std::atomic<unsigned long> m_plainCopies {0};
    mutable std::atomic<unsigned long> m_opaqueCopies {0};
    mutable std::atomic<unsigned long> m_narrowedCopies {0};
    mutable std::atomic<unsigned long> m_copiesAroundClear {0};
    mutable std::atomic<unsigned long> m_drawsAroundClearArea {0};
    mutable std::atomic<unsigned long> m_clearDrawsLeftOut {0};
    mutable std::atomic<unsigned long> m_rowCopies {0};
    mutable std::atomic<unsigned long> m_stageClearsLeftOut {0};
    // The stage's clear handed to this quad for its next draw (the draw
    // traversal alone sets and takes it), and the read frame buffers of the
    // row copies, by context.
    mutable std::optional<StageClear> m_stageClear;
    // The quad the stage draws next, which takes the clear where this one
    // draws nothing (set and taken by the stage's drawing).
    mutable const TexelAlignedSampling *m_clearHandedOnTo = nullptr;
    mutable std::vector<GLuint> m_readFramebuffers;
    std::optional<osg::Vec4f> m_clearArea;
    // The painted box of the last picture drawn, kept until the picture or
    // its contents change (the draw traversal alone reads and writes it).
    mutable osg::ref_ptr<const osg::Image> m_paintedImage;
    mutable unsigned int m_paintedModified = 0;
    mutable std::optional<TexelBox> m_painted;
    mutable std::optional<TexelBox> m_clear;
};
