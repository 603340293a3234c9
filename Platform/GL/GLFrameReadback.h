#pragma once
// Reads rendered frames back into pixel buffers without stalling the frame
// loop: each read goes into the next of a ring of pixel-pack buffers with a
// fence behind it, and a frame is copied out into a pixel buffer only once
// its fence has signalled. The frame loop asks for finished frames
// (nextReadyFrame) and never waits for the GPU, except when every buffer of
// the ring is still in flight: then the oldest read is finished first, and
// its frame waits in the ready queue.
//
//   auto readback = plat::GLFrameReadback::create(context, 1920, 1080);
//   // per frame, after drawing into the frame buffer:
//   readback->readFramebuffer(frameBuffer, frameNumber);
//   plat::GLFrameReadback::Frame frame;
//   while (readback->nextReadyFrame(frame)) writer.append(frame.buffer, frame.tag);
//   // at the end:
//   readback->finish(); while (readback->nextReadyFrame(frame)) ...
//
// Frames are 'BGRA' pixel buffers of the reader's size, rows in the frame
// buffer's order (row 0 of the buffer is the frame buffer's bottom row, as
// GLTextureTransfer::download gives them), byte for byte what glReadPixels
// reads. Buffers come from a provider when one is set (a pixel-buffer pool),
// else from the reader's own recycling pool: a buffer is used again once
// every holder has let it go, so the steady state allocates nothing.
//
// Threads: belongs to the thread that renders with the context. Every call
// takes the context's lock itself (recursive: callers may hold it already),
// which guards the ring's buffers and fences; the pool and the ready queue
// are touched only by that thread. The provider is called on it too.
#include "PlatformGLExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/GLContext.h"
#include "Platform/Media/PixelBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plat {

class PLAT_GL_EXPORT GLFrameReadback
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // Error codes (the Platform domain).
    static constexpr qint64 kNoContext = 4650;
    static constexpr qint64 kBadSize = 4651;
    static constexpr qint64 kNoBuffer = 4652;
    static constexpr qint64 kReadFailed = 4653;

    static constexpr int kMinRingSize = 2;
    static constexpr int kMaxRingSize = 8;
    static constexpr int kDefaultRingSize = 3;

    // A new buffer for a frame of width x height in pixelFormat; null (and
    // *error) when none can be had.
    using BufferProvider =
        std::function<PixelBufferPtr(int width, int height, std::uint32_t pixelFormat, ErrorPtr *error)>;

    struct Frame
    {
        PixelBufferPtr buffer;
        std::int64_t tag = 0; // as given to the read
    };

    // A reader of width x height frames with ringSize pixel-pack buffers
    // (kMinRingSize ... kMaxRingSize); null and *error without a context, for
    // a bad size or when the context cannot be locked.
    static std::unique_ptr<GLFrameReadback> create(const GLContextPtr &context, int width, int height,
                                                   int ringSize = kDefaultRingSize, ErrorPtr *error = nullptr);

    GLFrameReadback(ConstructionKey, const GLContextPtr &context, int width, int height, int ringSize);
    ~GLFrameReadback();
    GLFrameReadback(const GLFrameReadback &) = delete;
    GLFrameReadback &operator=(const GLFrameReadback &) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int ringSize() const { return static_cast<int>(m_slots.size()); }

    // Buffers come from provider from now on (null: the reader's own pool).
    void setBufferProvider(BufferProvider provider);

    // Starts reading the frame at the origin of a frame buffer object (0: the
    // context's window-system frame buffer, its current read buffer), tagged.
    // The GL state touched (bindings, pack settings) is put back.
    bool readFramebuffer(GLuint framebuffer, std::int64_t tag, ErrorPtr *error = nullptr);
    // The same from a rectangle texture (GL_TEXTURE_RECTANGLE, at least the
    // reader's size) through a frame buffer of the reader's own.
    bool readTexture(GLuint texture, std::int64_t tag, ErrorPtr *error = nullptr);

    // The oldest finished frame, in the order of the reads; false when none
    // has finished yet (never waits) or on failure (*error set; the frame is
    // dropped).
    bool nextReadyFrame(Frame &frame, ErrorPtr *error = nullptr);
    // Waits for every read in flight; their frames become ready.
    bool finish(ErrorPtr *error = nullptr);

    // Reads started and not yet handed on (in flight or ready).
    int pendingFrameCount() const;

private:
    struct Slot
    {
        GLuint packBuffer = 0;
        void *fence = nullptr; // GLsync
        std::int64_t tag = 0;
    };
    struct SyncFunctions;

    bool startRead(const GLFunctions &gl, std::int64_t tag, ErrorPtr *error);
    // Copies the oldest read in flight into a frame; wait: block for its fence.
    bool completeOldest(const GLFunctions &gl, bool wait, bool *completed, ErrorPtr *error);
    PixelBufferPtr acquireBuffer(ErrorPtr *error);

    const std::weak_ptr<GLContext> m_context;
    const int m_width;
    const int m_height;
    std::unique_ptr<SyncFunctions> m_sync; // null entries: no fences, mapping waits
    std::vector<Slot> m_slots; // guarded by the context's lock
    int m_oldest = 0; // first slot in flight
    int m_inFlight = 0;
    GLuint m_frameBuffer = 0; // for readTexture, made on first use
    std::vector<Frame> m_ready; // ring of ringSize ready frames
    int m_readyFirst = 0;
    int m_readyCount = 0;
    std::vector<PixelBufferPtr> m_pool; // the reader's own buffers
    BufferProvider m_provider;
};

} // namespace plat
