#pragma once
// Test helper: a packed pixel buffer's pixels, row after row without the
// rows' padding (4 bytes a pixel: 'BGRA' and the like).
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QByteArray>

namespace vktest {

inline QByteArray pixelBufferBytes(plat::PixelBuffer &buffer)
{
    buffer.lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    QByteArray bytes;
    for (int y = 0; y < buffer.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(buffer.baseAddress() + buffer.bytesPerRow() * std::size_t(y)),
                     buffer.width() * 4);
    buffer.unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return bytes;
}

} // namespace vktest
