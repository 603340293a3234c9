#include "QLXSharedEditing/Source/OSG/Media Items/TexelAlignedSampling.h"

#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/CustomTextureRectangle.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "Platform/GL/GLFunctions.h"

#include <osg/Camera>
#include <osg/ColorMask>
#include <osg/GL>
#include <osg/GLExtensions>
#include <osg/Geometry>
#include <osg/Shader>
#include <osg/State>
#include <osg/Texture2D>
#include <osg/Uniform>
#include <osg/Viewport>
#include <osgUtil/CullVisitor>
#include <osgUtil/RenderLeaf>
#include <osgUtil/RenderStage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace {

constexpr double kTexelTolerance = 1e-3;

bool whole(double value) { return std::abs(value - std::round(value)) < kTexelTolerance; }

bool unit(double value) { return std::abs(std::abs(value) - 1.0) < kTexelTolerance; }

bool none(double value) { return std::abs(value) < kTexelTolerance; }

// The affine map of a quad's window coordinates onto values given at its
// corners, through corners 0, 1 and 3; none where the corners are (nearly)
// in a line or the fourth corner does not follow it.
struct CornerMap
{
    double m00, m01, m10, m11;
    osg::Vec2d window0, value0;
    osg::Vec2d operator()(const osg::Vec2d &w) const
    {
        const osg::Vec2d d = w - window0;
        return osg::Vec2d(m00 * d.x() + m01 * d.y() + value0.x(), m10 * d.x() + m11 * d.y() + value0.y());
    }
};

// The bounds (left, right, bottom, top) of a quad's window coordinates.
std::array<double, 4> windowBounds(const osg::Vec2d window[4])
{
    std::array<double, 4> bounds {window[0].x(), window[0].x(), window[0].y(), window[0].y()};
    for (int i = 1; i < 4; ++i) {
        bounds[0] = std::min(bounds[0], window[i].x());
        bounds[1] = std::max(bounds[1], window[i].x());
        bounds[2] = std::min(bounds[2], window[i].y());
        bounds[3] = std::max(bounds[3], window[i].y());
    }
    return bounds;
}

std::optional<CornerMap> cornerMap(const osg::Vec2d window[4], const osg::Vec2d values[4])
{
    const osg::Vec2d a = window[1] - window[0];
    const osg::Vec2d b = window[3] - window[0];
    const double determinant = a.x() * b.y() - a.y() * b.x();
    if (std::abs(determinant) < 1.0)
        return std::nullopt;
    const osg::Vec2d va = values[1] - values[0];
    const osg::Vec2d vb = values[3] - values[0];
    // value = M * (window - window0) + value0, M = [va vb] * [a b]^-1.
    const CornerMap map {(va.x() * b.y() - vb.x() * a.y()) / determinant,
                         (vb.x() * a.x() - va.x() * b.x()) / determinant,
                         (va.y() * b.y() - vb.y() * a.y()) / determinant,
                         (vb.y() * a.x() - va.y() * b.x()) / determinant,
                         window[0],
                         values[0]};
    if ((map(window[2]) - values[2]).length() > kTexelTolerance)
        return std::nullopt;
    return map;
}

// The uniform the draw runs with: the state's stack holds those of the
// states above the quad's own; the innermost state (the quad's, else its
// node's) is applied from its own list, and wins unless one above
// overrides it and it is not protected.
const osg::Uniform *currentUniform(const osg::State &state, const osg::Drawable &quad, const char *name)
{
    const osg::StateSet *own = quad.getStateSet();
    if (!own && quad.getNumParents() == 1)
        own = quad.getParent(0)->getStateSet();
    const osg::StateSet::RefUniformPair *inner = own ? own->getUniformPair(name) : nullptr;
    const auto found = state.getUniformMap().find(name);
    const osg::State::UniformStack::UniformPair *outer = found == state.getUniformMap().end()
                                                                 || found->second.uniformVec.empty()
                                                             ? nullptr
                                                             : &found->second.uniformVec.back();
    if (inner
        && !(outer && (outer->second & osg::StateAttribute::OVERRIDE)
             && !(inner->second & osg::StateAttribute::PROTECTED)))
        return inner->first.get();
    return outer ? outer->first : nullptr;
}

bool isDefined(const osg::State &state, const char *name)
{
    return state.getDefineMap().currentDefines.count(name) != 0;
}

template <typename T> T uniformValue(const osg::State &state, const osg::Drawable &quad, const char *name, T absent)
{
    const osg::Uniform *uniform = currentUniform(state, quad, name);
    T value = absent;
    if (uniform && !uniform->get(value))
        value = absent;
    return value;
}

// The item shader's product for such a draw, under the item shader's
// uniform names: the picture (unit 0) times the opacity. A 2D texture is
// addressed in fractions of its size, a rectangle texture in texels, each
// through the coordinates of unit 0 as the item shader samples it.
constexpr const char *kPlainCopySource = "#version 120\n"
                                         "uniform sampler2D mediaTex;\n"
                                         "uniform float opacity;\n"
                                         "void main()\n"
                                         "{\n"
                                         "    gl_FragData[0] = texture2D(mediaTex, gl_TexCoord[0].st) * opacity;\n"
                                         "}\n";
// The same at full opacity: the texel itself (times one is the texel, so
// the same bytes). The software renderer copies a 2D texture's texels drawn
// so without blending straight into the target.
constexpr const char *kWholeCopySource = "#version 120\n"
                                         "uniform sampler2D mediaTex;\n"
                                         "void main()\n"
                                         "{\n"
                                         "    gl_FragData[0] = texture2D(mediaTex, gl_TexCoord[0].st);\n"
                                         "}\n";
constexpr const char *kPlainRectangleCopySource =
    "#version 120\n"
    "#extension GL_ARB_texture_rectangle : enable\n"
    "uniform sampler2DRect texRect;\n"
    "uniform float opacity;\n"
    "void main()\n"
    "{\n"
    "    gl_FragData[0] = texture2DRect(texRect, gl_TexCoord[0].st) * opacity;\n"
    "}\n";

