#include "Platform/GL/GLFrameReadback.h"

#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLTextureTransfer.h"

#include <QtGui/QOpenGLContext>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace plat {

namespace {

// How long finishing a read may wait for its fence before it is given up.
constexpr GLuint64 kFrameReadbackWaitNanoseconds = 5'000'000'000ull;

ErrorPtr frameReadbackError(qint64 code, const QString &text) { return Error::make(kPlatformErrorDomain, code, text); }

// Drops errors an earlier call left, so the next check sees only our own.
void clearFrameReadbackErrors(const GLFunctions &gl)
{
    for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) {}
}

// Pack settings and bindings a read changes, put back when it ends.
class FrameReadbackPackState
{
public:
    FrameReadbackPackState(const GLFunctions &gl, GLuint framebuffer, GLuint packBuffer)
        : m_gl(gl)
    {
        gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &m_framebuffer);
        gl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &m_packBuffer);
        gl.GetIntegerv(GL_PACK_ROW_LENGTH, &m_rowLength);
        gl.GetIntegerv(GL_PACK_ALIGNMENT, &m_alignment);
        gl.GetIntegerv(GL_PACK_SKIP_ROWS, &m_skipRows);
        gl.GetIntegerv(GL_PACK_SKIP_PIXELS, &m_skipPixels);
        if (static_cast<GLuint>(m_framebuffer) != framebuffer)
            gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        gl.BindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_PACK_SKIP_ROWS, 0);
        gl.PixelStorei(GL_PACK_SKIP_PIXELS, 0);
        m_framebufferChanged = static_cast<GLuint>(m_framebuffer) != framebuffer;
    }
    ~FrameReadbackPackState()
    {
        m_gl.PixelStorei(GL_PACK_ROW_LENGTH, m_rowLength);
        m_gl.PixelStorei(GL_PACK_ALIGNMENT, m_alignment);
        m_gl.PixelStorei(GL_PACK_SKIP_ROWS, m_skipRows);
        m_gl.PixelStorei(GL_PACK_SKIP_PIXELS, m_skipPixels);
        m_gl.BindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(m_packBuffer));
        if (m_framebufferChanged)
            m_gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(m_framebuffer));
    }
    // Rows of the next read are rowBytes apart in the pack buffer.
    void setRowBytes(std::size_t rowBytes, int bytesPerPixel) const
    {
        m_gl.PixelStorei(GL_PACK_ROW_LENGTH, GLint(rowBytes / std::size_t(bytesPerPixel)));
    }
    FrameReadbackPackState(const FrameReadbackPackState &) = delete;
    FrameReadbackPackState &operator=(const FrameReadbackPackState &) = delete;

private:
    const GLFunctions &m_gl;
    GLint m_framebuffer = 0;
    GLint m_packBuffer = 0;
    GLint m_rowLength = 0;
    GLint m_alignment = 4;
    GLint m_skipRows = 0;
    GLint m_skipPixels = 0;
    bool m_framebufferChanged = false;
};

// Binds a pixel-pack buffer for the scope, putting the previous one back.
class FrameReadbackPackBinding
{
public:
    explicit FrameReadbackPackBinding(const GLFunctions &gl)
        : m_gl(gl)
    {
        gl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &m_previous);
    }
    ~FrameReadbackPackBinding() { m_gl.BindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(m_previous)); }
    FrameReadbackPackBinding(const FrameReadbackPackBinding &) = delete;
    FrameReadbackPackBinding &operator=(const FrameReadbackPackBinding &) = delete;

private:
    const GLFunctions &m_gl;
    GLint m_previous = 0;
};

bool isYCbCr420(std::uint32_t pixelFormat)
{
    return pixelFormat == kPixelFormat420YpCbCr8Planar || pixelFormat == kPixelFormat420YpCbCr8BiPlanarVideoRange;
}

// Copies the planes of a frame from the pack buffer's memory (laid out as the
// reader's frames) into a buffer of the same size and format.
bool copyFramePlanes(const std::uint8_t *pixels, const PixelBuffer::Plane *planes, int planeCount,
                     PixelBuffer &destination)
{
    if (!destination.lockBaseAddress(PixelBuffer::LockFlags::ReadWrite))
        return false;
    bool copied = true;
    for (int p = 0; p < planeCount && copied; ++p) {
        std::uint8_t *target = destination.baseAddressOfPlane(p);
        const std::size_t stride = destination.bytesPerRowOfPlane(p);
        const std::size_t rowBytes = std::min(stride, planes[p].bytesPerRow);
        copied = target && destination.heightOfPlane(p) == planes[p].height;
        for (int y = 0; copied && y < planes[p].height; ++y)
            std::memcpy(target + stride * std::size_t(y),
                        pixels + planes[p].offset + planes[p].bytesPerRow * std::size_t(y), rowBytes);
    }
    destination.unlockBaseAddress(PixelBuffer::LockFlags::ReadWrite);
    return copied;
}

} // namespace

