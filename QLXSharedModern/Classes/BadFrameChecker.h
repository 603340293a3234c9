#pragma once
// Decides whether a rendered video frame is bad, that is wholly black: the
// offline encoder asks about every frame it renders while its bad-buffer check
// is on, and counts the bad ones.
//
// A frame holds 32-bit pixels, four bytes each, rows bytesPerRow() apart. In
// the ARGB format (kPixelFormat32ARGB) the colour bytes are the second to
// fourth of a pixel, in other formats the first three; a pixel is black when
// its three colour bytes are 0, whatever its alpha.
//
// Threads: the rows of a frame are scanned in parallel, one block per row on
// the high-priority global queue, and every block stops as soon as any of them
// has found a pixel that is not black (an atomic flag of the check, so no lock
// per pixel); isFrameBad() waits for them. No state lives in the checker
// between checks, so one checker may serve several threads at once. Do not
// call it from a block of the high-priority global queue itself: it waits for
// blocks of that queue.
#include "QLXSharedModernExport.h"

#include "Platform/Media/SampleBuffer.h"

#include <cstdint>
#include <memory>

class QLXSHAREDMODERN_EXPORT BadFrameChecker
{
public:
    // True when the frame is bad: every pixel black, no sample, no image
    // buffer, a buffer whose memory cannot be locked, or one that does not
    // hold 32-bit pixels (nothing can be judged of it). frameNumber only
    // labels the log.
    bool isFrameBad(const std::shared_ptr<const plat::SampleBuffer> &sample, std::uint64_t frameNumber) const;

    // The same for a pixel buffer on its own.
    bool isPixelBufferBad(const plat::PixelBufferPtr &pixelBuffer, std::uint64_t frameNumber) const;
};