// The item shader's sampler for a texture of this kind.
const char *samplerName(GLenum target) { return target == GL_TEXTURE_2D ? "mediaTex" : "texRect"; }

// Whether the bound texture of `target` on the active unit samples alpha as
// one: its swizzle gives one, or gives its alpha and it has no alpha bits.
bool alphaSamplesAsOne(GLenum target)
{
    GLint swizzle = GL_ALPHA;
    glGetTexParameteriv(target, GL_TEXTURE_SWIZZLE_A, &swizzle);
    if (swizzle == GL_ONE)
        return true;
    GLint alphaBits = 1;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
    return swizzle == GL_ALPHA && alphaBits == 0;
}

// Whether a fragment of (0, 0, 0, 0) leaves the target as it is: blending
// keeps the destination under a clear source (its factor one there, added),
// and nothing else is written (no depth or stencil, no logic op).
bool aClearSourceKeepsTheTarget()
{
    if (!glIsEnabled(GL_BLEND) || glIsEnabled(GL_STENCIL_TEST) || glIsEnabled(GL_COLOR_LOGIC_OP))
        return false;
    if (glIsEnabled(GL_DEPTH_TEST)) {
        GLboolean writes = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
        if (writes)
            return false;
    }
    for (const GLenum equation : {GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA}) {
        GLint value = 0;
        glGetIntegerv(equation, &value);
        if (value != GL_FUNC_ADD)
            return false;
    }
    for (const GLenum factor : {GL_BLEND_DST_RGB, GL_BLEND_DST_ALPHA}) {
        GLint value = 0;
        glGetIntegerv(factor, &value);
        if (value != GL_ONE && value != GL_ONE_MINUS_SRC_ALPHA && value != GL_ONE_MINUS_SRC_COLOR)
            return false;
    }
    return true;
}

// Whether blending leaves a fragment of alpha one as it is: each channel's
// source factor is one or the source alpha, its destination factor one minus
// the source alpha or zero, added.
bool anOpaqueSourceReplacesTheTarget()
{
    for (const GLenum equation : {GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA}) {
        GLint value = 0;
        glGetIntegerv(equation, &value);
        if (value != GL_FUNC_ADD)
            return false;
    }
    for (const GLenum factor : {GL_BLEND_SRC_RGB, GL_BLEND_SRC_ALPHA}) {
        GLint value = 0;
        glGetIntegerv(factor, &value);
        if (value != GL_ONE && value != GL_SRC_ALPHA)
            return false;
    }
    for (const GLenum factor : {GL_BLEND_DST_RGB, GL_BLEND_DST_ALPHA}) {
        GLint value = 0;
        glGetIntegerv(factor, &value);
        if (value != GL_ONE_MINUS_SRC_ALPHA && value != GL_ZERO)
            return false;
    }
    return true;
}

// Whether the quad is drawn with the item shader at opacity 0: each of its
// fragments is then (0, 0, 0, 0), whatever the picture, border, corners,
// colour table, mirror fade or dimming (all multiplied by the opacity).
bool itemShaderDrawsClear(const osg::State &state, const osg::Geometry &quad)
{
    const auto *program = dynamic_cast<const osg::Program *>(
        state.getLastAppliedAttribute(osg::StateAttribute::PROGRAM));
    return program && program->getNumShaders() == 1
           && program->getShader(0)->getName() == BaseOSGMediaItem::kFragmentShaderName
           && currentUniform(state, quad, "opacity") && uniformValue(state, quad, "opacity", 1.0f) == 0.0f;
}

// Whether `texture` keeps a picture of 8-bit four-channel texels in memory,
// stored with its four channels, none sampled as one (alpha in place for
// `alphaAlone`).
bool keepsPaintableTexels(const osg::Texture2D &texture, bool alphaAlone)
{
    const osg::Image *image = texture.getImage();
    if (!image || !image->data() || image->r() != 1 || image->s() <= 0 || image->t() <= 0)
        return false;
    const osg::Vec4i swizzle = texture.getSwizzle();
    if (alphaAlone ? swizzle[3] != GL_ALPHA
                   : swizzle[0] == GL_ONE || swizzle[1] == GL_ONE || swizzle[2] == GL_ONE || swizzle[3] == GL_ONE)
        return false;
    const GLint stored = texture.getInternalFormatMode() == osg::Texture::USE_IMAGE_DATA_FORMAT
                             ? image->getInternalTextureFormat()
                             : texture.getInternalFormat();
    const GLenum format = image->getPixelFormat();
    const GLenum type = image->getDataType();
    return (stored == GL_RGBA || stored == GL_RGBA8 || stored == GL_BGRA) && (format == GL_BGRA || format == GL_RGBA)
           && (type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_INT_8_8_8_8_REV);
}

// The bits of a texel of such a picture that paint it: its alpha
// (`alphaAlone`) or any. Both layouts keep alpha in the fourth byte.
std::uint32_t paintingBits(bool alphaAlone)
{
    if (!alphaAlone)
        return ~std::uint32_t(0);
    std::uint32_t bits = 0;
    const unsigned char bytes[4] = {0, 0, 0, 0xff};
    std::memcpy(&bits, bytes, sizeof bits);
    return bits;
}

bool paintedTexel(const unsigned char *row, int x, std::uint32_t bits)
{
    std::uint32_t value = 0;
    std::memcpy(&value, row + 4 * std::size_t(x), sizeof value);
    return (value & bits) != 0;
}