// A pack buffer's memory lent to a frame. The frame's last holder marks it
// given back; the reader unmaps it. When the reader is gone first, the loan
// is orphaned and its last holder unmaps and deletes the buffer itself.
struct GLFrameReadback::Loan
{
    static constexpr int kLent = 0;
    static constexpr int kReturned = 1;
    static constexpr int kOrphaned = 2;

    std::atomic<int> state {kReturned};
    GLContextPtr context; // while lent: the mapping lives as long as its context
    GLuint packBuffer = 0;
};

// Entry points beyond GLFunctions: fences (OpenGL 3.2 / ARB_sync; all null
// when the driver has none) and the copy of a frame buffer into a texture.
struct GLFrameReadback::GLEntryPoints
{
    PFNGLFENCESYNCPROC fenceSync = nullptr;
    PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
    PFNGLDELETESYNCPROC deleteSync = nullptr;
    void(APIENTRY *copyTexSubImage2D)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei) = nullptr;
    bool packInvert = false; // GL_MESA_pack_invert: reads may pack rows top first

    bool hasFences() const { return fenceSync && clientWaitSync && deleteSync; }
};

std::unique_ptr<GLFrameReadback> GLFrameReadback::create(const GLContextPtr &context, int width, int height,
                                                         int ringSize, ErrorPtr *error)
{
    Options options;
    options.ringSize = ringSize;
    return create(context, width, height, options, error);
}

std::unique_ptr<GLFrameReadback> GLFrameReadback::create(const GLContextPtr &context, int width, int height,
                                                         const Options &options, ErrorPtr *error)
{
    if (!context) {
        fail(error, frameReadbackError(kNoContext, QStringLiteral("No OpenGL context to read frames from")));
        return nullptr;
    }
    if (options.pixelFormat != kPixelFormat32BGRA && !isYCbCr420(options.pixelFormat)) {
        fail(error, frameReadbackError(kBadFormat, format("Frames cannot be read back as %@",
                                                          PixelBuffer::pixelFormatName(options.pixelFormat))));
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || options.ringSize < kMinRingSize
        || options.ringSize > kMaxRingSize) {
        fail(error, frameReadbackError(kBadSize, format("Frames of %dx%d cannot be read back through %d buffers", width,
                                                        height, options.ringSize)));
        return nullptr;
    }
    GLContextLock lock(context, error);
    if (!lock)
        return nullptr;
    auto readback = std::make_unique<GLFrameReadback>(ConstructionKey(), context, width, height, options);
    const GLFunctions &gl = lock.gl();
    if (QOpenGLContext *qt = context->qtContext()) {
        auto &entryPoints = *readback->m_entryPoints;
        entryPoints.fenceSync = reinterpret_cast<PFNGLFENCESYNCPROC>(qt->getProcAddress("glFenceSync"));
        entryPoints.clientWaitSync = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(qt->getProcAddress("glClientWaitSync"));
        entryPoints.deleteSync = reinterpret_cast<PFNGLDELETESYNCPROC>(qt->getProcAddress("glDeleteSync"));
        if (!entryPoints.hasFences())
            entryPoints.fenceSync = nullptr, entryPoints.clientWaitSync = nullptr, entryPoints.deleteSync = nullptr;
        entryPoints.copyTexSubImage2D = reinterpret_cast<decltype(entryPoints.copyTexSubImage2D)>(
            qt->getProcAddress("glCopyTexSubImage2D"));
        entryPoints.packInvert = qt->hasExtension(QByteArrayLiteral("GL_MESA_pack_invert"));
    }
    if (isYCbCr420(options.pixelFormat)) {
        const QSize encoded = GLYCbCrConverter::encoded420Size(
            width, height, options.pixelFormat == kPixelFormat420YpCbCr8BiPlanarVideoRange);
        GLint largest = 0;
        gl.GetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &largest);
        if (encoded.width() > largest || encoded.height() > largest) {
            fail(error,
                 frameReadbackError(kBadSize,
                                    format("Frames of %dx%d are too large to convert to %@ on the "
                                           "GPU (at most %d rows of planes)",
                                           width, height, PixelBuffer::pixelFormatName(options.pixelFormat), largest)));
            return nullptr;
        }
        if (!readback->m_entryPoints->copyTexSubImage2D) {
            fail(error, frameReadbackError(kBadFormat, QStringLiteral("The OpenGL driver cannot copy frame buffers "
                                                                      "into textures")));
            return nullptr;
        }
        readback->m_converter = GLYCbCrConverter::create(context, error);
        if (!readback->m_converter)
            return nullptr;
        gl.GenTextures(1, &readback->m_encodedTexture);
    }
    const FrameReadbackPackBinding binding(gl);
    clearFrameReadbackErrors(gl);
    for (Slot &slot : readback->m_slots) {
        gl.GenBuffers(1, &slot.packBuffer);
        gl.BindBuffer(GL_PIXEL_PACK_BUFFER, slot.packBuffer);
        gl.BufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(readback->m_frameBytes), nullptr, GL_STREAM_READ);
    }
    if (gl.GetError() != GL_NO_ERROR) {
        fail(error, frameReadbackError(
                        kReadFailed, format("The driver gave no pixel-pack buffers for %dx%d frames", width, height)));
        return nullptr; // the destructor frees what was made
    }
    return readback;
}

