#include "QLXSharedEditing/Source/OSG/FBO/WriteImageDrawCallback.h"

#include "QLXSharedModern/Buffers/BufferUtils.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Compositing/CVPixelBufferCompositor.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLFrameReadback.h"

#include <osg/FrameStamp>
#include <osg/Notify>
#include <osg/State>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace {

std::atomic<int> gLastWriterIndex {0};
std::atomic<int> gSnapshotCounter {0};

// The callback's messages are written only while both areas are on.
constexpr quint64 kWriteImageLogArea = kLoggingOSGRender | kLoggingDebug;

} // namespace

const char *const WriteImageDrawCallback::kSnapshotPath = "~/Desktop/snapshot.png";

WriteImageDrawCallback::WriteImageDrawCallback(osg::Texture *texture, bool debugSnapshots)
    : m_texture(texture)
    , m_debugSnapshots(debugSnapshots)
    , m_writerIndex(++gLastWriterIndex)
    , m_outputFrameTime(std::numeric_limits<double>::quiet_NaN())
{
    QLXLogInArea(kWriteImageLogArea, kQLXLogFlagInfo, kQLXLogAsync, "Created WriteImageDrawCallback %d, ptr:%p",
                 m_writerIndex, static_cast<const void *>(this));
}

WriteImageDrawCallback::~WriteImageDrawCallback()
{
    QLXLogInArea(kWriteImageLogArea, kQLXLogFlagInfo, kQLXLogAsync,
                 "Destroying WriteImageDrawCallback %d, ptr:%p (drawn %d buffers)", m_writerIndex,
                 static_cast<const void *>(this), buffersDrawn());
    // A picture still lent goes back first; the reader deletes its pack
    // buffers in its own context.
    m_outputPicture.reset();
    m_readback.reset();
}

void WriteImageDrawCallback::setOutputPixelBuffer(const plat::PixelBufferPtr &buffer)
{
    // A lent picture let go last gives its memory back under the context's
    // lock: never with the callback's lock held.
    plat::PixelBufferPtr previousPicture;
    std::lock_guard lock(m_mutex);
    if (m_outputPixelBuffer == buffer)
        return;
    m_outputPixelBuffer = buffer;
    previousPicture = std::exchange(m_outputPicture, nullptr);
    m_outputFrameTime = std::numeric_limits<double>::quiet_NaN();
}

plat::PixelBufferPtr WriteImageDrawCallback::outputPixelBuffer() const
{
    std::lock_guard lock(m_mutex);
    return m_outputPixelBuffer;
}

plat::PixelBufferPtr WriteImageDrawCallback::outputPicture() const
{
    std::lock_guard lock(m_mutex);
    return m_outputPicture ? m_outputPicture : m_outputPixelBuffer;
}

int WriteImageDrawCallback::buffersDrawn() const
{
    std::lock_guard lock(m_mutex);
    return m_buffersDrawn;
}

double WriteImageDrawCallback::outputFrameTime() const
{
    std::lock_guard lock(m_mutex);
    return m_outputFrameTime;
}

plat::ErrorPtr WriteImageDrawCallback::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void WriteImageDrawCallback::setBuffersAhead(int count)
{
    std::lock_guard lock(m_mutex);
    m_buffersAhead = std::clamp(count, 0, plat::GLFrameReadback::kMaxLentFrames);
}

int WriteImageDrawCallback::readersMade() const
{
    std::lock_guard lock(m_mutex);
    return m_readersMade;
}

int WriteImageDrawCallback::snapshotCounter() { return gSnapshotCounter.load(); }

