#include "QLXSharedModern/Classes/BadFrameChecker.h"

#include "QLXShared/Source/Categories/StringPascal.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/HostTime.h"

#include "Platform/Foundation/DispatchGroup.h"

#include <atomic>

namespace {

// What the row blocks of one check share.
struct CheckState
{
    std::atomic<bool> foundNonBlackPixel {false};
};

struct FrameLayout
{
    const std::uint8_t *base = nullptr;
    std::size_t bytesPerRow = 0;
    int width = 0;
    int firstColourByte = 0; // 1 for ARGB, else 0
    std::uint64_t frameNumber = 0;
    QString formatName;
};

QString formatNameOf(std::uint32_t pixelFormat)
{
    if (pixelFormat == plat::kPixelFormat32ARGB)
        return QStringLiteral("ARGB");
    return StringPascal::osTypeToString(pixelFormat);
}

bool holdsThirtyTwoBitPixels(const plat::PixelBuffer &buffer)
{
    return buffer.planeCount() == 1 && buffer.bytesPerRow() >= std::size_t(buffer.width()) * 4
           && (buffer.pixelFormatType() == plat::kPixelFormat32ARGB
               || buffer.pixelFormatType() == plat::kPixelFormat32BGRA
               || buffer.pixelFormatType() == plat::kPixelFormat32BGRX);
}

void scanRow(const FrameLayout &layout, int row, CheckState &state)
{
    const std::uint8_t *pixel = layout.base + std::size_t(row) * layout.bytesPerRow;
    for (int column = 0; column < layout.width; ++column, pixel += 4) {
        if (state.foundNonBlackPixel.load(std::memory_order_relaxed))
            return;
        const std::uint8_t *colour = pixel + layout.firstColourByte;
        if ((colour[0] | colour[1] | colour[2]) == 0)
            continue;
        QLXLogInArea(kLoggingOSGRender, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Found pixel RGBA(%d,%d,%d,%d) at %dx%d [frame: %ld, type:'%@']", pixel[0], pixel[1], pixel[2],
                     pixel[3], column, row, layout.frameNumber, layout.formatName);
        state.foundNonBlackPixel.store(true, std::memory_order_relaxed);
        return;
    }
}

} // namespace

bool BadFrameChecker::isFrameBad(const std::shared_ptr<const plat::SampleBuffer> &sample,
                                 std::uint64_t frameNumber) const
{
    if (!sample)
        return true;
    return isPixelBufferBad(sample->imageBuffer(), frameNumber);
}

bool BadFrameChecker::isPixelBufferBad(const plat::PixelBufferPtr &pixelBuffer, std::uint64_t frameNumber) const
{
    if (!pixelBuffer || !pixelBuffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadWrite))
        return true;
    if (!holdsThirtyTwoBitPixels(*pixelBuffer) || !pixelBuffer->baseAddress()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot check frame %ld: %@ does not hold 32-bit pixels", frameNumber,
               pixelBuffer);
        pixelBuffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadWrite);
        return true;
    }

    const std::uint64_t start = qlx_useconds();
    FrameLayout layout;
    layout.base = pixelBuffer->baseAddress();
    layout.bytesPerRow = pixelBuffer->bytesPerRow();
    layout.width = pixelBuffer->width();
    layout.firstColourByte = pixelBuffer->pixelFormatType() == plat::kPixelFormat32ARGB ? 1 : 0;
    layout.frameNumber = frameNumber;
    layout.formatName = formatNameOf(pixelBuffer->pixelFormatType());

    auto state = std::make_shared<CheckState>();
    const auto group = plat::DispatchGroup::create();
    const auto queue = plat::DispatchQueue::global(plat::DispatchQueue::Priority::High);
    const int height = pixelBuffer->height();
    for (int row = 0; row < height; ++row) {
        if (state->foundNonBlackPixel.load(std::memory_order_relaxed))
            break;
        group->async(queue, [&layout, row, state] { scanRow(layout, row, *state); });
    }
    group->wait();

    QLXLogInArea(kLoggingOSGRender, kQLXLogFlagVerbose, kQLXLogAsync, "Check took %llums",
                 qlx_time_difference_in_ms(qlx_useconds(), start));
    pixelBuffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadWrite);
    return !state->foundNonBlackPixel.load(std::memory_order_relaxed);
}