GLFrameReadback::GLFrameReadback(ConstructionKey, const GLContextPtr &context, int width, int height,
                                 const Options &options)
    : m_context(context)
    , m_width(width)
    , m_height(height)
    , m_options(options)
    , m_entryPoints(std::make_unique<GLEntryPoints>())
    , m_slots(static_cast<std::size_t>(options.ringSize))
    , m_ready(static_cast<std::size_t>(options.ringSize))
{
    m_planeCount = PixelBuffer::layout(width, height, options.pixelFormat, m_planes, &m_frameBytes);
    m_slots.reserve(static_cast<std::size_t>(options.ringSize + kMaxLentFrames));
    m_reading.reserve(static_cast<std::size_t>(options.ringSize));
}

GLFrameReadback::~GLFrameReadback()
{
    // Frames nobody took are let go first: their buffers are given back.
    m_ready.clear();
    m_readyCount = 0;
    const GLContextPtr context = m_context.lock();
    if (!context)
        return; // its buffers and fences went with it (a lent frame would have kept it)
    GLContextLock lock(context);
    const auto orphanIfLent = [](Slot &slot) {
        int expected = Loan::kLent;
        return slot.phase == Slot::Phase::Lent
               && slot.loan->state.compare_exchange_strong(expected, Loan::kOrphaned, std::memory_order_acq_rel);
    };
    if (!lock) {
        // Nothing can be unmapped here: lent frames try when they are let go.
        for (Slot &slot : m_slots)
            orphanIfLent(slot);
        return;
    }
    const GLFunctions &gl = lock.gl();
    const FrameReadbackPackBinding binding(gl);
    for (Slot &slot : m_slots) {
        if (slot.fence && m_entryPoints->hasFences())
            m_entryPoints->deleteSync(static_cast<GLsync>(slot.fence));
        if (orphanIfLent(slot))
            continue; // still held: its last holder unmaps and deletes it
        if (slot.phase == Slot::Phase::Lent) {
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, slot.packBuffer);
            gl.UnmapBuffer(GL_PIXEL_PACK_BUFFER);
            slot.loan->context.reset();
        }
        if (slot.packBuffer)
            gl.DeleteBuffers(1, &slot.packBuffer);
    }
    if (m_frameBuffer)
        gl.DeleteFramebuffersEXT(1, &m_frameBuffer);
    if (m_sourceTexture)
        gl.DeleteTextures(1, &m_sourceTexture);
    if (m_encodedTexture)
        gl.DeleteTextures(1, &m_encodedTexture);
}

void GLFrameReadback::returnOrphan(Loan &loan)
{
    const GLContextPtr context = std::move(loan.context);
    GLContextLock lock(context);
    if (!lock)
        return; // the buffer goes with the context
    const GLFunctions &gl = lock.gl();
    const FrameReadbackPackBinding binding(gl);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, loan.packBuffer);
    gl.UnmapBuffer(GL_PIXEL_PACK_BUFFER);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.DeleteBuffers(1, &loan.packBuffer);
}

std::shared_ptr<PixelBuffer> GLFrameReadback::lend(Slot &slot, const GLContextPtr &context, std::uint8_t *pixels,
                                                   int width, int height, std::uint32_t pixelFormat, std::size_t bytes,
                                                   ErrorPtr *error)
{
    if (!slot.loan)
        slot.loan = std::make_shared<Loan>();
    Loan &loan = *slot.loan;
    loan.context = context;
    loan.packBuffer = slot.packBuffer;
    loan.state.store(Loan::kLent, std::memory_order_release);
    std::shared_ptr<PixelBuffer> buffer = PixelBuffer::createWrapping(
        width, height, pixelFormat, pixels, bytes,
        [held = slot.loan] {
            // Any thread: the reader sees the buffer given back and unmaps it.
            if (held->state.exchange(Loan::kReturned, std::memory_order_acq_rel) == Loan::kOrphaned)
                returnOrphan(*held);
        },
        error);
    if (!buffer) {
        loan.state.store(Loan::kReturned, std::memory_order_release);
        loan.context.reset();
        return nullptr;
    }
    slot.phase = Slot::Phase::Lent;
    return buffer;
}

