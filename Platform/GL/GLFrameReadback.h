#pragma once
// Reads rendered frames back into pixel buffers without stalling the frame
// loop: each read goes into a pixel-pack buffer with a fence behind it, and a
// frame is handed on only once its fence has signalled. The frame loop asks
// for finished frames (nextReadyFrame) and never waits for the GPU, except
// when ringSize reads are still in flight: then the oldest read is finished
// first, and its frame waits in the ready queue.
//
//   auto readback = plat::GLFrameReadback::create(context, 1920, 1080);
//   // per frame, after drawing into the frame buffer:
//   readback->readFramebuffer(frameBuffer, frameNumber);
//   plat::GLFrameReadback::Frame frame;
//   while (readback->nextReadyFrame(frame)) writer.append(frame.buffer, frame.tag);
//   // at the end:
//   readback->finish(); while (readback->nextReadyFrame(frame)) ...
//
// Frames are pixel buffers of the reader's size and format, rows in the
// frame buffer's order (row 0 of the buffer is the frame buffer's bottom row,
// as GLTextureTransfer::download gives them):
//  * 'BGRA': byte for byte what glReadPixels reads;
//  * 'y420' or '420v': converted on the GPU before the read (video range,
//    Rec. 601 or Rec. 709 as asked, each chroma sample the mean of its 2 x 2
//    block, GLYCbCrConverter::encode420), so a read moves 1.5 bytes a pixel;
//    a Rec. 709 frame carries the Rec. 709 matrix tag.
// Without a provider, a frame's memory is the pack buffer its read went into,
// mapped and lent to the frame (nothing is copied): it stays valid, and the
// buffer is not read into again, until every holder of the frame (and of
// FFmpeg frames made from it) has let go. Lent frames are for reading only:
// the mapping is read-only. Reads lend up to kMaxLentFrames frames beyond the
// ringSize in flight, each lend making a pack buffer when none is free; a
// read with every buffer lent fails (kNoBuffer). With a provider (a
// pixel-buffer pool), each frame is copied into a buffer of the provider's
// and its pack buffer is free again at once.
//
// Threads: the reader belongs to the thread that renders with the context.
// Every call takes the context's lock itself (recursive: callers may hold it
// already), which guards the pack buffers, fences and the converter; the
// ready queue is touched only by that thread. The provider is called on it
// too. A lent frame may be let go on any thread: that only marks its pack
// buffer given back (an atomic word), and the reader unmaps it the next time
// it needs a buffer. A lent frame holds the context alive; when the reader is
// destroyed first, the frame's pack buffer is left mapped and the thread
// letting the frame go last takes the context's lock to unmap and delete it,
// so a thread must not let go of such frames while holding a lock that the
// rendering thread waits for under the context's lock.
#include "PlatformGLExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLYCbCrConverter.h"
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
    static constexpr qint64 kBadFormat = 4654;

    static constexpr int kMinRingSize = 2;
    static constexpr int kMaxRingSize = 8;
    static constexpr int kDefaultRingSize = 3;
    // Frames lent out and not given back beyond the reads in flight.
    static constexpr int kMaxLentFrames = 16;

    // A new buffer for a frame of width x height in pixelFormat; null (and
    // *error) when none can be had.
    using BufferProvider =
        std::function<PixelBufferPtr(int width, int height, std::uint32_t pixelFormat, ErrorPtr *error)>;

    struct Frame
    {
        PixelBufferPtr buffer;
        std::int64_t tag = 0; // as given to the read
    };

    struct Options
    {
        // 'BGRA', 'y420' or '420v'.
        std::uint32_t pixelFormat = kPixelFormat32BGRA;
        // The Y'CbCr matrix of 'y420' and '420v' frames.
        GLYCbCrConverter::Matrix matrix = GLYCbCrConverter::Matrix::Rec601;
        int ringSize = kDefaultRingSize; // kMinRingSize ... kMaxRingSize
    };

    // A reader of width x height frames with ringSize reads in flight; null
    // and *error without a context, for a bad size or format, or when the
    // context cannot be locked or lacks what the format needs.
    static std::unique_ptr<GLFrameReadback> create(const GLContextPtr &context, int width, int height,
                                                   const Options &options, ErrorPtr *error = nullptr);
    // 'BGRA' frames.
    static std::unique_ptr<GLFrameReadback> create(const GLContextPtr &context, int width, int height,
                                                   int ringSize = kDefaultRingSize, ErrorPtr *error = nullptr);

    GLFrameReadback(ConstructionKey, const GLContextPtr &context, int width, int height, const Options &options);
    ~GLFrameReadback();
    GLFrameReadback(const GLFrameReadback &) = delete;
    GLFrameReadback &operator=(const GLFrameReadback &) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint32_t pixelFormat() const { return m_options.pixelFormat; }
    int ringSize() const { return m_options.ringSize; }

    // Buffers come from provider from now on (null: frames lend the pack
    // buffers' memory).
    void setBufferProvider(BufferProvider provider);

    // Starts reading the frame at the origin of a frame buffer object (0: the
    // context's window-system frame buffer, its current read buffer), tagged.
    // The GL state touched (bindings, pack settings) is put back.
    bool readFramebuffer(GLuint framebuffer, std::int64_t tag, ErrorPtr *error = nullptr);
    // The same from a rectangle texture (GL_TEXTURE_RECTANGLE, at least the
    // reader's size); a 4:2:0 reader converts straight from the texture.
    bool readTexture(GLuint texture, std::int64_t tag, ErrorPtr *error = nullptr);

    // --- One frame behind, into the caller's buffers -----------------------
    // For a writer that hands over a buffer of its own before every frame:
    // the read of this frame starts, then the read of the frame before it
    // (and only that one) is waited for and copied into target, so the
    // buffer given with frame k receives the picture of frame k - 1. Rows
    // are copied in the frame buffer's order; a target taller than the frame
    // gets the frame's last row repeated; a target of another width or
    // format fails (nothing is copied, the earlier frame is dropped). Only
    // 'BGRA' readers with a ring of two; *copiedTag is the earlier frame's
    // tag when *copied is set (the first frame copies nothing). With
    // Rows::Flipped this frame's rows are copied in the opposite order (top
    // row first from a frame buffer drawn bottom row first); the order goes
    // with each read, so consecutive frames may be read either way.
    enum class Rows { AsRead, Flipped };
    bool readFramebufferOneFrameBehind(GLuint framebuffer, std::int64_t tag, const PixelBufferPtr &target, bool *copied,
                                       std::int64_t *copiedTag, ErrorPtr *error = nullptr);
    bool readFramebufferOneFrameBehind(GLuint framebuffer, std::int64_t tag, Rows rows, const PixelBufferPtr &target,
                                       bool *copied, std::int64_t *copiedTag, ErrorPtr *error = nullptr);
    // The same from a texture (textureTarget: GL_TEXTURE_2D or
    // GL_TEXTURE_RECTANGLE, level 0, at least the reader's size), read
    // through the reader's own frame buffer object.
    bool readTextureOneFrameBehind(GLenum textureTarget, GLuint texture, std::int64_t tag, Rows rows,
                                   const PixelBufferPtr &target, bool *copied, std::int64_t *copiedTag,
                                   ErrorPtr *error = nullptr);
    // The same, handing the earlier frame out as *picture (null for the
    // first frame): the pack buffer's memory lent to it, nothing copied (see
    // lending above), when the frame fills target exactly and its rows can
    // be had in the wanted order from the read itself (as read, or flipped
    // where the driver packs rows top first: GL_MESA_pack_invert), while
    // fewer than kMaxLentFrames are lent; else target, copied into as above.
    bool readFramebufferOneFrameBehind(GLuint framebuffer, std::int64_t tag, Rows rows, const PixelBufferPtr &target,
                                       PixelBufferPtr *picture, std::int64_t *pictureTag, ErrorPtr *error = nullptr);
    bool readTextureOneFrameBehind(GLenum textureTarget, GLuint texture, std::int64_t tag, Rows rows,
                                   const PixelBufferPtr &target, PixelBufferPtr *picture, std::int64_t *pictureTag,
                                   ErrorPtr *error = nullptr);
    // Whether flipped one-behind reads can be lent (the driver packs rows top
    // first).
    bool packsRowsTopFirst() const;
    // Frames lent out and not given back yet.
    int lentFrameCount() const;
    // Makes pack buffers now, up to `count` (at most kMaxLentFrames) beyond
    // the ring, for frames about to be lent: a lend then finds one free
    // instead of making it in its frame (the driver clears a new buffer's
    // memory, a frame's size of it). False and *error when the driver gives
    // none (the buffers made so far stay).
    bool makeBuffersAhead(int count, ErrorPtr *error = nullptr);

    // The oldest finished frame, in the order of the reads; false when none
    // has finished yet (never waits) or on failure (*error set; the frame is
    // dropped).
    bool nextReadyFrame(Frame &frame, ErrorPtr *error = nullptr);
    // Waits for every read in flight; their frames become ready.
    bool finish(ErrorPtr *error = nullptr);

    // Reads started and not yet handed on (in flight or ready).
    int pendingFrameCount() const;
    // Pack buffers made so far (ringSize at first, more while frames are lent).
    int packBufferCount() const { return static_cast<int>(m_slots.size()); }

