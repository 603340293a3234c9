#include "QLXAVFoundation/Source/Categories/PixelBufferPoolAdditions.h"

#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"

namespace QLXPixelBufferPool_Additions {

plat::PixelBufferPtr createNewBuffer(PixelBufferPool &pool, plat::ErrorPtr *error, int failIfAllocationOver)
{
    std::int32_t status = RecyclingPixelBufferPool::kInvalidSize;
    plat::PixelBufferPtr buffer;
    if (const std::shared_ptr<RecyclingPixelBufferPool> buffers = pool.bufferPool()) {
        buffer = failIfAllocationOver < 1
                     ? buffers->createPixelBuffer(&status)
                     : buffers->createPixelBufferWithAllocationThreshold(std::size_t(failIfAllocationOver), &status);
    }
    if (buffer)
        return buffer;
    if (error) {
        const QString domain = QStringLiteral("PixelBufferPool");
        *error = status == RecyclingPixelBufferPool::kWouldExceedAllocationThreshold
                     ? ErrorQLXAdditions::errorWithDomainCode(domain, status, "Maximum number of buffers (%d) exceeded",
                                                              failIfAllocationOver)
                     : ErrorQLXAdditions::errorWithDomainCode(
                         domain, status, "CVPixelBufferPoolCreatePixelBuffer() failed with error %d", int(status));
    }
    return nullptr;
}

} // namespace QLXPixelBufferPool_Additions