void GLFrameReadback::setBufferProvider(BufferProvider provider) { m_provider = std::move(provider); }

int GLFrameReadback::pendingFrameCount() const { return static_cast<int>(m_reading.size()) + m_readyCount; }

bool GLFrameReadback::packsRowsTopFirst() const { return m_entryPoints->packInvert; }

int GLFrameReadback::lentFrameCount() const
{
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(), [](const Slot &slot) {
        return slot.phase == Slot::Phase::Lent && slot.loan->state.load(std::memory_order_acquire) == Loan::kLent;
    }));
}

template <typename Work> bool GLFrameReadback::withContext(ErrorPtr *error, Work &&work)
{
    const GLContextPtr context = m_context.lock();
    if (!context)
        return fail(error, frameReadbackError(kNoContext, QStringLiteral("The reader's OpenGL context is gone")));
    GLContextLock lock(context, error);
    if (!lock)
        return false;
    return work(lock.gl());
}

bool GLFrameReadback::readFramebuffer(GLuint framebuffer, std::int64_t tag, ErrorPtr *error)
{
    return withContext(error,
                       [&](const GLFunctions &gl) { return readFramebufferLocked(gl, framebuffer, tag, error); });
}

bool GLFrameReadback::readFramebufferLocked(const GLFunctions &gl, GLuint framebuffer, std::int64_t tag,
                                            ErrorPtr *error)
{
    if (!m_converter)
        return readPlanes(gl, framebuffer, tag, error);
    // The conversion samples a texture: the frame is copied into one first.
    clearFrameReadbackErrors(gl);
    GLint previousFramebuffer = 0, previousTexture = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previousFramebuffer);
    gl.GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &previousTexture);
    bool allocated = true;
    if (!m_sourceTexture) {
        gl.GenTextures(1, &m_sourceTexture);
        allocated = GLTextureTransfer::allocate(gl, m_sourceTexture, m_width, m_height, kPixelFormat32BGRA, error);
    }
    if (allocated) {
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        gl.BindTexture(GL_TEXTURE_RECTANGLE_ARB, m_sourceTexture);
        m_entryPoints->copyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, m_width, m_height);
    }
    gl.BindTexture(GL_TEXTURE_RECTANGLE_ARB, static_cast<GLuint>(previousTexture));
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previousFramebuffer));
    if (!allocated) {
        gl.DeleteTextures(1, &m_sourceTexture);
        m_sourceTexture = 0;
        return false;
    }
    if (gl.GetError() != GL_NO_ERROR)
        return fail(error,
                    frameReadbackError(kReadFailed, format("The frame buffer %u could not be read back", framebuffer)));
    return encodeAndRead(gl, m_sourceTexture, tag, error);
}

bool GLFrameReadback::readTexture(GLuint texture, std::int64_t tag, ErrorPtr *error)
{
    return withContext(error, [&](const GLFunctions &gl) {
        if (m_converter)
            return encodeAndRead(gl, texture, tag, error);
        return attachTexture(gl, GL_TEXTURE_RECTANGLE_ARB, texture, error) && readPlanes(gl, m_frameBuffer, tag, error);
    });
}

bool GLFrameReadback::attachTexture(const GLFunctions &gl, GLenum textureTarget, GLuint texture, ErrorPtr *error)
{
    if (!m_frameBuffer)
        gl.GenFramebuffersEXT(1, &m_frameBuffer);
    GLint previous = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_frameBuffer);
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, textureTarget, texture, 0);
    const bool complete = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous));
    if (!complete)
        return fail(error, frameReadbackError(kReadFailed, format("The texture %u cannot be read back", texture)));
    return true;
}

bool GLFrameReadback::encodeAndRead(const GLFunctions &gl, GLuint texture, std::int64_t tag, ErrorPtr *error)
{
    const bool interleaved = m_options.pixelFormat == kPixelFormat420YpCbCr8BiPlanarVideoRange;
    if (!m_converter->encode420(texture, m_width, m_height, interleaved, m_encodedTexture, m_options.matrix, error))
        return false;
    if (!m_frameBuffer)
        gl.GenFramebuffersEXT(1, &m_frameBuffer);
    GLint previous = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_frameBuffer);
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, m_encodedTexture,
                               0);
    const bool complete = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous));
    if (!complete)
        return fail(error, frameReadbackError(kReadFailed, QStringLiteral("The converted planes cannot be read back")));
    return readPlanes(gl, m_frameBuffer, tag, error);
}

