#include "Platform/GL/GLFrameReadback.h"

#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLContextLock.h"

#include <QtGui/QOpenGLContext>

#include <algorithm>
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

} // namespace

// Fence entry points (OpenGL 3.2 / ARB_sync); all null when the driver has none.
struct GLFrameReadback::SyncFunctions
{
    PFNGLFENCESYNCPROC fenceSync = nullptr;
    PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
    PFNGLDELETESYNCPROC deleteSync = nullptr;

    bool available() const { return fenceSync && clientWaitSync && deleteSync; }
};

std::unique_ptr<GLFrameReadback> GLFrameReadback::create(const GLContextPtr &context, int width, int height,
                                                         int ringSize, ErrorPtr *error)
{
    if (!context) {
        fail(error, frameReadbackError(kNoContext, QStringLiteral("No OpenGL context to read frames from")));
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || ringSize < kMinRingSize
        || ringSize > kMaxRingSize) {
        fail(error, frameReadbackError(kBadSize, format("Frames of %dx%d cannot be read back through %d buffers", width,
                                                        height, ringSize)));
        return nullptr;
    }
    GLContextLock lock(context, error);
    if (!lock)
        return nullptr;
    auto readback = std::make_unique<GLFrameReadback>(ConstructionKey(), context, width, height, ringSize);
    const GLFunctions &gl = lock.gl();
    if (QOpenGLContext *qt = context->qtContext()) {
        auto &sync = *readback->m_sync;
        sync.fenceSync = reinterpret_cast<PFNGLFENCESYNCPROC>(qt->getProcAddress("glFenceSync"));
        sync.clientWaitSync = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(qt->getProcAddress("glClientWaitSync"));
        sync.deleteSync = reinterpret_cast<PFNGLDELETESYNCPROC>(qt->getProcAddress("glDeleteSync"));
        if (!sync.available())
            sync = SyncFunctions();
    }
    GLint previous = 0;
    gl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previous);
    clearFrameReadbackErrors(gl);
    const auto frameBytes = static_cast<GLsizeiptr>(width) * height * 4;
    for (Slot &slot : readback->m_slots) {
        gl.GenBuffers(1, &slot.packBuffer);
        gl.BindBuffer(GL_PIXEL_PACK_BUFFER, slot.packBuffer);
        gl.BufferData(GL_PIXEL_PACK_BUFFER, frameBytes, nullptr, GL_STREAM_READ);
    }
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previous));
    if (gl.GetError() != GL_NO_ERROR) {
        fail(error, frameReadbackError(
                        kReadFailed, format("The driver gave no pixel-pack buffers for %dx%d frames", width, height)));
        return nullptr; // the destructor frees what was made
    }
    return readback;
}

GLFrameReadback::GLFrameReadback(ConstructionKey, const GLContextPtr &context, int width, int height, int ringSize)
    : m_context(context)
    , m_width(width)
    , m_height(height)
    , m_sync(std::make_unique<SyncFunctions>())
    , m_slots(static_cast<std::size_t>(ringSize))
    , m_ready(static_cast<std::size_t>(ringSize))
{
    m_pool.reserve(static_cast<std::size_t>(ringSize) * 2 + 2);
}

GLFrameReadback::~GLFrameReadback()
{
    const GLContextPtr context = m_context.lock();
    if (!context)
        return; // its buffers and fences went with it
    GLContextLock lock(context);
    if (!lock)
        return;
    const GLFunctions &gl = lock.gl();
    for (Slot &slot : m_slots) {
        if (slot.fence && m_sync->available())
            m_sync->deleteSync(static_cast<GLsync>(slot.fence));
        if (slot.packBuffer)
            gl.DeleteBuffers(1, &slot.packBuffer);
    }
    if (m_frameBuffer)
        gl.DeleteFramebuffersEXT(1, &m_frameBuffer);
}

void GLFrameReadback::setBufferProvider(BufferProvider provider) { m_provider = std::move(provider); }