// The box of such a picture's texels whose alpha (`alphaAlone`) or any of
// whose bytes is not zero; none where nothing is.
std::optional<TexelAlignedSampling::TexelBox> paintedTexelsOf(const osg::Image &image, bool alphaAlone)
{
    const std::uint32_t painted = paintingBits(alphaAlone);
    TexelAlignedSampling::TexelBox box {image.s(), -1, image.t(), -1};
    for (int y = 0; y < image.t(); ++y) {
        const unsigned char *row = image.data(0, y);
        const auto texel = [&](int x) { return paintedTexel(row, x, painted); };
        int first = 0;
        while (first < image.s() && !texel(first))
            ++first;
        if (first == image.s())
            continue;
        int last = image.s() - 1;
        while (!texel(last))
            --last;
        box[0] = std::min(box[0], first);
        box[1] = std::max(box[1], last + 1);
        box[2] = std::min(box[2], y);
        box[3] = y + 1;
    }
    if (box[1] < 0)
        return std::nullopt;
    return box;
}

// A clear box takes the place of one draw only where it saves at least a
// quarter of the painted box: the strips around it are up to four draws.
bool worthDrawingAround(const TexelAlignedSampling::TexelBox &clear, const TexelAlignedSampling::TexelBox &painted)
{
    const long clearArea = long(clear[1] - clear[0]) * (clear[3] - clear[2]);
    const long paintedArea = long(painted[1] - painted[0]) * (painted[3] - painted[2]);
    return 4 * clearArea >= paintedArea;
}

using WindowBox = std::array<GLint, 4>;

// `box` (x, y, width, height) within the scissor box set, where one is set.
WindowBox withinScissor(WindowBox box, bool scissoring, const GLint set[4])
{
    if (!scissoring)
        return box;
    const GLint right = std::min(box[0] + box[2], set[0] + set[2]);
    const GLint top = std::min(box[1] + box[3], set[1] + set[3]);
    box[0] = std::max(box[0], set[0]);
    box[1] = std::max(box[1], set[1]);
    box[2] = std::max(0, right - box[0]);
    box[3] = std::max(0, top - box[1]);
    return box;
}

// The window box of texels (left, right, bottom, top) of a quad that maps
// window pixels onto texels one to one along its sides: texel edges fall on
// pixel edges.
WindowBox texelsInWindow(const CornerMap &map, const TexelAlignedSampling::TexelBox &box)
{
    const osg::Vec2d a((box[0] - map.value0.x()) / map.m00, (box[2] - map.value0.y()) / map.m11);
    const osg::Vec2d b((box[1] - map.value0.x()) / map.m00, (box[3] - map.value0.y()) / map.m11);
    return WindowBox {GLint(std::lround(map.window0.x() + std::min(a.x(), b.x()))),
                      GLint(std::lround(map.window0.y() + std::min(a.y(), b.y()))),
                      GLint(std::lround(std::abs(b.x() - a.x()))), GLint(std::lround(std::abs(b.y() - a.y())))};
}

// `outer` less `clear` (inside it): below and above it across the whole
// width, and left and right of it beside it; each pixel in one at most.
std::array<WindowBox, 4> stripsAround(const WindowBox &outer, const WindowBox &clear)
{
    const GLint outerRight = outer[0] + outer[2];
    const GLint outerTop = outer[1] + outer[3];
    const GLint clearRight = clear[0] + clear[2];
    const GLint clearTop = clear[1] + clear[3];
    return {{{outer[0], outer[1], outer[2], clear[1] - outer[1]},
             {outer[0], clearTop, outer[2], outerTop - clearTop},
             {outer[0], clear[1], clear[0] - outer[0], clear[3]},
             {clearRight, clear[1], outerRight - clearRight, clear[3]}}};
}

} // namespace

namespace {

// The boxes (the first `count` of `boxes`) within a scissor already set,
// those left empty dropped.
TexelAlignedSampling::WindowBoxes withinScissorSet(const std::array<WindowBox, 4> &boxes, int count, bool aroundClear)
{
    TexelAlignedSampling::WindowBoxes drawn;
    drawn.aroundClear = aroundClear;
    const bool scissoring = glIsEnabled(GL_SCISSOR_TEST);
    GLint set[4] = {0, 0, 0, 0};
    if (scissoring)
        glGetIntegerv(GL_SCISSOR_BOX, set);
    for (int i = 0; i < count; ++i) {
        const WindowBox box = withinScissor(boxes[std::size_t(i)], scissoring, set);
        if (box[2] > 0 && box[3] > 0)
            drawn.boxes[std::size_t(drawn.count++)] = box;
    }
    return drawn;
}

} // namespace

