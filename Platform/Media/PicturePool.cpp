#include "Platform/Media/PicturePool.h"

#include "Platform/Foundation/DispatchQueue.h"

namespace plat {

PixelBufferPtr PicturePool::take(int width, int height, std::uint32_t pixelFormat, ErrorPtr *error)
{
    PixelBufferPtr picture;
    std::vector<PixelBufferPtr> unfit; // freed after the mutex
    {
        std::lock_guard lock(m_mutex);
        while (!m_idle.empty() && !picture) {
            PixelBufferPtr idle = std::move(m_idle.back());
            m_idle.pop_back();
            if (idle->width() == width && idle->height() == height && idle->pixelFormatType() == pixelFormat)
                picture = std::move(idle);
            else
                unfit.push_back(std::move(idle));
        }
    }
    if (picture)
        picture->removeAllAttachments();
    else
        picture = PixelBuffer::create(width, height, pixelFormat, PixelBufferAttributes {.pooled = true}, error);
    if (!picture)
        return nullptr;
    m_held.fetch_add(1, std::memory_order_acq_rel);
    PixelBuffer *raw = picture.get();
    return PixelBufferPtr(raw, [pool = weak_from_this(), picture = std::move(picture)](PixelBuffer *) mutable {
        if (const std::shared_ptr<PicturePool> owner = pool.lock())
            owner->giveBack(std::move(picture));
        picture.reset();
    });
}

void PicturePool::prepare(int width, int height, std::uint32_t pixelFormat, int count)
{
    const std::shared_ptr<DispatchQueue> queue = DispatchQueue::global();
    for (int i = 0; i < count; ++i) {
        queue->async([pool = weak_from_this(), width, height, pixelFormat] {
            const std::shared_ptr<PicturePool> owner = pool.lock();
            if (!owner)
                return;
            // Made before the lock: a picture not kept is freed after it.
            PixelBufferPtr picture = PixelBuffer::create(width, height, pixelFormat,
                                                         PixelBufferAttributes {.pooled = true}, nullptr);
            if (!picture)
                return;
            std::lock_guard lock(owner->m_mutex);
            if (owner->m_idle.size() < kKeptIdle)
                owner->m_idle.push_back(std::move(picture));
        });
    }
}

int PicturePool::idleCount()
{
    std::lock_guard lock(m_mutex);
    return int(m_idle.size());
}

void PicturePool::giveBack(PixelBufferPtr picture)
{
    m_held.fetch_sub(1, std::memory_order_acq_rel);
    // An FFmpeg frame may still read a picture nobody holds any more: its
    // memory goes with that frame, never to a new picture.
    if (picture->isReferencedByFrames())
        return;
    std::lock_guard lock(m_mutex);
    if (m_idle.size() < kKeptIdle)
        m_idle.push_back(std::move(picture));
} // a picture not kept is freed here, after the mutex

} // namespace plat