int GLFrameReadback::pendingFrameCount() const { return m_inFlight + m_readyCount; }

bool GLFrameReadback::readFramebuffer(GLuint framebuffer, std::int64_t tag, ErrorPtr *error)
{
    const GLContextPtr context = m_context.lock();
    if (!context)
        return fail(error, frameReadbackError(kNoContext, QStringLiteral("The reader's OpenGL context is gone")));
    GLContextLock lock(context, error);
    if (!lock)
        return false;
    const GLFunctions &gl = lock.gl();
    // Every buffer busy: the oldest read is finished first, so none is lost.
    if (m_inFlight == ringSize() && !completeOldest(gl, true, nullptr, error))
        return false;
    const Slot &slot = m_slots[static_cast<std::size_t>((m_oldest + m_inFlight) % ringSize())];
    clearFrameReadbackErrors(gl);
    {
        const FrameReadbackPackState state(gl, framebuffer, slot.packBuffer);
        gl.ReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    }
    if (gl.GetError() != GL_NO_ERROR)
        return fail(error,
                    frameReadbackError(kReadFailed, format("The frame buffer %u could not be read back", framebuffer)));
    return startRead(gl, tag, error);
}

bool GLFrameReadback::readTexture(GLuint texture, std::int64_t tag, ErrorPtr *error)
{
    const GLContextPtr context = m_context.lock();
    if (!context)
        return fail(error, frameReadbackError(kNoContext, QStringLiteral("The reader's OpenGL context is gone")));
    GLContextLock lock(context, error);
    if (!lock)
        return false;
    const GLFunctions &gl = lock.gl();
    if (m_inFlight == ringSize() && !completeOldest(gl, true, nullptr, error))
        return false;
    if (!m_frameBuffer)
        gl.GenFramebuffersEXT(1, &m_frameBuffer);
    GLint previous = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_frameBuffer);
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, texture, 0);
    const bool complete = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous));
    if (!complete)
        return fail(error, frameReadbackError(kReadFailed, format("The texture %u cannot be read back", texture)));
    return readFramebuffer(m_frameBuffer, tag, error);
}

bool GLFrameReadback::startRead(const GLFunctions &gl, std::int64_t tag, ErrorPtr *error)
{
    Slot &slot = m_slots[static_cast<std::size_t>((m_oldest + m_inFlight) % ringSize())];
    slot.tag = tag;
    if (m_sync->available()) {
        slot.fence = m_sync->fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (!slot.fence)
            return fail(error, frameReadbackError(kReadFailed, QStringLiteral("The driver gave no fence for a read")));
        gl.Flush(); // so the fence can signal while nobody waits on it
    }
    ++m_inFlight;
    return true;
}

PixelBufferPtr GLFrameReadback::acquireBuffer(ErrorPtr *error)
{
    if (m_provider) {
        PixelBufferPtr buffer = m_provider(m_width, m_height, kPixelFormat32BGRA, error);
        if (buffer
            && (buffer->width() != m_width || buffer->height() != m_height
                || buffer->pixelFormatType() != kPixelFormat32BGRA)) {
            fail(error, frameReadbackError(kNoBuffer, format("The buffer provider gave a %dx%d %@ buffer for a "
                                                             "%dx%d 'BGRA' frame",
                                                             buffer->width(), buffer->height(),
                                                             PixelBuffer::pixelFormatName(buffer->pixelFormatType()),
                                                             m_width, m_height)));
            return nullptr;
        }
        if (!buffer && error && !*error)
            fail(error, frameReadbackError(kNoBuffer, QStringLiteral("The buffer provider gave no buffer")));
        return buffer;
    }
    // A buffer of the pool nobody else holds any more.
    for (const PixelBufferPtr &buffer : m_pool) {
        if (buffer.use_count() == 1)
            return buffer;
    }
    PixelBufferPtr buffer = PixelBuffer::create(m_width, m_height, kPixelFormat32BGRA, {}, error);
    if (buffer)
        m_pool.push_back(buffer);
    return buffer;
}

