#pragma once
// Draws filter images (FilterImage, ImageFilter) with the OpenGL context
// current on the calling thread. One context object per QOpenGLContext
// (contextForCurrentGLContext gives the same one for the same context), so
// its programs, its framebuffer object and its pool of intermediate
// textures are made once and reused on every frame.
//
// drawImage evaluates the image's recipe: textures are sampled in place,
// colours become uniforms, the outputs of inner filters (a dissolve feeding
// a box blur) are drawn first into pooled rectangle textures, and the outer
// filter is drawn as one quad into the framebuffer bound at the call.
//
// Each pass is as cheap as its images allow (a software renderer pays for
// every texel it reads and every test it makes per pixel): its program is
// made for the way it reads each image (a texture, a colour or nothing; the
// box test left out where the image covers every pixel read; one image read
// once when two inputs are the same), and where the pass's pixels fall
// exactly on texel centres (drawn at one pixel per texel) its textures are
// read through a nearest-texel sampler, which gives the same values as the
// textures' own filtering there at a quarter of the reads.
//
// A box blur of radius R is the mean of the (2R + 1)² box, coordinates
// clamped to the image. Drawn directly it fetches 2R + 1 texels per pixel
// and axis; where the driver renders into float textures it goes through
// running sums instead: per axis a prefix sum (a scan of a few passes, values
// scaled to integers so float32 adds them exactly) and one pass taking the
// difference of two sums plus the clamped edge's share, a cost that hardly
// depends on the radius. Where the driver has array textures and eight
// colour outputs, the scan's first pass reads each pixel once: a fragment
// takes a block of eight pixels and writes its eight running sums into the
// layers of an array texture ("lanes"), which the later passes read; the
// sums of the blocks go through lanes one level up (groups of eight
// blocks), so each block costs two reads instead of eight a pass. With
// lanes, the first scan computes an input drawn by a pixel-local filter (the
// dissolve) in place of reading it from an image drawn first, and the second
// axis's scan computes the first axis's means from its sums as it reads
// them, so neither is ever written at full size.
// The OpenGL state it touches (program, framebuffer, texture and sampler
// bindings, active unit, viewport, array buffer, the two vertex attributes
// it uses, blending, depth, scissor, stencil and face culling) is put back as
// it was, so a scene graph's state tracking stays right.
//
// Threads: the thread that has the context current; no locks (one thread
// draws with a context at a time).
#include "PlatformGLExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/FilterImage.h"

#include <QtCore/QRectF>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QOpenGLContext;

namespace plat {

namespace image_filter_detail {
struct Kernel;
}

class ImageFilterContext;
using ImageFilterContextPtr = std::shared_ptr<ImageFilterContext>;

class PLAT_GL_EXPORT ImageFilterContext
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // Error codes (domain kPlatformErrorDomain).
    static constexpr qint64 kUnknownFilter = PlatformErrorCode::kGLUnknownFilter; // no filter has that name
    static constexpr qint64 kFilterFailed = PlatformErrorCode::kGLFilterFailed; // no program, framebuffer or context

    // The context object of the current OpenGL context (made on first use);
    // null and *error without a current context.
    static ImageFilterContextPtr contextForCurrentGLContext(ErrorPtr *error = nullptr);

    ImageFilterContext(ConstructionKey, QOpenGLContext *context);
    ~ImageFilterContext();
    ImageFilterContext(const ImageFilterContext &) = delete;
    ImageFilterContext &operator=(const ImageFilterContext &) = delete;

    QOpenGLContext *glContext() const { return m_context; }

    // Draws the part fromRect (image pixels) of the image into inRect, a
    // rectangle of the coordinate space that the current viewport spans
    // (viewportSpace; an empty one means inRect itself fills the viewport).
    // False and *error when the context is not current, a filter is unknown
    // (kUnknownFilter) or a program or framebuffer cannot be made
    // (kFilterFailed); nothing is drawn then.
    bool drawImage(const FilterImagePtr &image, const QRectF &inRect, const QRectF &fromRect,
                   const QRectF &viewportSpace = QRectF(), ErrorPtr *error = nullptr);

    // How box blurs are drawn: Automatic takes running sums where the driver
    // renders into float textures, the image is at most kMaxRunningSumsSize
    // pixels each way and the radius is above kDirectBlurRadius, else the
    // direct mean; the running sums' scans write lanes (RunningSumsInLanes)
    // where the driver has array textures and kScanTaps colour outputs
    // (with the folds described at the top of this file).
    // Direct, RunningSums or RunningSumsInLanes force one (tests,
    // benchmarks); RunningSumsInLanes still falls back to RunningSums, and
    // both to Direct, where they cannot run.
    enum class BoxBlurMethod {
        Automatic,
        Direct,
        RunningSums,
        RunningSumsInLanes,
    };
    static constexpr int kDirectBlurRadius = 2;
    static constexpr int kMaxRunningSumsSize = 4096;
    void setBoxBlurMethod(BoxBlurMethod method) { m_boxBlurMethod = method; }
    // The method the last box blur drawn here took (Automatic before any).
    BoxBlurMethod lastBoxBlurMethod() const { return m_lastBoxBlurMethod; }
    // Whether the last box blur computed its input's filter in its first
    // scan instead of drawing that input first.
    bool lastBoxBlurComputedItsInput() const { return m_lastBoxBlurComputedItsInput; }