namespace {

// The scene's time of the frame being drawn (NaN without a frame stamp).
double frameTimeOf(const osg::RenderInfo &renderInfo)
{
    const osg::State *state = renderInfo.getState();
    const osg::FrameStamp *stamp = state ? state->getFrameStamp() : nullptr;
    return stamp ? stamp->getSimulationTime() : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

void WriteImageDrawCallback::drawImplementation(osg::RenderInfo &renderInfo, const osg::Drawable *drawable) const
{
    if (!outputPixelBuffer())
        return;
    QLXLogInArea(kWriteImageLogArea, kQLXLogFlagInfo, kQLXLogAsync, "Writer with index %d rendering frame",
                 m_writerIndex);
    drawable->drawImplementation(renderInfo);
    plat::ErrorPtr error;
    const bool read = readMultiPBO(plat::GLContext::current(), frameTimeOf(renderInfo), &error);
    finishFrame(read, error);
}

void WriteImageDrawCallback::readSourceTexture(osg::RenderInfo &renderInfo, osg::Texture *source) const
{
    if (!outputPixelBuffer())
        return;
    osg::State *state = renderInfo.getState();
    osg::Texture::TextureObject *object = state && source ? source->getTextureObject(state->getContextID()) : nullptr;
    plat::ErrorPtr error;
    bool read = false;
    if (!object || object->target() != GL_TEXTURE_2D)
        ErrorDomain::setError(&error, "The scene's picture has no 2D texture to read from");
    else
        read = this->read(plat::GLContext::current(), frameTimeOf(renderInfo),
                          ReadSource {object->id(), source->getTextureWidth(), source->getTextureHeight()}, &error);
    finishFrame(read, error);
}

void WriteImageDrawCallback::finishFrame(bool read, const plat::ErrorPtr &error) const
{
    if (!read) {
        QLXLogInArea(kLoggingOSGRender, kQLXLogFlagError, kQLXLogAsync, "Unable to read into the PBO: %@",
                     error ? error->localizedDescription() : QString());
    }
    {
        std::lock_guard lock(m_mutex);
        m_lastError = error;
    }
    if (m_debugSnapshots && gSnapshotCounter.fetch_add(1) % kSnapshotInterval == 0) {
        const plat::PixelBufferPtr output = outputPicture();
        if (output && CVPixelBufferCompositor::saveCVPixelBuffer(output, QString::fromLatin1(kSnapshotPath)))
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Wrote %@ to disk", QString::fromLatin1(kSnapshotPath));
    }
}

bool WriteImageDrawCallback::readMultiPBO(const plat::GLContextPtr &context, double frameTime,
                                          plat::ErrorPtr *error) const
{
    const int width = m_texture ? m_texture->getTextureWidth() : 0;
    const int height = m_texture ? m_texture->getTextureHeight() : 0;
    return read(context, frameTime, ReadSource {0, width, height}, error);
}

bool WriteImageDrawCallback::read(const plat::GLContextPtr &context, double frameTime, const ReadSource &source,
                                  plat::ErrorPtr *error) const
{
    const plat::PixelBufferPtr target = outputPixelBuffer();
    if (!target)
        return !ErrorDomain::setError(error, "No outputPixelBuffer has been set (its nil)");
    if (!context || !context->isCurrent())
        return !ErrorDomain::setError(error, "Cannot read the frame back without a current OpenGL context");
    const int width = source.width;
    const int height = source.height;
    if (!m_readback || m_readback->width() != width || m_readback->height() != height
        || m_readbackContext.lock() != context) {
        // A new size or context: a new reader (the old one deletes its buffers).
        m_readback.reset();
        m_readback = plat::GLFrameReadback::create(context, width, height, kNumberOfPBOs, error);
        if (!m_readback)
            return false;
        m_readbackContext = context;
        int made = 0;
        {
            std::lock_guard lock(m_mutex);
            made = ++m_readersMade;
        }
        // The reader makes its two pack buffers (slots 1 and 0) at once.
        for (int slot : {1, 0})
            osg::notify(osg::ALWAYS) << "Generating read-pbo, index: " << slot << ", pbo #:" << made << "." << slot
                                     << std::endl;
    }
    int ahead = 0;
    {
        std::lock_guard lock(m_mutex);
        ahead = m_buffersAhead;
    }
    if (ahead > 0 && m_readback->packBufferCount() < m_readback->ringSize() + ahead) {
        plat::ErrorPtr aheadError;
        if (!m_readback->makeBuffersAhead(ahead, &aheadError)) {
            // The lends make their own buffers, as without any made ahead.
            QLXLogInArea(kLoggingOSGRender, kQLXLogFlagWarning, kQLXLogAsync,
                         "Could not make the read-back's buffers ahead: %@", aheadError);
            std::lock_guard lock(m_mutex);
            m_buffersAhead = 0;
        }
    }
    // The picture read: the pack buffer's memory lent, or a copy in target.
    plat::PixelBufferPtr picture;
    std::int64_t copiedTag = 0;
    const std::int64_t tag = std::bit_cast<std::int64_t>(frameTime);
    if (source.texture != 0) {
        // The scene's canvas, drawn bottom row first: read top row first.
        if (!m_readback->readTextureOneFrameBehind(GL_TEXTURE_2D, source.texture, tag,
                                                   plat::GLFrameReadback::Rows::Flipped, target, &picture, &copiedTag,
                                                   error))
            return false;
    } else {
        const plat::GLFunctions &gl = context->functions();
        GLint framebuffer = 0;
        gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
        if (framebuffer != 0 && gl.ReadBuffer)
            gl.ReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        // The post pass draws the canvas upside down: its rows come top first.
        if (!m_readback->readFramebufferOneFrameBehind(static_cast<GLuint>(framebuffer), tag,
                                                       plat::GLFrameReadback::Rows::AsRead, target, &picture,
                                                       &copiedTag, error))
            return false;
    }
    if (!picture)
        return true;
    BufferUtils::tagWithRec709ColorData(picture);
    plat::PixelBufferPtr previousPicture; // let go after the lock (see setOutputPixelBuffer)
    std::lock_guard lock(m_mutex);
    ++m_buffersDrawn;
    if (m_outputPixelBuffer == target) {
        previousPicture = std::exchange(m_outputPicture, picture != target ? picture : nullptr);
        m_outputFrameTime = std::bit_cast<double>(copiedTag);
    }
    return true;
}

// --- Reading the scene's own picture ---------------------------------------------

SourceTextureReadCallback::SourceTextureReadCallback(WriteImageDrawCallback *writer, osg::Texture *source)
    : m_writer(writer)
    , m_source(source)
{}

void SourceTextureReadCallback::operator()(osg::RenderInfo &renderInfo) const
{
    if (m_writer)
        m_writer->readSourceTexture(renderInfo, m_source.get());
}