bool GLFrameReadback::completeOldest(const GLFunctions &gl, bool wait, bool *completed, ErrorPtr *error)
{
    if (completed)
        *completed = false;
    if (m_inFlight == 0)
        return true;
    Slot &slot = m_slots[static_cast<std::size_t>(m_oldest)];
    if (slot.fence) {
        const GLenum status = m_sync->clientWaitSync(static_cast<GLsync>(slot.fence),
                                                     wait ? GL_SYNC_FLUSH_COMMANDS_BIT : 0,
                                                     wait ? kFrameReadbackWaitNanoseconds : 0);
        if (status == GL_TIMEOUT_EXPIRED && !wait)
            return true; // not yet
        if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED) {
            // The read is given up; its buffer takes the next one.
            m_sync->deleteSync(static_cast<GLsync>(slot.fence));
            slot.fence = nullptr;
            m_oldest = (m_oldest + 1) % ringSize();
            --m_inFlight;
            return fail(error, frameReadbackError(kReadFailed, format("The read-back of frame %lld did not finish",
                                                                      static_cast<long long>(slot.tag))));
        }
        m_sync->deleteSync(static_cast<GLsync>(slot.fence));
        slot.fence = nullptr;
    }
    const std::int64_t tag = slot.tag;
    const GLuint packBuffer = slot.packBuffer;
    m_oldest = (m_oldest + 1) % ringSize();
    --m_inFlight;

    PixelBufferPtr buffer = acquireBuffer(error);
    if (!buffer)
        return false;
    GLint previous = 0;
    gl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previous);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    const auto *pixels = static_cast<const std::uint8_t *>(gl.MapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
    bool copied = false;
    if (pixels && buffer->lockBaseAddress(PixelBuffer::LockFlags::ReadWrite)) {
        std::uint8_t *destination = buffer->baseAddress();
        const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 4;
        const std::size_t stride = buffer->bytesPerRow();
        if (destination) {
            if (stride == rowBytes) {
                std::memcpy(destination, pixels, rowBytes * static_cast<std::size_t>(m_height));
            } else {
                for (int y = 0; y < m_height; ++y)
                    std::memcpy(destination + stride * static_cast<std::size_t>(y),
                                pixels + rowBytes * static_cast<std::size_t>(y), rowBytes);
            }
            copied = true;
        }
        buffer->unlockBaseAddress(PixelBuffer::LockFlags::ReadWrite);
    }
    if (pixels)
        gl.UnmapBuffer(GL_PIXEL_PACK_BUFFER);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previous));
    if (!copied)
        return fail(error, frameReadbackError(kReadFailed, format("The pixels of frame %lld could not be copied out",
                                                                  static_cast<long long>(tag))));

    if (m_readyCount == static_cast<int>(m_ready.size())) {
        // Frames are read faster than they are taken: the queue grows (once).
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

bool GLFrameReadback::nextReadyFrame(Frame &frame, ErrorPtr *error)
{
    if (m_readyCount == 0 && m_inFlight > 0) {
        const GLContextPtr context = m_context.lock();
        if (!context)
            return fail(error, frameReadbackError(kNoContext, QStringLiteral("The reader's OpenGL context is gone")));
        GLContextLock lock(context, error);
        if (!lock)
            return false;
        bool completed = false;
        if (!completeOldest(lock.gl(), false, &completed, error) || !completed)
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
    if (m_inFlight == 0)
        return true;
    const GLContextPtr context = m_context.lock();
    if (!context)
        return fail(error, frameReadbackError(kNoContext, QStringLiteral("The reader's OpenGL context is gone")));
    GLContextLock lock(context, error);
    if (!lock)
        return false;
    bool ok = true;
    while (m_inFlight > 0) {
        ErrorPtr one;
        if (!completeOldest(lock.gl(), true, nullptr, &one)) {
            if (ok)
                fail(error, one);
            ok = false;
        }
    }
    return ok;
}

} // namespace plat