void GLFrameReadback::reclaimReturned(const GLFunctions &gl)
{
    bool bound = false;
    GLint previous = 0;
    for (Slot &slot : m_slots) {
        if (slot.phase != Slot::Phase::Lent || slot.loan->state.load(std::memory_order_acquire) != Loan::kReturned)
            continue;
        if (!bound) {
            gl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previous);
            bound = true;
        }
        gl.BindBuffer(GL_PIXEL_PACK_BUFFER, slot.packBuffer);
        gl.UnmapBuffer(GL_PIXEL_PACK_BUFFER);
        slot.loan->context.reset();
        slot.phase = Slot::Phase::Free;
    }
    if (bound)
        gl.BindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previous));
}

int GLFrameReadback::freeSlot(const GLFunctions &gl, ErrorPtr *error)
{
    reclaimReturned(gl);
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].phase == Slot::Phase::Free)
            return static_cast<int>(i);
    }
    if (static_cast<int>(m_slots.size()) >= ringSize() + kMaxLentFrames) {
        fail(error, frameReadbackError(kNoBuffer, format("Every pixel-pack buffer is lent to a frame not let go (%d)",
                                                         static_cast<int>(m_slots.size()))));
        return -1;
    }
    return makeSlot(gl, error);
}

int GLFrameReadback::makeSlot(const GLFunctions &gl, ErrorPtr *error)
{
    Slot slot;
    const FrameReadbackPackBinding binding(gl);
    clearFrameReadbackErrors(gl);
    gl.GenBuffers(1, &slot.packBuffer);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, slot.packBuffer);
    gl.BufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(m_frameBytes), nullptr, GL_STREAM_READ);
    if (gl.GetError() != GL_NO_ERROR) {
        gl.DeleteBuffers(1, &slot.packBuffer);
        fail(error, frameReadbackError(kNoBuffer, QStringLiteral("The driver gave no further pixel-pack buffer")));
        return -1;
    }
    m_slots.push_back(std::move(slot));
    return static_cast<int>(m_slots.size()) - 1;
}

bool GLFrameReadback::makeBuffersAhead(int count, ErrorPtr *error)
{
    const std::size_t wanted = static_cast<std::size_t>(ringSize() + std::clamp(count, 0, kMaxLentFrames));
    return withContext(error, [&](const GLFunctions &gl) {
        while (m_slots.size() < wanted) {
            if (makeSlot(gl, error) < 0)
                return false;
        }
        return true;
    });
}

bool GLFrameReadback::readPlanes(const GLFunctions &gl, GLuint framebuffer, std::int64_t tag, ErrorPtr *error,
                                 bool topRowFirst)
{
    // ringSize reads in flight: the oldest is finished first, so none is lost.
    if (static_cast<int>(m_reading.size()) == ringSize() && !completeOldest(gl, true, nullptr, error))
        return false;
    const int index = freeSlot(gl, error);
    if (index < 0)
        return false;
    const Slot &slot = m_slots[static_cast<std::size_t>(index)];
    const auto at = [this](int plane) {
        return reinterpret_cast<void *>(static_cast<std::uintptr_t>(m_planes[plane].offset));
    };
    clearFrameReadbackErrors(gl);
    {
        const FrameReadbackPackState state(gl, framebuffer, slot.packBuffer);
        if (m_options.pixelFormat == kPixelFormat32BGRA) {
            state.setRowBytes(m_planes[0].bytesPerRow, 4);
            if (topRowFirst)
                gl.PixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
            gl.ReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, at(0));
            if (topRowFirst)
                gl.PixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
        } else {
            // The planes' rows as encode420 packs them, four bytes a texel.
            const int chromaRows = (m_height + 1) / 2;
            state.setRowBytes(m_planes[0].bytesPerRow, 4);
            gl.ReadPixels(0, 0, (m_width + 3) / 4, m_height, GL_RGBA, GL_UNSIGNED_BYTE, at(0));
            const int samplesPerTexel = m_planeCount == 2 ? 2 : 4;
            for (int plane = 1; plane < m_planeCount; ++plane) {
                state.setRowBytes(m_planes[plane].bytesPerRow, 4);
                gl.ReadPixels(0, m_height + (plane - 1) * chromaRows,
                              (m_planes[plane].width + samplesPerTexel - 1) / samplesPerTexel, chromaRows, GL_RGBA,
                              GL_UNSIGNED_BYTE, at(plane));
            }
        }
    }
    if (gl.GetError() != GL_NO_ERROR)
        return fail(error,
                    frameReadbackError(kReadFailed, format("The frame buffer %u could not be read back", framebuffer)));
    return startRead(gl, index, tag, error);
}

bool GLFrameReadback::startRead(const GLFunctions &gl, int index, std::int64_t tag, ErrorPtr *error)
{
    Slot &slot = m_slots[static_cast<std::size_t>(index)];
    slot.tag = tag;
    if (m_entryPoints->hasFences()) {
        slot.fence = m_entryPoints->fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (!slot.fence)
            return fail(error, frameReadbackError(kReadFailed, QStringLiteral("The driver gave no fence for a read")));
        gl.Flush(); // so the fence can signal while nobody waits on it
    }
    slot.phase = Slot::Phase::Reading;
    m_reading.push_back(index);
    return true;
}

