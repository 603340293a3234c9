#pragma once
// The colour space shared by the drawing code (sRGB from LittleCMS, this
// platform's generic RGB) and the colour profile of the primary display.
//
// Threads: stateless; any thread.
#include "QLXSharedExport.h"

#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/ICCProfile.h"

class QLXSHARED_EXPORT QLXColorSpaces
{
public:
    QLXColorSpaces() = delete;

    // A new generic RGB colour space the caller owns.
    static ICCProfileRef genericColorSpace();
    static ICCProfileRef currentColorSpace();
    // Gives a colour space back; null is ignored.
    static void releaseColorSpace(ICCProfileRef &colorSpace);
    // A new profile of the display provider's primary display (the caller
    // owns it); null when there is no display.
    static ICCProfileRef systemProfile();
    // The profile's description; empty for null.
    static QString cmProfileDescription(const ICCProfileRef &profile);
};