namespace {

// Whether nothing but the colour write of the fragments decides the pixels
// a draw writes onto the bound draw frame buffer: no depth, stencil or alpha
// test, clip plane, face culling, logic op, sRGB write, stipple, discarded
// rasterisation or multisampling, every channel written, an 8-bit RGBA
// colour attachment of a frame-buffer object drawn into alone.
bool onlyTheColourWriteCounts()
{
    for (const GLenum mode :
         {GLenum(GL_DEPTH_TEST), GLenum(GL_STENCIL_TEST), GLenum(GL_ALPHA_TEST), GLenum(GL_CULL_FACE),
          GLenum(GL_COLOR_LOGIC_OP), GLenum(GL_FRAMEBUFFER_SRGB), GLenum(GL_POLYGON_STIPPLE),
          GLenum(GL_RASTERIZER_DISCARD), GLenum(GL_CLIP_PLANE0), GLenum(GL_CLIP_PLANE1), GLenum(GL_CLIP_PLANE2),
          GLenum(GL_CLIP_PLANE3), GLenum(GL_CLIP_PLANE4), GLenum(GL_CLIP_PLANE5)})
        if (glIsEnabled(mode))
            return false;
    GLboolean channels[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, channels);
    if (!channels[0] || !channels[1] || !channels[2] || !channels[3])
        return false;
    GLint polygonModes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    GLint drawBuffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    GLint sampleBuffers = 1;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (polygonModes[0] != GL_FILL || polygonModes[1] != GL_FILL || framebuffer == 0
        || drawBuffer != GL_COLOR_ATTACHMENT0 || sampleBuffers != 0)
        return false;
    for (const GLenum bits :
         {GLenum(GL_RED_BITS), GLenum(GL_GREEN_BITS), GLenum(GL_BLUE_BITS), GLenum(GL_ALPHA_BITS)}) {
        GLint value = 0;
        glGetIntegerv(bits, &value);
        if (value != 8)
            return false;
    }
    return true;
}

// Whether the bound texture of `target` on the active unit is sampled as
// stored (no swizzle).
bool sampledAsStored(GLenum target)
{
    GLint swizzle[4] = {0, 0, 0, 0};
    glGetTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    return swizzle[0] == GL_RED && swizzle[1] == GL_GREEN && swizzle[2] == GL_BLUE && swizzle[3] == GL_ALPHA;
}

// The leaves a render bin draws first, in its order (its bins before 0,
// its own leaves, its bins from 0 on, as RenderBin::drawImplementation
// goes), up to `most`; false where a bin on the way draws through a
// callback of its own, so its order is not known.
bool leadingLeavesOf(const osgUtil::RenderBin &bin, std::vector<const osgUtil::RenderLeaf *> *leaves, std::size_t most)
{
    const auto ofBins = [&](bool below) {
        for (const auto &[number, inner] : bin.getRenderBinList()) {
            if ((number < 0) != below || !inner || leaves->size() >= most)
                continue;
            if (inner->getDrawCallback() || !leadingLeavesOf(*inner, leaves, most))
                return false;
        }
        return true;
    };
    if (!ofBins(true))
        return false;
    for (const osgUtil::RenderLeaf *leaf : bin.getRenderLeafList())
        if (leaves->size() < most)
            leaves->push_back(leaf);
    for (const osgUtil::StateGraph *graph : bin.getStateGraphList())
        for (const osg::ref_ptr<osgUtil::RenderLeaf> &leaf : graph ? graph->_leaves : osgUtil::StateGraph::LeafList())
            if (leaves->size() < most)
                leaves->push_back(leaf.get());
    return ofBins(false);
}

} // namespace

// Draws a render stage, handing its clear to its first quad where that quad
// samples texels for pixels.
class TexelAlignedSampling::StageDraw : public osgUtil::RenderBin::DrawCallback
{
public:
    // Quads that draw nothing (a hidden shadow) may come before the picture.
    static constexpr std::size_t kMostLeadingQuads = 8;

    void drawImplementation(osgUtil::RenderBin *bin, osg::RenderInfo &renderInfo,
                            osgUtil::RenderLeaf *&previous) override
    {
        auto *stage = dynamic_cast<osgUtil::RenderStage *>(bin);
        // The quads with this callback the stage draws first, in order: the
        // clear goes to the first, which hands it on where it draws nothing.
        std::vector<const TexelAlignedSampling *> leading;
        const osg::ColorMask *channels = stage ? stage->getColorMask() : nullptr;
        if (stage && stage->getClearMask() == GL_COLOR_BUFFER_BIT && stage->getViewport()
            && (!channels
                || (channels->getRedMask() && channels->getGreenMask() && channels->getBlueMask()
                    && channels->getAlphaMask()))) {
            std::vector<const osgUtil::RenderLeaf *> leaves;
            if (leadingLeavesOf(*stage, &leaves, kMostLeadingQuads))
                for (const osgUtil::RenderLeaf *leaf : leaves) {
                    const osg::Drawable *drawable = leaf ? leaf->getDrawable() : nullptr;
                    const auto *sampling = drawable
                                               ? dynamic_cast<const TexelAlignedSampling *>(drawable->getDrawCallback())
                                               : nullptr;
                    // Each quad once: one drawn twice would hand the clear
                    // back to itself.
                    if (!sampling || std::find(leading.begin(), leading.end(), sampling) != leading.end())
                        break;
                    leading.push_back(sampling);
                }
        }
        if (leading.empty()) {
            bin->drawImplementation(renderInfo, previous);
            return;
        }
        const osg::Viewport &viewport = *stage->getViewport();
        for (std::size_t i = 0; i + 1 < leading.size(); ++i)
            leading[i]->m_clearHandedOnTo = leading[i + 1];
        leading.front()->m_stageClear = StageClear {
            stage->getClearColor(),
            {GLint(viewport.x()), GLint(viewport.y()), GLint(viewport.width()), GLint(viewport.height())}};
        stage->setClearMask(0);
        bin->drawImplementation(renderInfo, previous);
        stage->setClearMask(GL_COLOR_BUFFER_BIT);
        // The first leaf always draws (RenderLeaf::render) and takes the
        // clear; the last of these makes it where no quad before drew.
        for (const TexelAlignedSampling *sampling : leading) {
            sampling->m_stageClear.reset();
            sampling->m_clearHandedOnTo = nullptr;
        }
    }
};

namespace {

// Hands the camera's render stage the drawing above during each cull.
class StageDrawSetter : public osg::NodeCallback
{
public:
    explicit StageDrawSetter(osgUtil::RenderBin::DrawCallback *draw)
        : m_draw(draw)
    {}

    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override
    {
        if (auto *cull = visitor ? visitor->asCullVisitor() : nullptr) {
            osgUtil::RenderStage *stage = cull->getCurrentRenderStage();
            if (stage && stage->getCamera() == node && stage->getDrawCallback() != m_draw.get())
                stage->setDrawCallback(m_draw.get());
        }
        traverse(node, visitor);
    }

private:
    osg::ref_ptr<osgUtil::RenderBin::DrawCallback> m_draw;
};

} // namespace

void TexelAlignedSampling::leaveOutClearsBeforeFullCopies(osg::Camera &camera)
{
    if (camera.getCullCallback())
        return;
    camera.setCullCallback(new StageDrawSetter(new StageDraw));
}