PixelBufferPtr GLFrameReadback::providedBuffer(ErrorPtr *error)
{
    const std::uint32_t pixelFormat = m_options.pixelFormat;
    PixelBufferPtr buffer = m_provider(m_width, m_height, pixelFormat, error);
    if (buffer
        && (buffer->width() != m_width || buffer->height() != m_height || buffer->pixelFormatType() != pixelFormat)) {
        fail(error,
             frameReadbackError(kNoBuffer, format("The buffer provider gave a %dx%d %@ buffer for a %dx%d %@ "
                                                  "frame",
                                                  buffer->width(), buffer->height(),
                                                  PixelBuffer::pixelFormatName(buffer->pixelFormatType()), m_width,
                                                  m_height, PixelBuffer::pixelFormatName(pixelFormat))));
        return nullptr;
    }
    if (!buffer && error && !*error)
        fail(error, frameReadbackError(kNoBuffer, QStringLiteral("The buffer provider gave no buffer")));
    return buffer;
}

bool GLFrameReadback::completeOldest(const GLFunctions &gl, bool wait, bool *completed, ErrorPtr *error)
{
    if (completed)
        *completed = false;
    if (m_reading.empty())
        return true;
    const int index = m_reading.front();
    Slot &slot = m_slots[static_cast<std::size_t>(index)];
    if (slot.fence) {
        const GLenum status = m_entryPoints->clientWaitSync(static_cast<GLsync>(slot.fence),
                                                            wait ? GL_SYNC_FLUSH_COMMANDS_BIT : 0,
                                                            wait ? kFrameReadbackWaitNanoseconds : 0);
        if (status == GL_TIMEOUT_EXPIRED && !wait)
            return true; // not yet
        m_entryPoints->deleteSync(static_cast<GLsync>(slot.fence));
        slot.fence = nullptr;
        if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED) {
            // The read is given up; its buffer takes a later one.
            m_reading.erase(m_reading.begin());
            slot.phase = Slot::Phase::Free;
            return fail(error, frameReadbackError(kReadFailed, format("The read-back of frame %lld did not finish",
                                                                      static_cast<long long>(slot.tag))));
        }
    }
    const std::int64_t tag = slot.tag;
    m_reading.erase(m_reading.begin());

    const FrameReadbackPackBinding binding(gl);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, slot.packBuffer);
    auto *pixels = static_cast<std::uint8_t *>(gl.MapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
    if (!pixels) {
        slot.phase = Slot::Phase::Free;
        return fail(error, frameReadbackError(kReadFailed, format("The pixels of frame %lld could not be mapped",
                                                                  static_cast<long long>(tag))));
    }
    // Without a provider the frame borrows the mapped memory (when aligned
    // as pixel buffers are), so nothing is copied.
    PixelBufferPtr buffer;
    if (!m_provider && reinterpret_cast<std::uintptr_t>(pixels) % PixelBuffer::kRowAlignment == 0)
        buffer = lend(slot, m_context.lock(), pixels, m_width, m_height, m_options.pixelFormat, m_frameBytes, nullptr);
    if (!buffer) {
        buffer = m_provider ? providedBuffer(error)
                            : PixelBuffer::create(m_width, m_height, m_options.pixelFormat, {}, error);
        const bool copied = buffer && copyFramePlanes(pixels, m_planes, m_planeCount, *buffer);
        gl.UnmapBuffer(GL_PIXEL_PACK_BUFFER);
        slot.phase = Slot::Phase::Free;
        if (!buffer)
            return false;
        if (!copied)
            return fail(error,
                        frameReadbackError(kReadFailed, format("The pixels of frame %lld could not be copied out",
                                                               static_cast<long long>(tag))));
    }
    if (m_options.matrix == GLYCbCrConverter::Matrix::Rec709 && isYCbCr420(m_options.pixelFormat))
        buffer->setAttachment(kPixelBufferYCbCrMatrixKey, kColorTagITU_R_709_2,
                              PixelBuffer::AttachmentMode::ShouldPropagate);

    if (m_readyCount == static_cast<int>(m_ready.size())) {
        // Frames are read faster than they are taken: the queue grows.
        std::vector<Frame> grown(m_ready.size() * 2);
        for (int i = 0; i < m_readyCount; ++i)
            grown[static_cast<std::size_t>(i)] = std::move(
                m_ready[static_cast<std::size_t>((m_readyFirst + i) % m_ready.size())]);
        m_ready = std::move(grown);
        m_readyFirst = 0;
    }
    Frame &frame = m_ready[static_cast<std::size_t>((m_readyFirst + m_readyCount) % m_ready.size())];
    frame.buffer = std::move(buffer);
    frame.tag = tag;
    ++m_readyCount;
    if (completed)
        *completed = true;
    return true;
}