private:
    struct Loan;
    struct Slot
    {
        enum class Phase { Free, Reading, Lent };
        GLuint packBuffer = 0;
        void *fence = nullptr; // GLsync
        std::int64_t tag = 0;
        Rows rows = Rows::AsRead; // one-behind reads: the order of the copy
        bool packedTopFirst = false; // the read itself flipped the rows
        Phase phase = Phase::Free;
        std::shared_ptr<Loan> loan; // made at the first lend, used again
    };
    struct GLEntryPoints;

    static std::shared_ptr<PixelBuffer> lend(Slot &slot, const GLContextPtr &context, std::uint8_t *pixels, int width,
                                             int height, std::uint32_t pixelFormat, std::size_t bytes, ErrorPtr *error);
    static void returnOrphan(Loan &loan);

    // Runs work(gl) with the reader's context current and locked; false and
    // *error when the context is gone or cannot be made current.
    template <typename Work> bool withContext(ErrorPtr *error, Work &&work);
    bool readFramebufferLocked(const GLFunctions &gl, GLuint framebuffer, std::int64_t tag, ErrorPtr *error);
    bool readPlanes(const GLFunctions &gl, GLuint framebuffer, std::int64_t tag, ErrorPtr *error,
                    bool topRowFirst = false);
    // Attaches a texture to the reader's frame buffer object (made on first
    // use); false and *error when it cannot be read from.
    bool attachTexture(const GLFunctions &gl, GLenum textureTarget, GLuint texture, ErrorPtr *error);
    // The lending reads: from texture when it is not 0, else from framebuffer.
    bool lendOneFrameBehind(GLenum textureTarget, GLuint texture, GLuint framebuffer, std::int64_t tag, Rows rows,
                            const PixelBufferPtr &target, PixelBufferPtr *picture, std::int64_t *pictureTag,
                            ErrorPtr *error);
    // mayLend false: the earlier frame is always copied into target.
    bool readOneFrameBehind(const GLFunctions &gl, GLuint framebuffer, std::int64_t tag, Rows rows,
                            const PixelBufferPtr &target, bool mayLend, PixelBufferPtr *picture,
                            std::int64_t *pictureTag, ErrorPtr *error);
    bool encodeAndRead(const GLFunctions &gl, GLuint texture, std::int64_t tag, ErrorPtr *error);
    // A free slot for the next read (unmapping those given back, making one
    // while under the lending limit); -1 and *error when every one is lent.
    int freeSlot(const GLFunctions &gl, ErrorPtr *error);
    // A new free slot with its pack buffer; -1 and *error when the driver
    // gives none.
    int makeSlot(const GLFunctions &gl, ErrorPtr *error);
    void reclaimReturned(const GLFunctions &gl);
    bool startRead(const GLFunctions &gl, int slot, std::int64_t tag, ErrorPtr *error);
    // Hands the oldest read in flight on as a frame; wait: block for its fence.
    bool completeOldest(const GLFunctions &gl, bool wait, bool *completed, ErrorPtr *error);
    PixelBufferPtr providedBuffer(ErrorPtr *error);
    // Waits for the oldest read and copies it into target (see
    // readFramebufferOneFrameBehind); the read is done with either way.
    // mayLend: the read's memory may be lent instead (see the lending
    // overloads); *picture is the buffer that holds the frame.
    bool copyOldestInto(const GLFunctions &gl, const PixelBufferPtr &target, bool mayLend, PixelBufferPtr *picture,
                        std::int64_t *tag, ErrorPtr *error);

    const std::weak_ptr<GLContext> m_context;
    const int m_width;
    const int m_height;
    const Options m_options;
    PixelBuffer::Plane m_planes[PixelBuffer::kMaxPlanes] = {}; // the frames' layout, also in the pack buffers
    int m_planeCount = 0;
    std::size_t m_frameBytes = 0; // a pack buffer's size
    std::unique_ptr<GLEntryPoints> m_entryPoints; // null fences: no fences, mapping waits
    std::vector<Slot> m_slots; // guarded by the context's lock
    std::vector<int> m_reading; // slots in flight, oldest first
    GLuint m_frameBuffer = 0; // for reading textures, made on first use
    GLuint m_sourceTexture = 0; // a 4:2:0 reader's copy of a frame buffer
    GLuint m_encodedTexture = 0; // a 4:2:0 reader's planes before their read
    std::unique_ptr<GLYCbCrConverter> m_converter; // 4:2:0 readers only
    std::vector<Frame> m_ready; // ring of ready frames
    int m_readyFirst = 0;
    int m_readyCount = 0;
    BufferProvider m_provider;
};

} // namespace plat
