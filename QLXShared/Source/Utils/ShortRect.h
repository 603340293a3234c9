#pragma once
// The 16-bit top-left-bottom-right rectangle some older callers and logs
// still use, and its conversions to and from desktop rectangles.
//
// Threads: plain data; any thread.
#include "QLXSharedExport.h"

#include <QtCore/QRectF>

#include <cstdint>

struct QLXShortRect
{
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::int16_t bottom = 0;
    std::int16_t right = 0;
};

// x = left, y = top, width = right - left, height = bottom - top; the zero
// rectangle for null.
QLXSHARED_EXPORT QRectF RectToNSRect(const QLXShortRect *rect);

// top = whole part of y, left = of x, bottom = of (y + height), right = of
// (x + width), each saturated to the 16-bit range (NaN gives 0); a null
// pointer is left alone.
QLXSHARED_EXPORT void NSRectToRect(QLXShortRect *rect, QRectF source);
