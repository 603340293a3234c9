#pragma once
// Test helper: the same picture stored bottom row first. Each plane's rows
// go into a new buffer of the same size and format in the other order, and
// the new buffer says so (PixelBuffer::rowsBottomFirst); propagated
// attachments follow. A reader that walks the copy's rows top down from its
// base address sees the picture upside down.
#include "Platform/Media/PixelBuffer.h"

#include <cstring>

namespace vktest {

inline plat::PixelBufferPtr bottomFirstCopy(plat::PixelBuffer &picture)
{
    plat::PixelBufferPtr copy = plat::PixelBuffer::create(picture.width(), picture.height(), picture.pixelFormatType());
    if (!copy || picture.rowsBottomFirst())
        return nullptr;
    picture.lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    copy->lockBaseAddress();
    for (int plane = 0; plane < picture.planeCount(); ++plane) {
        const int rows = picture.heightOfPlane(plane);
        const std::size_t stride = picture.bytesPerRowOfPlane(plane);
        for (int y = 0; y < rows; ++y)
            std::memcpy(copy->baseAddressOfPlane(plane) + std::size_t(rows - 1 - y) * stride,
                        picture.baseAddressOfPlane(plane) + std::size_t(y) * stride, stride);
    }
    copy->setRowsBottomFirst(true);
    copy->unlockBaseAddress();
    picture.unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    picture.propagateAttachments(*copy);
    return copy;
}

} // namespace vktest
