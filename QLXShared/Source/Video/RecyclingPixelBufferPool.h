#pragma once
// A pool of equal pixel buffers (plat::PixelBuffer) described by an
// attribute dictionary (PixelBufferPool's keys): buffers handed out come back
// to the pool when their last user lets them go and are handed out again,
// with their attachments removed and their base address unlocked. A buffer
// whose memory an FFmpeg frame still refers to when it comes back
// (PixelBuffer::createFrameReference) leaves the pool instead: the frame
// keeps reading it, so it is never handed out for new pixels.
//
// An allocation threshold caps how many buffers the pool may own at once
// (handed out plus waiting): a request that would need one more answers
// kWouldExceedAllocationThreshold (-6689) instead of allocating.
//
// Waiting buffers idle for longer than the pool's maximum buffer age (pool
// attribute "MaximumBufferAge", seconds; 1 s when absent) are let go the next
// time a buffer is asked for or comes back, so a burst of large frames does
// not keep its memory for the pool's whole life.
//
// Status codes (negative, as the pool's callers store and compare them):
//   kInvalidArgument -6661, kAllocationFailed -6662, kInvalidPixelFormat -6680,
//   kInvalidSize -6681, kWouldExceedAllocationThreshold -6689.
//
// Threads: every member may be called from any thread; the free list and
// counts are guarded by the pool's mutex. Buffers may outlive the pool.
#include "QLXSharedExport.h"

#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QVariantMap>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Pool attribute: seconds a waiting buffer is kept (a positive number).
QLXSHARED_EXPORT extern const QString kPixelBufferPoolMaximumBufferAgeKey; // "MaximumBufferAge"

class QLXSHARED_EXPORT RecyclingPixelBufferPool : public std::enable_shared_from_this<RecyclingPixelBufferPool>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static constexpr std::int32_t kSuccess = 0;
    static constexpr std::int32_t kInvalidArgument = -6661;
    static constexpr std::int32_t kAllocationFailed = -6662;
    static constexpr std::int32_t kInvalidPixelFormat = -6680;
    static constexpr std::int32_t kInvalidSize = -6681;
    static constexpr std::int32_t kWouldExceedAllocationThreshold = -6689;

    // A pool for the pixel-buffer attributes; null and *status when they do
    // not describe a buffer that can be made.
    static std::shared_ptr<RecyclingPixelBufferPool> create(const QVariantMap &poolAttributes,
                                                            const QVariantMap &pixelBufferAttributes,
                                                            std::int32_t *status = nullptr);

    RecyclingPixelBufferPool(ConstructionKey, QVariantMap poolAttributes, QVariantMap pixelBufferAttributes, int width,
                             int height, std::uint32_t pixelFormat, plat::PixelBufferAttributes bufferAttributes);

    // A buffer of the pool (a waiting one when there is one); null and
    // *status on failure. threshold 0 means no threshold.
    plat::PixelBufferPtr createPixelBuffer(std::int32_t *status = nullptr);
    plat::PixelBufferPtr createPixelBufferWithAllocationThreshold(std::size_t threshold,
                                                                  std::int32_t *status = nullptr);

    const QVariantMap &poolAttributes() const { return m_poolAttributes; }
    const QVariantMap &pixelBufferAttributes() const { return m_pixelBufferAttributes; }
    // Buffers the pool owns now: handed out plus waiting.
    std::size_t allocatedBufferCount() const;
    std::size_t freeBufferCount() const;
    // Lets the waiting buffers go.
    void flush();
    // Lets go the waiting buffers idle for longer than maximumBufferAge().
    void releaseIdleBuffers();
    std::chrono::duration<double> maximumBufferAge() const { return m_maximumBufferAge; }

private:
    struct WaitingBuffer
    {
        plat::PixelBufferPtr buffer;
        std::chrono::steady_clock::time_point since;
    };

    void recycle(const plat::PixelBufferPtr &buffer);
    plat::PixelBufferPtr handOut(plat::PixelBufferPtr buffer);
    // Moves the buffers idle for too long out of m_free (call with m_mutex
    // held; the caller frees them after unlocking).
    std::vector<WaitingBuffer> takeIdleBuffers(std::chrono::steady_clock::time_point now);

    const QVariantMap m_poolAttributes;
    const QVariantMap m_pixelBufferAttributes;
    const int m_width;
    const int m_height;
    const std::uint32_t m_pixelFormat;
    const plat::PixelBufferAttributes m_bufferAttributes;
    const std::chrono::duration<double> m_maximumBufferAge;

    mutable std::mutex m_mutex;
    std::vector<WaitingBuffer> m_free; // guarded by m_mutex; oldest first
    std::size_t m_handedOut = 0; // guarded by m_mutex
};