void TexelAlignedSampling::clearAsTheStage(const StageClear &clear)
{
    // Through the viewport's scissor box, every channel written, as the
    // stage clears; the state the draw found is put back.
    const GLboolean scissoring = glIsEnabled(GL_SCISSOR_TEST);
    GLint scissor[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    GLboolean channels[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, channels);
    GLfloat colour[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    glScissor(clear.viewport[0], clear.viewport[1], clear.viewport[2], clear.viewport[3]);
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(clear.colour.r(), clear.colour.g(), clear.colour.b(), clear.colour.a());
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glColorMask(channels[0], channels[1], channels[2], channels[3]);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    if (!scissoring)
        glDisable(GL_SCISSOR_TEST);
}

std::optional<TexelAlignedSampling::RowCopy> TexelAlignedSampling::rowCopyOf(const osg::State &state,
                                                                             const Sampled &sampled,
                                                                             const osg::Vec2d window[4],
                                                                             const osg::Vec2d texels[4])
{
    const osg::Viewport *viewport = state.getCurrentViewport();
    const osg::GLExtensions *extensions = state.get<osg::GLExtensions>();
    if (sampled.target != GL_TEXTURE_2D || !sampled.opaque || !viewport || !extensions
        || !extensions->isFrameBufferObjectSupported || !extensions->glBlitFramebuffer
        || !sampledAsStored(GL_TEXTURE_2D) || (glIsEnabled(GL_BLEND) && !anOpaqueSourceReplacesTheTarget())
        || !onlyTheColourWriteCounts())
        return std::nullopt;
    // Texel rows and columns run as the window's (no mirroring): a copy
    // keeps their order.
    const std::optional<CornerMap> map = cornerMap(window, texels);
    if (!map || map->m00 <= 0.0 || map->m11 <= 0.0)
        return std::nullopt;
    const auto [left, right, bottom, top] = windowBounds(window);
    RowCopy copy;
    copy.box = {GLint(std::lround(left)), GLint(std::lround(bottom)), GLint(std::lround(right - left)),
                GLint(std::lround(top - bottom))};
    const osg::Vec2d from = (*map)(osg::Vec2d(copy.box[0], copy.box[1]));
    copy.texels = {GLint(std::lround(from.x())), GLint(std::lround(from.y())), copy.box[2], copy.box[3]};
    const std::array<GLint, 4> view {GLint(viewport->x()), GLint(viewport->y()), GLint(viewport->width()),
                                     GLint(viewport->height())};
    // Within the viewport (the draw is clipped to it), within the texture
    // (the draw would clamp outside it), and within a scissor box set.
    const auto inside = [&](const std::array<GLint, 4> &inner, const GLint outer[4]) {
        return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[0] + inner[2] <= outer[0] + outer[2]
               && inner[1] + inner[3] <= outer[1] + outer[3];
    };
    const GLint texture[4] = {0, 0, GLint(sampled.texelsPerUnit.x()), GLint(sampled.texelsPerUnit.y())};
    GLint scissor[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    if (copy.box[2] <= 0 || copy.box[3] <= 0 || !inside(copy.box, view.data()) || !inside(copy.texels, texture)
        || (glIsEnabled(GL_SCISSOR_TEST) && !inside(copy.box, scissor)))
        return std::nullopt;
    copy.wholeViewport = copy.box == view;
    return copy;
}

bool TexelAlignedSampling::copyRows(osg::State &state, const Sampled &sampled, const RowCopy &copy) const
{
    const osg::GLExtensions *extensions = state.get<osg::GLExtensions>();
    const unsigned context = state.getContextID();
    if (m_readFramebuffers.size() <= context)
        m_readFramebuffers.resize(context + 1, 0);
    GLuint &read = m_readFramebuffers[context];
    if (read == 0)
        extensions->glGenFramebuffers(1, &read);
    if (read == 0)
        return false;
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    extensions->glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    extensions->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sampled.name, 0);
    const bool complete = extensions->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // The scissor box holds the copy where it is on (checked): it is
        // left off for the copy, which it would otherwise take through the
        // driver's drawing road.
        const GLboolean scissoring = glIsEnabled(GL_SCISSOR_TEST);
        if (scissoring)
            glDisable(GL_SCISSOR_TEST);
        extensions->glBlitFramebuffer(copy.texels[0], copy.texels[1], copy.texels[0] + copy.texels[2],
                                      copy.texels[1] + copy.texels[3], copy.box[0], copy.box[1],
                                      copy.box[0] + copy.box[2], copy.box[1] + copy.box[3], GL_COLOR_BUFFER_BIT,
                                      GL_NEAREST);
        if (scissoring)
            glEnable(GL_SCISSOR_TEST);
    }
    // The texture is not kept attached: a texture deleted while attached
    // to a frame buffer not bound would live on.
    extensions->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    extensions->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    return complete;
}

std::optional<TexelAlignedSampling::TexelBox> TexelAlignedSampling::clearTexelsWithin(const osg::Image &image,
                                                                                      const TexelBox &painted,
                                                                                      bool alphaAlone)
{
    const std::uint32_t bits = paintingBits(alphaAlone);
    const int middleX = (painted[0] + painted[1]) / 2;
    const int middleY = (painted[2] + painted[3]) / 2;
    if (painted[1] <= painted[0] || painted[3] <= painted[2] || middleX < 0 || middleX >= image.s() || middleY < 0
        || middleY >= image.t())
        return std::nullopt;
    // Rows are added in pairs around the middle row; each narrows the clear
    // span through the middle column that every row so far shares.
    int left = painted[0];
    int right = painted[1];
    std::optional<TexelBox> best;
    long bestArea = 0;
    const auto narrowTo = [&](int y) {
        const unsigned char *row = image.data(0, y);
        if (paintedTexel(row, middleX, bits))
            return false;
        for (int x = middleX - 1; x >= left; --x)
            if (paintedTexel(row, x, bits)) {
                left = x + 1;
                break;
            }
        for (int x = middleX + 1; x < right; ++x)
            if (paintedTexel(row, x, bits)) {
                right = x;
                break;
            }
        return true;
    };
    if (!narrowTo(middleY))
        return std::nullopt;
    for (int reach = 0;; ++reach) {
        const long area = long(right - left) * (2 * reach + 1);
        if (area > bestArea) {
            bestArea = area;
            best = TexelBox {left, right, middleY - reach, middleY + reach + 1};
        }
        const int below = middleY - reach - 1;
        const int above = middleY + reach + 1;
        if (below < painted[2] || above >= painted[3] || !narrowTo(below) || !narrowTo(above))
            break;
    }
    return best;
}

std::optional<TexelAlignedSampling::TexelBox> TexelAlignedSampling::paintedTexels(const osg::Texture2D &texture,
                                                                                  bool alphaAlone)
{
    return keepsPaintableTexels(texture, alphaAlone) ? paintedTexelsOf(*texture.getImage(), alphaAlone) : std::nullopt;
}

bool TexelAlignedSampling::mapsTexelForPixel(const osg::Vec2d window[4], const osg::Vec2d texels[4])
{
    const std::optional<CornerMap> map = cornerMap(window, texels);
    if (!map || !unit(map->m00) || !none(map->m01) || !none(map->m10) || !unit(map->m11))
        return false;
    // Pixel centres (k + 0.5) land on texel centres (j + 0.5) when the
    // window origin maps onto a whole texel coordinate.
    const osg::Vec2d origin = (*map)(osg::Vec2d(0, 0));
    return whole(origin.x()) && whole(origin.y());
}

bool TexelAlignedSampling::coversEveryPixel(const osg::Vec2d window[4], const osg::Vec2d points[4],
                                            const osg::Vec2d &halfSize)
{
    const std::optional<CornerMap> map = cornerMap(window, points);
    if (!map)
        return false;
    // The shader's coverage is clamp(0.5 - distance) with square corners:
    // one wherever |p| <= |halfSize| - 0.5 on both axes, a box. The quad
    // lies on whole pixels (one texel a pixel), so its pixel centres lie
    // within the box of its corners moved half a pixel inwards, and the
    // outline coordinates are affine across it: those four suffice.
    const auto [left, right, bottom, top] = windowBounds(window);
    // A thousandth of a point short of full coverage rounds to the same byte.
    const double limitX = std::abs(halfSize.x()) - 0.5 + 1e-4;
    const double limitY = std::abs(halfSize.y()) - 0.5 + 1e-4;
    for (const double x : {left + 0.5, right - 0.5})
        for (const double y : {bottom + 0.5, top - 0.5}) {
            const osg::Vec2d p = (*map)(osg::Vec2d(x, y));
            if (std::abs(p.x()) > limitX || std::abs(p.y()) > limitY)
                return false;
        }
    return true;
}

void TexelAlignedSampling::attachTo(osg::Geometry &quad)
{
    quad.setUseDisplayList(false);
    quad.setUseVertexBufferObjects(true);
    quad.setDrawCallback(new TexelAlignedSampling);
}

TexelAlignedSampling::TexelAlignedSampling()
    : m_plainCopy(new osg::Program)
    , m_wholeCopy(new osg::Program)
    , m_plainRectangleCopy(new osg::Program)
{
    m_plainCopy->setName("Texel for pixel copy");
    m_plainCopy->addShader(new osg::Shader(osg::Shader::FRAGMENT, kPlainCopySource));
    m_wholeCopy->setName("Texel for pixel copy at full opacity");
    m_wholeCopy->addShader(new osg::Shader(osg::Shader::FRAGMENT, kWholeCopySource));
    m_plainRectangleCopy->setName("Texel for pixel rectangle copy");
    m_plainRectangleCopy->addShader(new osg::Shader(osg::Shader::FRAGMENT, kPlainRectangleCopySource));
}

void TexelAlignedSampling::resizeGLObjectBuffers(unsigned int maxSize)
{
    m_plainCopy->resizeGLObjectBuffers(maxSize);
    m_wholeCopy->resizeGLObjectBuffers(maxSize);
    m_plainRectangleCopy->resizeGLObjectBuffers(maxSize);
}

void TexelAlignedSampling::releaseGLObjects(osg::State *state) const
{
    // The read frame buffers go with the context's current state alone: a
    // context not current (a release for all) drops the names, which the
    // context's own deletion frees.
    if (state) {
        const unsigned context = state->getContextID();
        const osg::GLExtensions *extensions = state->get<osg::GLExtensions>();
        if (context < m_readFramebuffers.size() && m_readFramebuffers[context] != 0 && extensions
            && extensions->glDeleteFramebuffers)
            extensions->glDeleteFramebuffers(1, &m_readFramebuffers[context]);
        if (context < m_readFramebuffers.size())
            m_readFramebuffers[context] = 0;
    } else {
        m_readFramebuffers.clear();
    }
    m_plainCopy->releaseGLObjects(state);
    m_wholeCopy->releaseGLObjects(state);
    m_plainRectangleCopy->releaseGLObjects(state);
}

std::optional<TexelAlignedSampling::WindowBoxes> TexelAlignedSampling::paintedWindowBoxes(
    const osg::State &state, const Sampled &sampled, const osg::Vec2d window[4], const osg::Vec2d texels[4]) const
{
    if (sampled.target != GL_TEXTURE_2D)
        return std::nullopt;
    const osg::StateAttribute *attribute = state.getLastAppliedTextureAttribute(0, osg::StateAttribute::TEXTURE);
    const auto *texture = dynamic_cast<const osg::Texture2D *>(attribute);
    const osg::Image *image = texture ? texture->getImage() : nullptr;
    const unsigned context = state.getContextID();
    // The picture in memory is what the driver samples: the texture bound
    // is this one's, its upload is of the picture's last change, and it is
    // of level 0's size.
    const osg::Texture::TextureObject *object = texture ? texture->getTextureObject(context) : nullptr;
    if (!image || !object || object->id() != sampled.name || texture->getSubloadCallback()
        || texture->getModifiedCount(context) != image->getModifiedCount()
        || osg::Vec2d(image->s(), image->t()) != sampled.texelsPerUnit || !keepsPaintableTexels(*texture, false)
        || !aClearSourceKeepsTheTarget())
        return std::nullopt;
    if (m_paintedImage != image || m_paintedModified != image->getModifiedCount()) {
        m_painted = paintedTexelsOf(*image, false);
        m_clear = m_painted ? clearTexelsWithin(*image, *m_painted, false) : std::nullopt;
        if (m_clear && !worthDrawingAround(*m_clear, *m_painted))
            m_clear.reset();
        m_paintedImage = image;
        m_paintedModified = image->getModifiedCount();
    }
    // Nothing painted: a draw of no pixel.
    WindowBoxes drawn;
    if (!m_painted)
        return drawn;
    // The quad maps window pixels onto texels one to one along its sides,
    // so texel edges fall on pixel edges.
    const std::optional<CornerMap> map = cornerMap(window, texels);
    if (!map)
        return std::nullopt;
    const WindowBox painted = texelsInWindow(*map, *m_painted);
    if (!m_clear)
        return withinScissorSet({painted}, 1, false);
    return withinScissorSet(stripsAround(painted, texelsInWindow(*map, *m_clear)), 4, true);
}

std::optional<TexelAlignedSampling::WindowBoxes> TexelAlignedSampling::boxesAroundClearArea(
    const Sampled &sampled, const osg::Vec2d window[4], const osg::Vec2d texels[4]) const
{
    if (!m_clearArea || !aClearSourceKeepsTheTarget())
        return std::nullopt;
    const std::optional<CornerMap> map = cornerMap(window, texels);
    if (!map)
        return std::nullopt;
    // The whole texels inside the area.
    const osg::Vec4f &area = *m_clearArea;
    const TexelBox clear {int(std::ceil(area[0] * sampled.texelsPerUnit.x() - kTexelTolerance)),
                          int(std::floor(area[1] * sampled.texelsPerUnit.x() + kTexelTolerance)),
                          int(std::ceil(area[2] * sampled.texelsPerUnit.y() - kTexelTolerance)),
                          int(std::floor(area[3] * sampled.texelsPerUnit.y() + kTexelTolerance))};
    if (clear[1] <= clear[0] || clear[3] <= clear[2])
        return std::nullopt;
    // The whole pixels the quad touches, around the area's pixels within it.
    const auto [left, right, bottom, top] = windowBounds(window);
    const WindowBox quad {GLint(std::floor(left)), GLint(std::floor(bottom)),
                          GLint(std::ceil(right)) - GLint(std::floor(left)),
                          GLint(std::ceil(top)) - GLint(std::floor(bottom))};
    WindowBox inside = texelsInWindow(*map, clear);
    const GLint insideRight = std::min(inside[0] + inside[2], quad[0] + quad[2]);
    const GLint insideTop = std::min(inside[1] + inside[3], quad[1] + quad[3]);
    inside[0] = std::max(inside[0], quad[0]);
    inside[1] = std::max(inside[1], quad[1]);
    inside[2] = insideRight - inside[0];
    inside[3] = insideTop - inside[1];
    if (inside[2] <= 0 || inside[3] <= 0)
        return std::nullopt;
    return withinScissorSet(stripsAround(quad, inside), 4, true);
}

const osg::Program *TexelAlignedSampling::plainItemProgram(const osg::State &state, const osg::Geometry &quad,
                                                           GLenum target, bool alphaIsOne, const osg::Vec2d window[4])
{
    const auto *program = dynamic_cast<const osg::Program *>(
        state.getLastAppliedAttribute(osg::StateAttribute::PROGRAM));
    if (!program || program->getNumShaders() != 1
        || program->getShader(0)->getName() != BaseOSGMediaItem::kFragmentShaderName
        || !currentUniform(state, quad, samplerName(target)))
        return nullptr;
    // Code the defines leave out, or uniforms that make it do nothing.
    if (!isDefined(state, BaseOSGMediaItem::kWithoutReflectionDefine)
        || !isDefined(state, BaseOSGMediaItem::kWithoutBorderDefine)
        || !(isDefined(state, OSGViewController::kCanvasOnlyDefine)
             || !uniformValue(state, quad, OSGViewController::kUseAlphaOffCanvasUniform, false))
        || !(isDefined(state, BaseOSGMediaItem::kWithoutColourTableDefine)
             || !uniformValue(state, quad, "useColourCorrection", false)
             || uniformValue(state, quad, "lutSize", 0.0f) <= 1.0f))
        return nullptr;
    // A premultiplied source is unpremultiplied and premultiplied again; a
    // straight one is premultiplied, which changes nothing only where its
    // alpha samples as one (unit 0 is active and bound).
    const bool premultiplied = !isDefined(state, BaseOSGMediaItem::kStraightSourceDefine)
                               && uniformValue(state, quad, "sourceIsPremultipliedAlpha", false);
    if (!premultiplied && !alphaIsOne)
        return nullptr;
    // Square corners, and every pixel fully inside the outline.
    const auto *corners = dynamic_cast<const osg::Vec2Array *>(quad.getTexCoordArray(1));
    if (!currentUniform(state, quad, "opacity") || uniformValue(state, quad, "cornerRadius", 1.0f) > 0.0f || !corners
        || corners->size() != 4)
        return nullptr;
    const osg::Vec2d points[4] = {(*corners)[0], (*corners)[1], (*corners)[2], (*corners)[3]};
    const osg::Vec2f halfSize = uniformValue(state, quad, "mediaHalfSize", osg::Vec2f());
    return coversEveryPixel(window, points, halfSize) ? program : nullptr;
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
    const auto *provided = dynamic_cast<const CustomTexture2D *>(texture);
    sampled.opaque = provided && provided->appliedTextureIsOpaque();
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
    // The stage's clear handed to this draw: made before anything is drawn,
    // unless a copy of rows over the whole viewport writes every pixel.
    std::optional<StageClear> stageClear = std::exchange(m_stageClear, std::nullopt);
    const auto clearFirst = [&stageClear] {
        if (stageClear)
            clearAsTheStage(*stageClear);
        stageClear.reset();
    };
    // An item faded out (a live label between key presses, a caption before
    // its fade in) would leave every pixel as it is under a blend that keeps
    // the target where the source is clear: it is not drawn.
    if (state && geometry && itemShaderDrawsClear(*state, *geometry) && aClearSourceKeepsTheTarget()) {
        // Nothing drawn: the next quad of the stage clears, or this one.
        if (stageClear && m_clearHandedOnTo)
            m_clearHandedOnTo->m_stageClear = std::exchange(stageClear, std::nullopt);
        clearFirst();
        m_clearDrawsLeftOut.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    bool aligned = vertices && coordinates && viewport && vertices->size() == 4 && coordinates->size() == 4;
    Sampled sampled;
    osg::Vec2d window[4];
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
    osg::Vec2d texels[4];
    if (aligned) {
        const osg::Matrixd toClip = state->getModelViewMatrix() * state->getProjectionMatrix();
        // A shadow's vertex program moves its quad by the shadow's offset
        // (x across, z up in the quad's plane): the quad lands there.
        const osg::Vec2f moved = uniformValue(*state, *geometry, "shadowOffset", osg::Vec2f());
        double depth = 0.0;
        for (int i = 0; i < 4 && aligned; ++i) {
            const osg::Vec3f &vertex = (*vertices)[i];
            const osg::Vec4d clip = osg::Vec4d(vertex.x() + moved.x(), vertex.y(), vertex.z() + moved.y(), 1.0)
                                    * toClip;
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
        clearFirst();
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
    // Where the item shader would give texel times opacity, the draw uses
    // a program that is only that, with the item's own uniforms; the item's
    // program is applied again afterwards, so the state's record stays true.
    const bool alphaIsOne = sampled.opaque || alphaSamplesAsOne(sampled.target);
    const osg::Program *itemProgram = plainItemProgram(*state, *geometry, sampled.target, alphaIsOne, window);
    bool plain = false;
    const bool fullOpacity = itemProgram && uniformValue(*state, *geometry, "opacity", 0.0f) == 1.0f;
    if (itemProgram) {
        state->applyAttribute(sampled.target != GL_TEXTURE_2D ? m_plainRectangleCopy.get()
                              : fullOpacity                   ? m_wholeCopy.get()
                                                              : m_plainCopy.get());
        const osg::Program::PerContextProgram *copy = state->getLastAppliedProgramObject();
        plain = copy && copy->isLinked();
        if (plain) {
            for (const char *name : {samplerName(sampled.target), "opacity"})
                if (const osg::Uniform *uniform = currentUniform(*state, *geometry, name))
                    copy->apply(*uniform);
        } else {
            state->applyAttribute(itemProgram);
        }
    }
    // The draw runs with unit 0 active, as the state is told.
    state->setActiveTextureUnit(0);
    glActiveTexture(GL_TEXTURE0);
    // A plain copy at full opacity of a picture whose alpha samples as one
    // gives fragments of alpha one, which such a blend writes as they are:
    // drawn without blending, the software renderer writes the pixels
    // without reading the target first.
    const bool opaque = plain && fullOpacity && alphaIsOne && glIsEnabled(GL_BLEND)
                        && anOpaqueSourceReplacesTheTarget();
    if (opaque)
        glDisable(GL_BLEND);
    const std::optional<WindowBoxes> narrowed = plain ? paintedWindowBoxes(*state, sampled, window, texels)
                                                      : boxesAroundClearArea(sampled, window, texels);
    // The plain copy at full opacity of an opaque picture, as a copy of rows
    // where that gives the same bytes.
    const std::optional<RowCopy> rows = plain && !narrowed && fullOpacity ? rowCopyOf(*state, sampled, window, texels)
                                                                          : std::nullopt;
    if (stageClear && rows && rows->wholeViewport) {
        stageClear.reset();
        m_stageClearsLeftOut.fetch_add(1, std::memory_order_relaxed);
    }
    clearFirst();
    if (rows && copyRows(*state, sampled, *rows)) {
        m_rowCopies.fetch_add(1, std::memory_order_relaxed);
    } else if (narrowed) {
        // Each pixel lies in one box at most: drawn once, as by the one draw.
        const GLboolean scissoring = glIsEnabled(GL_SCISSOR_TEST);
        GLint scissor[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        if (!scissoring)
            glEnable(GL_SCISSOR_TEST);
        for (int i = 0; i < narrowed->count; ++i) {
            const std::array<GLint, 4> &box = narrowed->boxes[std::size_t(i)];
            glScissor(box[0], box[1], box[2], box[3]);
            drawable->drawImplementation(renderInfo);
        }
        glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
        if (!scissoring)
            glDisable(GL_SCISSOR_TEST);
        if (!plain)
            m_drawsAroundClearArea.fetch_add(1, std::memory_order_relaxed);
        else
            m_narrowedCopies.fetch_add(1, std::memory_order_relaxed);
        if (plain && narrowed->aroundClear)
            m_copiesAroundClear.fetch_add(1, std::memory_order_relaxed);
    } else {
        drawable->drawImplementation(renderInfo);
    }
    if (opaque) {
        glEnable(GL_BLEND);
        m_opaqueCopies.fetch_add(1, std::memory_order_relaxed);
    }
    if (plain) {
        state->applyAttribute(itemProgram);
        m_plainCopies.fetch_add(1, std::memory_order_relaxed);
    }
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