bool GLFrameReadback::readFramebufferOneFrameBehind(GLuint framebuffer, std::int64_t tag, const PixelBufferPtr &target,
                                                    bool *copied, std::int64_t *copiedTag, ErrorPtr *error)
{
    return readFramebufferOneFrameBehind(framebuffer, tag, Rows::AsRead, target, copied, copiedTag, error);
}

bool GLFrameReadback::readFramebufferOneFrameBehind(GLuint framebuffer, std::int64_t tag, Rows rows,
                                                    const PixelBufferPtr &target, bool *copied, std::int64_t *copiedTag,
                                                    ErrorPtr *error)
{
    if (copied)
        *copied = false;
    return withContext(error, [&](const GLFunctions &gl) {
        PixelBufferPtr picture;
        const bool read = readOneFrameBehind(gl, framebuffer, tag, rows, target, false, &picture, copiedTag, error);
        if (copied)
            *copied = read && picture;
        return read;
    });
}

bool GLFrameReadback::readTextureOneFrameBehind(GLenum textureTarget, GLuint texture, std::int64_t tag, Rows rows,
                                                const PixelBufferPtr &target, bool *copied, std::int64_t *copiedTag,
                                                ErrorPtr *error)
{
    if (copied)
        *copied = false;
    return withContext(error, [&](const GLFunctions &gl) {
        PixelBufferPtr picture;
        const bool read = attachTexture(gl, textureTarget, texture, error)
                          && readOneFrameBehind(gl, m_frameBuffer, tag, rows, target, false, &picture, copiedTag,
                                                error);
        if (copied)
            *copied = read && picture;
        return read;
    });
}

bool GLFrameReadback::readFramebufferOneFrameBehind(GLuint framebuffer, std::int64_t tag, Rows rows,
                                                    const PixelBufferPtr &target, PixelBufferPtr *picture,
                                                    std::int64_t *pictureTag, ErrorPtr *error)
{
    return lendOneFrameBehind(0, 0, framebuffer, tag, rows, target, picture, pictureTag, error);
}

bool GLFrameReadback::readTextureOneFrameBehind(GLenum textureTarget, GLuint texture, std::int64_t tag, Rows rows,
                                                const PixelBufferPtr &target, PixelBufferPtr *picture,
                                                std::int64_t *pictureTag, ErrorPtr *error)
{
    return lendOneFrameBehind(textureTarget, texture, 0, tag, rows, target, picture, pictureTag, error);
}

bool GLFrameReadback::lendOneFrameBehind(GLenum textureTarget, GLuint texture, GLuint framebuffer, std::int64_t tag,
                                         Rows rows, const PixelBufferPtr &target, PixelBufferPtr *picture,
                                         std::int64_t *pictureTag, ErrorPtr *error)
{
    if (picture)
        picture->reset();
    return withContext(error, [&](const GLFunctions &gl) {
        PixelBufferPtr held;
        if (texture != 0 && !attachTexture(gl, textureTarget, texture, error))
            return false;
        return readOneFrameBehind(gl, texture != 0 ? m_frameBuffer : framebuffer, tag, rows, target, true,
                                  picture ? picture : &held, pictureTag, error);
    });
}

bool GLFrameReadback::readOneFrameBehind(const GLFunctions &gl, GLuint framebuffer, std::int64_t tag, Rows rows,
                                         const PixelBufferPtr &target, bool mayLend, PixelBufferPtr *picture,
                                         std::int64_t *pictureTag, ErrorPtr *error)
{
    if (m_options.pixelFormat != kPixelFormat32BGRA || ringSize() != 2)
        return fail(error, frameReadbackError(kBadFormat, QStringLiteral("Frames are read one behind only as BGRA "
                                                                         "through two buffers")));
    if (!target)
        return fail(error, frameReadbackError(kNoBuffer, QStringLiteral("No pixel buffer to copy the frame into")));
    // Frames ready from other calls are not this mode's: dropped.
    m_ready.assign(m_ready.size(), Frame());
    m_readyFirst = 0;
    m_readyCount = 0;
    // A frame that may be lent has its rows flipped by the read itself.
    const bool topRowFirst = mayLend && rows == Rows::Flipped && m_entryPoints->packInvert;
    if (!readPlanes(gl, framebuffer, tag, error, topRowFirst))
        return false;
    Slot &started = m_slots[static_cast<std::size_t>(m_reading.back())];
    started.rows = rows;
    started.packedTopFirst = topRowFirst;
    if (m_reading.size() < 2)
        return true; // the first frame: nothing earlier to copy
    std::int64_t earlier = 0;
    if (!copyOldestInto(gl, target, mayLend, picture, &earlier, error))
        return false;
    if (pictureTag)
        *pictureTag = earlier;
    return true;
}

