#pragma once
// Image helpers: drawing with y running downwards from a given height, a
// small thumbnail, and a faded copy of an image.
//
// Compositing operations are numbered as callers store them: clear 0,
// copy 1, source over 2, source in 3, source out 4, source atop 5,
// destination over 6, destination in 7, destination out 8, destination atop
// 9, xor 10, plus darker 11, plus lighter 13, multiply 14, screen 15,
// overlay 16, darken 17, lighten 18, colour dodge 19, colour burn 20, soft
// light 21, hard light 22, difference 23, exclusion 24; others draw as
// source over.
//
// Threads: pure functions of their arguments; any thread (QImage and QPainter
// on images are thread-safe per object).
#include "QLXSharedModernExport.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <functional>

namespace ImageQLXZephro {

// Saves the painter's state, translates by (0, height), scales by (1, -1),
// runs the block and restores the state. Nothing else is drawn.
QLXSHAREDMODERN_EXPORT void setFlippedAffineTransform(QPainter &painter, double height,
                                                      const std::function<void()> &drawingBlock);
// A new image 128 wide and 128 / (width / height) high (the ratio in single
// precision, rounded to whole pixels) with the whole image copied into it.
// A null image for an empty one.
QLXSHAREDMODERN_EXPORT QImage drawImageIntoSmallerThumb(const QImage &image);
// A new transparent image of the same size with the image drawn at (0, 0)
// with the operation and the alpha as opacity, antialiased.
QLXSHAREDMODERN_EXPORT QImage imageWithAlpha(const QImage &image, float alpha, std::int32_t composeMode);
// The painter's mode for an operation number (source over for unknown ones).
QLXSHAREDMODERN_EXPORT QPainter::CompositionMode compositionModeFor(std::int32_t composeMode);

} // namespace ImageQLXZephro