    // What it has made so far (for benchmarks: nothing new after the first frame).
    int texturesMade() const { return m_texturesMade + int(m_pictures.size()); }
    int programsMade() const { return int(m_programs.size()); }
    int framebuffersMade() const { return int(m_fbos.size()); }

private:
    struct Program;
    struct Source;
    struct KernelInput;
    struct PooledTexture
    {
        unsigned name = 0;
        int width = 0;
        int height = 0;
        bool floating = false; // RGBA32F (running sums), else RGBA8
        int layers = 0; // an array texture of that many layers, else a rectangle texture
        bool inUse = false;
    };

    // The program of the kernel reading its images as `slotKinds` says
    // (fragmentPrelude), made on first use.
    Program *program(const QString &kernelName, const QString &slotKinds, ErrorPtr *error);
    // How a pass reads its sources when it reads the rectangle `reads` at its
    // pixels (readsAway: elsewhere too).
    static QString slotsFor(const std::vector<Source> &sources, const QRectF &reads, bool readsAway);
    bool resolve(const FilterImagePtr &image, const QRectF &region, Source &source, ErrorPtr *error);
    bool drawOutput(const FilterImage &image, const QRectF &fromRect, const QRectF &ndc, ErrorPtr *error);
    bool drawBoxBlur(const FilterImage &image, const QRectF &fromRect, const QRectF &ndc, ErrorPtr *error);
    bool drawBoxBlurDirect(const Source &input, float radius, const QRectF &area, const QRectF &fromRect,
                           const QRectF &ndc, ErrorPtr *error);
    // The blur of `input`, or with `kernelInput` of that kernel's output
    // computed by the first lane scan (lanes only: else *usable is false).
    bool drawBoxBlurBySums(const Source &input, const KernelInput *kernelInput, float radius, const QRectF &area,
                           const QRectF &fromRect, const QRectF &ndc, bool wantLanes, bool &usable, ErrorPtr *error);
    void setKernelUniforms(Program &program, const image_filter_detail::Kernel &kernel, const QVariantMap &inputs);
    bool floatTargetsUsable(unsigned texture);
    // Whether the running sums' scans can write lanes: array textures and
    // kScanTaps colour outputs at once.
    bool laneTexturesPossible();
    // Whether the lane framebuffer takes the layers of `texture` (checked once).
    bool laneTargetsUsable(unsigned texture);
    void bindLaneFramebuffer(unsigned texture);
    bool renderIntoLanes(unsigned texture, int width, int height, const std::function<bool(const QRectF &ndc)> &draw);
    void bindLanes(Program &program, unsigned texture, int width, int height);
    // `reads`: where the pass reads its sources when that is not fromRect
    // (a lane scan of a kernel reads the domain's pixels).
    bool drawPass(const QString &kernelName, const std::vector<Source> &sources, bool readsAway, const QRectF &fromRect,
                  const QRectF &ndc, const QRectF &domain, const std::function<void(Program &)> &uniforms,
                  ErrorPtr *error, const QRectF &reads = QRectF());
    // Whether sampler objects can be bound (OpenGL 3.3 or ARB_sampler_objects).
    bool samplersUsable();
    bool renderIntoTexture(const std::function<bool(const QRectF &ndc)> &draw, const QRectF &area, unsigned &texture,
                           ErrorPtr *error);
    bool renderInto(unsigned texture, int width, int height, const std::function<bool(const QRectF &ndc)> &draw,
                    ErrorPtr *error);
    unsigned acquireTexture(int width, int height, bool floating = false, int layers = 0);
    void releaseTexture(unsigned name);
    void releaseAll();
    void destroyObjects();

    QOpenGLContext *m_context;
    std::map<QString, std::unique_ptr<Program>> m_programs;
    std::vector<PooledTexture> m_pool;
    std::map<qint64, unsigned> m_pictures; // uploaded pictures by cache key
    std::vector<unsigned> m_fbos; // one per nesting level of intermediate renders
    unsigned m_laneFbo = 0; // the lane scans' framebuffer (every layer of an array texture)
    unsigned m_vbo = 0;
    unsigned m_nearestSampler = 0; // for passes whose pixels fall on texel centres
    int m_samplers = 0; // sampler objects: 0 not yet known, 1 yes, -1 no
    int m_texturesMade = 0;
    int m_depth = 0; // nesting of intermediate renders
    int m_floatTargets = 0; // float textures as render targets: 0 not yet known, 1 yes, -1 no
    int m_lanes = 0; // lane scans: 0 not yet known, 1 yes, -1 no
    int m_laneTargets = 0; // float array layers as colour attachments: 0 not yet known, 1 yes, -1 no
    bool m_fusedInputs = true; // the first lane scan may compute a kernel input in place
    BoxBlurMethod m_boxBlurMethod = BoxBlurMethod::Automatic;
    BoxBlurMethod m_lastBoxBlurMethod = BoxBlurMethod::Automatic;
    bool m_lastBoxBlurComputedItsInput = false;
};

} // namespace plat