bool GLFrameReadback::copyOldestInto(const GLFunctions &gl, const PixelBufferPtr &target, bool mayLend,
                                     PixelBufferPtr *picture, std::int64_t *tag, ErrorPtr *error)
{
    const int index = m_reading.front();
    m_reading.erase(m_reading.begin());
    Slot &slot = m_slots[static_cast<std::size_t>(index)];
    *tag = slot.tag;
    slot.phase = Slot::Phase::Free;
    if (slot.fence) {
        const GLenum status = m_entryPoints->clientWaitSync(static_cast<GLsync>(slot.fence), GL_SYNC_FLUSH_COMMANDS_BIT,
                                                            kFrameReadbackWaitNanoseconds);
        m_entryPoints->deleteSync(static_cast<GLsync>(slot.fence));
        slot.fence = nullptr;
        if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED)
            return fail(error, frameReadbackError(kReadFailed, format("The read-back of frame %lld did not finish",
                                                                      static_cast<long long>(slot.tag))));
    }
    if (target->width() != m_width || target->height() < 1 || target->pixelFormatType() != kPixelFormat32BGRA)
        return fail(error,
                    frameReadbackError(kNoBuffer, format("A %dx%d frame cannot be copied into a %dx%d %@ "
                                                         "buffer",
                                                         m_width, m_height, target->width(), target->height(),
                                                         PixelBuffer::pixelFormatName(target->pixelFormatType()))));
    const FrameReadbackPackBinding binding(gl);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, slot.packBuffer);
    const auto *pixels = static_cast<const std::uint8_t *>(gl.MapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
    if (!pixels)
        return fail(error, frameReadbackError(kReadFailed, format("The pixels of frame %lld could not be mapped",
                                                                  static_cast<long long>(slot.tag))));
    // Rows still to be flipped, or a row to be repeated, need the copy.
    const bool flipped = slot.rows == Rows::Flipped && !slot.packedTopFirst;
    if (mayLend && !flipped && target->height() == m_height && lentFrameCount() < kMaxLentFrames
        && reinterpret_cast<std::uintptr_t>(pixels) % PixelBuffer::kRowAlignment == 0) {
        // The slot stays mapped while the frame is held; lend() marks it.
        PixelBufferPtr lent = lend(slot, m_context.lock(), const_cast<std::uint8_t *>(pixels), m_width, m_height,
                                   m_options.pixelFormat, m_frameBytes, nullptr);
        if (lent) {
            *picture = std::move(lent);
            return true;
        }
    }
    bool locked = target->lockBaseAddress(PixelBuffer::LockFlags::ReadWrite);
    std::uint8_t *base = locked ? target->baseAddress() : nullptr;
    if (base) {
        const std::size_t stride = target->bytesPerRow();
        const std::size_t sourceStride = m_planes[0].bytesPerRow;
        const std::size_t rowBytes = std::size_t(m_width) * 4;
        for (int y = 0; y < target->height(); ++y) {
            // Rows past the frame's repeat its last row (in the copy's order).
            const int row = flipped ? m_height - 1 - std::min(y, m_height - 1) : std::min(y, m_height - 1);
            std::memcpy(base + stride * std::size_t(y), pixels + sourceStride * std::size_t(row), rowBytes);
        }
    }
    if (locked)
        target->unlockBaseAddress(PixelBuffer::LockFlags::ReadWrite);
    gl.UnmapBuffer(GL_PIXEL_PACK_BUFFER);
    if (!base)
        return fail(error, frameReadbackError(kNoBuffer, QStringLiteral("The pixel buffer could not be written")));
    *picture = target;
    return true;
}

bool GLFrameReadback::nextReadyFrame(Frame &frame, ErrorPtr *error)
{
    if (m_readyCount == 0 && !m_reading.empty()) {
        bool completed = false;
        if (!withContext(error, [&](const GLFunctions &gl) { return completeOldest(gl, false, &completed, error); })
            || !completed)
            return false;
    }
    if (m_readyCount == 0)
        return false;
    Frame &first = m_ready[static_cast<std::size_t>(m_readyFirst)];
    frame.buffer = std::move(first.buffer);
    frame.tag = first.tag;
    m_readyFirst = (m_readyFirst + 1) % static_cast<int>(m_ready.size());
    --m_readyCount;
    return true;
}

bool GLFrameReadback::finish(ErrorPtr *error)
{
    if (m_reading.empty())
        return true;
    return withContext(error, [&](const GLFunctions &gl) {
        bool ok = true;
        while (!m_reading.empty()) {
            ErrorPtr one;
            if (!completeOldest(gl, true, nullptr, &one)) {
                if (ok)
                    fail(error, one);
                ok = false;
            }
        }
        return ok;
    });
}

} // namespace plat
