#include "QLXShared/Source/Video/RecyclingPixelBufferPool.h"

#include "QLXShared/Source/Video/PixelBufferPool.h"

#include <algorithm>
#include <iterator>

const QString kPixelBufferPoolMaximumBufferAgeKey = QStringLiteral("MaximumBufferAge");

namespace {

constexpr double kDefaultMaximumBufferAgeSeconds = 1.0;

std::chrono::duration<double> maximumBufferAgeFrom(const QVariantMap &poolAttributes)
{
    bool ok = false;
    const double seconds = poolAttributes.value(kPixelBufferPoolMaximumBufferAgeKey).toDouble(&ok);
    return std::chrono::duration<double>(ok && seconds > 0 ? seconds : kDefaultMaximumBufferAgeSeconds);
}

bool readDimension(const QVariantMap &attributes, const QString &key, int *value)
{
    bool ok = false;
    const qlonglong number = attributes.value(key).toLongLong(&ok);
    if (!ok || number < 1 || number > plat::PixelBuffer::kMaxDimension)
        return false;
    *value = int(number);
    return true;
}

void setStatus(std::int32_t *status, std::int32_t value)
{
    if (status)
        *status = value;
}

} // namespace

std::shared_ptr<RecyclingPixelBufferPool> RecyclingPixelBufferPool::create(const QVariantMap &poolAttributes,
                                                                           const QVariantMap &pixelBufferAttributes,
                                                                           std::int32_t *status)
{
    int width = 0;
    int height = 0;
    if (!pixelBufferAttributes.contains(kPixelBufferWidthKey) || !pixelBufferAttributes.contains(kPixelBufferHeightKey)
        || !pixelBufferAttributes.contains(kPixelBufferPixelFormatTypeKey)) {
        setStatus(status, kInvalidArgument);
        return nullptr;
    }
    if (!readDimension(pixelBufferAttributes, kPixelBufferWidthKey, &width)
        || !readDimension(pixelBufferAttributes, kPixelBufferHeightKey, &height)) {
        setStatus(status, kInvalidSize);
        return nullptr;
    }
    const auto pixelFormat = std::uint32_t(pixelBufferAttributes.value(kPixelBufferPixelFormatTypeKey).toLongLong());
    if (!plat::PixelBuffer::isSupportedPixelFormat(pixelFormat)) {
        setStatus(status, kInvalidPixelFormat);
        return nullptr;
    }
    plat::PixelBufferAttributes bufferAttributes;
    bufferAttributes.surfaceBacked = pixelBufferAttributes.contains(kPixelBufferSurfacePropertiesKey);
    // Buffers live on in the pool: their pages are made in one pass.
    bufferAttributes.pooled = true;
    setStatus(status, kSuccess);
    return std::make_shared<RecyclingPixelBufferPool>(ConstructionKey(), poolAttributes, pixelBufferAttributes, width,
                                                      height, pixelFormat, bufferAttributes);
}

RecyclingPixelBufferPool::RecyclingPixelBufferPool(ConstructionKey, QVariantMap poolAttributes,
                                                   QVariantMap pixelBufferAttributes, int width, int height,
                                                   std::uint32_t pixelFormat,
                                                   plat::PixelBufferAttributes bufferAttributes)
    : m_poolAttributes(std::move(poolAttributes))
    , m_pixelBufferAttributes(std::move(pixelBufferAttributes))
    , m_width(width)
    , m_height(height)
    , m_pixelFormat(pixelFormat)
    , m_bufferAttributes(bufferAttributes)
    , m_maximumBufferAge(maximumBufferAgeFrom(m_poolAttributes))
{}

plat::PixelBufferPtr RecyclingPixelBufferPool::createPixelBuffer(std::int32_t *status)
{
    return createPixelBufferWithAllocationThreshold(0, status);
}

plat::PixelBufferPtr RecyclingPixelBufferPool::createPixelBufferWithAllocationThreshold(std::size_t threshold,
                                                                                        std::int32_t *status)
{
    std::vector<WaitingBuffer> idle; // freed after the lock is given back
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        idle = takeIdleBuffers(std::chrono::steady_clock::now());
        if (!m_free.empty()) {
            // The most recently returned buffer, so the older ones can age out.
            plat::PixelBufferPtr buffer = std::move(m_free.back().buffer);
            m_free.pop_back();
            ++m_handedOut;
            setStatus(status, kSuccess);
            return handOut(std::move(buffer));
        }
        if (threshold != 0 && m_handedOut >= threshold) {
            setStatus(status, kWouldExceedAllocationThreshold);
            return nullptr;
        }
        ++m_handedOut;
    }
    plat::PixelBufferPtr buffer = plat::PixelBuffer::create(m_width, m_height, m_pixelFormat, m_bufferAttributes);
    if (!buffer) {
        std::lock_guard<std::mutex> guard(m_mutex);
        --m_handedOut;
        setStatus(status, kAllocationFailed);
        return nullptr;
    }
    setStatus(status, kSuccess);
    return handOut(std::move(buffer));
}

plat::PixelBufferPtr RecyclingPixelBufferPool::handOut(plat::PixelBufferPtr buffer)
{
    // The handed-out pointer shares the buffer; when its last copy goes the
    // buffer returns to the pool (or is freed when the pool is gone).
    std::weak_ptr<RecyclingPixelBufferPool> pool = weak_from_this();
    plat::PixelBuffer *raw = buffer.get();
    return plat::PixelBufferPtr(raw, [pool, buffer = std::move(buffer)](plat::PixelBuffer *) mutable {
        if (std::shared_ptr<RecyclingPixelBufferPool> owner = pool.lock())
            owner->recycle(buffer);
        buffer.reset();
    });
}

void RecyclingPixelBufferPool::recycle(const plat::PixelBufferPtr &buffer)
{
    while (buffer->isLocked())
        buffer->unlockBaseAddress();
    buffer->removeAllAttachments();
    // An FFmpeg frame made from the buffer may outlive its holders and still
    // read it: such a buffer leaves the pool (its memory goes with the last
    // frame) and is never handed out for new pixels.
    const bool stillRead = buffer->isReferencedByFrames();
    std::vector<WaitingBuffer> idle; // freed after the lock is given back
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    idle = takeIdleBuffers(now);
    --m_handedOut;
    if (!stillRead)
        m_free.push_back({buffer, now});
}

std::vector<RecyclingPixelBufferPool::WaitingBuffer> RecyclingPixelBufferPool::takeIdleBuffers(
    std::chrono::steady_clock::time_point now)
{
    const auto youngest = std::find_if(m_free.begin(), m_free.end(), [&](const WaitingBuffer &waiting) {
        return now - waiting.since <= m_maximumBufferAge;
    });
    std::vector<WaitingBuffer> idle(std::make_move_iterator(m_free.begin()), std::make_move_iterator(youngest));
    m_free.erase(m_free.begin(), youngest);
    return idle;
}

void RecyclingPixelBufferPool::releaseIdleBuffers()
{
    std::vector<WaitingBuffer> idle;
    std::lock_guard<std::mutex> guard(m_mutex);
    idle = takeIdleBuffers(std::chrono::steady_clock::now());
}

std::size_t RecyclingPixelBufferPool::allocatedBufferCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_handedOut + m_free.size();
}

std::size_t RecyclingPixelBufferPool::freeBufferCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_free.size();
}

void RecyclingPixelBufferPool::flush()
{
    std::vector<WaitingBuffer> released;
    std::lock_guard<std::mutex> guard(m_mutex);
    released.swap(m_free);
}
