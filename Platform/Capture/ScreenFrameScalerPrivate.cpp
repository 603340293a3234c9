#include "Platform/Capture/ScreenFrameScalerPrivate.h"

#include "Platform/Capture/CaptureOutput.h"
#include "Platform/Media/AssetWriterInput.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace plat {

ScreenFramePoolPrivate::Entry *ScreenFramePoolPrivate::take(QSize size, std::uint32_t pixelFormat,
                                                            std::vector<std::uint32_t> *dropped)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const PixelBuffer &buffer = *it->buffer;
        if (buffer.width() != size.width() || buffer.height() != size.height()
            || buffer.pixelFormatType() != pixelFormat) {
            if (it->segment != 0 && dropped)
                dropped->push_back(it->segment);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    for (Entry &entry : m_entries) {
        if (entry.buffer.use_count() == 1)
            return &entry;
    }
    if (!m_entries.empty() && m_entries.size() >= mostEntries(m_entries.front().buffer->dataSize()))
        return nullptr; // every buffer is still on its way: the frame is missed
    PixelBufferPtr buffer = PixelBuffer::create(size.width(), size.height(), pixelFormat, PixelBufferAttributes {true});
    if (!buffer)
        return nullptr;
    m_entries.push_back(Entry {std::move(buffer), 0});
    return &m_entries.back();
}

std::size_t ScreenFramePoolPrivate::mostEntries(std::size_t bytes)
{
    const std::size_t road = AssetWriterInput::videoQueueCapacity(true, bytes)
                             + std::size_t(CaptureOutput::kMostQueuedLateVideoFrames) + 1;
    return std::max(kLeastEntries, road);
}

ScreenFrameScalerPrivate::~ScreenFrameScalerPrivate() { sws_freeContext(m_context); }

bool ScreenFrameScalerPrivate::scale(const std::uint8_t *source, QSize sourceSize, int sourceBytesPerRow,
                                     PixelBuffer &destination)
{
    AVPixelFormat target = AV_PIX_FMT_NONE;
    switch (destination.pixelFormatType()) {
    case kPixelFormat32BGRA: target = AV_PIX_FMT_BGRA; break;
    case kPixelFormat32BGRX: target = AV_PIX_FMT_BGR0; break;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange: target = AV_PIX_FMT_NV12; break;
    case kPixelFormat420YpCbCr8Planar: target = AV_PIX_FMT_YUV420P; break;
    default: return false;
    }
    m_context = sws_getCachedContext(m_context, sourceSize.width(), sourceSize.height(), AV_PIX_FMT_BGR0,
                                     destination.width(), destination.height(), target, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr);
    if (!m_context)
        return false;
    if (target != AV_PIX_FMT_BGRA && target != AV_PIX_FMT_BGR0) {
        // Rec. 709 for the picture the writer encodes.
        const int *coefficients = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(m_context, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    }
    if (!destination.lockBaseAddress())
        return false;
    const std::uint8_t *sourcePlanes[1] = {source};
    const int sourceStrides[1] = {sourceBytesPerRow};
    std::uint8_t *targetPlanes[4] = {};
    int targetStrides[4] = {};
    for (int plane = 0; plane < destination.planeCount(); ++plane) {
        targetPlanes[plane] = destination.baseAddressOfPlane(plane);
        targetStrides[plane] = int(destination.bytesPerRowOfPlane(plane));
    }
    const int rows = sws_scale(m_context, sourcePlanes, sourceStrides, 0, sourceSize.height(), targetPlanes,
                               targetStrides);
    destination.unlockBaseAddress();
    return rows > 0;
}

void compositeCursorImage(std::uint8_t *image, QSize imageSize, int bytesPerRow, const std::uint32_t *cursor,
                          QSize cursorSize, int left, int top)
{
    const int firstRow = std::max(0, -top);
    const int lastRow = std::min(cursorSize.height(), imageSize.height() - top);
    const int firstColumn = std::max(0, -left);
    const int lastColumn = std::min(cursorSize.width(), imageSize.width() - left);
    for (int row = firstRow; row < lastRow; ++row) {
        auto *target = reinterpret_cast<std::uint32_t *>(image + std::size_t(top + row) * std::size_t(bytesPerRow));
        const std::uint32_t *over = cursor + std::size_t(row) * std::size_t(cursorSize.width());
        for (int column = firstColumn; column < lastColumn; ++column) {
            const std::uint32_t pixel = over[column];
            const std::uint32_t alpha = pixel >> 24;
            if (alpha == 0)
                continue;
            std::uint32_t &below = target[left + column];
            std::uint32_t result = below & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const std::uint32_t s = (pixel >> shift) & 0xFF;
                const std::uint32_t d = (below >> shift) & 0xFF;
                const std::uint32_t mixed = std::min<std::uint32_t>(255, s + (d * (255 - alpha) + 127) / 255);
                result |= mixed << shift;
            }
            below = result;
        }
    }
}

} // namespace plat
