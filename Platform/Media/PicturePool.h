#pragma once
// Pictures of one producer that come back when their last user lets go of
// them (up to kKeptIdle wait for reuse), so that a producer handing out a
// picture a frame does not allocate, clear and fault in new memory frame
// after frame. A picture is taken with take(); its memory is pooled (huge
// pages, made at once: PixelBufferAttributes::pooled). Pictures may outlive
// the pool: they are then freed by their last user.
//
// Threads: take(), prepare() and the counts on any thread; a picture is let
// go of on any thread; prepared pictures are made on the global default
// queue. The mutex is a leaf, held only to move a pointer.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/PixelBuffer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class PLAT_MEDIA_EXPORT PicturePool : public std::enable_shared_from_this<PicturePool>
{
public:
    // Idle pictures kept for reuse; more are freed as they come back.
    static constexpr std::size_t kKeptIdle = 16;

    // A picture of the size and format, with no attachments; its bytes are
    // those of an earlier picture, or zeros. Null and *error when no memory
    // can be had.
    PixelBufferPtr take(int width, int height, std::uint32_t pixelFormat, ErrorPtr *error = nullptr);
    // Makes up to count pictures ahead of need, in parallel on the global
    // default queue (one block a picture), and keeps them idle (at most
    // kKeptIdle): new memory is slow to fault in on some machines, and a
    // producer that makes each picture when it first needs one waits for
    // that, one picture after the other, as it starts.
    void prepare(int width, int height, std::uint32_t pixelFormat, int count);
    // Pictures taken and not let go of yet.
    int heldCount() const { return m_held.load(std::memory_order_acquire); }
    // Pictures waiting for reuse.
    int idleCount();

private:
    void giveBack(PixelBufferPtr picture);

    std::atomic<int> m_held {0};
    std::mutex m_mutex;
    std::vector<PixelBufferPtr> m_idle; // m_mutex
};

} // namespace plat
