#pragma once
// A bitmap context drawn straight into a locked pixel buffer's memory: an
// image over the buffer's bytes (no copy) and the colour space it is drawn
// in. Made by CVPixelBufferCompositor::allocBitmapContext and given back
// with releaseBitmapContext, which unlocks the buffer.
//
// Threads: belongs to the thread that made it.
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/ICCProfile.h"

#include <QtGui/QImage>

struct PixelBufferBitmapContext
{
    QImage image; // over the buffer's memory
    ICCProfileRef colorSpace; // the colour space of the drawing
};
