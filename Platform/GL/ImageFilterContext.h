#pragma once
// Draws filter images (FilterImage, ImageFilter) with the OpenGL context
// current on the calling thread. One context object per QOpenGLContext
// (contextForCurrentGLContext gives the same one for the same context), so
// its programs, its framebuffer object and its pool of intermediate
// textures are made once and reused on every frame.
//
// drawImage evaluates the image's recipe: textures are sampled in place,
// colours become uniforms, the outputs of inner filters (a box blur feeding
// a dissolve) are drawn first into pooled rectangle textures, and the outer
// filter is drawn as one quad into the framebuffer bound at the call. The
// OpenGL state it touches (program, framebuffer and texture bindings,
// active unit, viewport, array buffer, the two vertex attributes it uses,
// blending, depth, scissor, stencil and face culling) is put back as it
// was, so a scene graph's state tracking stays right.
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

    // What it has made so far (for benchmarks: nothing new after the first frame).
    int texturesMade() const { return m_texturesMade + int(m_pictures.size()); }
    int programsMade() const { return int(m_programs.size()); }
    int framebuffersMade() const { return int(m_fbos.size()); }

private:
    struct Program;
    struct Source;
    struct PooledTexture
    {
        unsigned name = 0;
        int width = 0;
        int height = 0;
        bool inUse = false;
    };

    Program *program(const QString &kernelName, ErrorPtr *error);
    bool resolve(const FilterImagePtr &image, const QRectF &region, Source &source, ErrorPtr *error);
    bool drawOutput(const FilterImage &image, const QRectF &fromRect, const QRectF &ndc, ErrorPtr *error);
    bool drawBoxBlur(const FilterImage &image, const QRectF &fromRect, const QRectF &ndc, ErrorPtr *error);
    bool drawPass(Program &program, const std::vector<Source> &sources, const QRectF &fromRect, const QRectF &ndc,
                  const QRectF &domain, const std::function<void(Program &)> &uniforms);
    bool renderIntoTexture(const std::function<bool(const QRectF &ndc)> &draw, const QRectF &area, unsigned &texture,
                           ErrorPtr *error);
    unsigned acquireTexture(int width, int height);
    void releaseAll();
    void destroyObjects();

    QOpenGLContext *m_context;
    std::map<QString, std::unique_ptr<Program>> m_programs;
    std::vector<PooledTexture> m_pool;
    std::map<qint64, unsigned> m_pictures; // uploaded pictures by cache key
    std::vector<unsigned> m_fbos; // one per nesting level of intermediate renders
    unsigned m_vbo = 0;
    int m_texturesMade = 0;
    int m_depth = 0; // nesting of intermediate renders
};

} // namespace plat
