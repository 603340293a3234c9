#pragma once
// Hands out the shared colour methods for the primary display.
//
// Threads: stateless; any thread may call.
#include "QLXShared/Source/Colour/Colors Snow Leopard/QLXColourMethods.h"
#include "QLXSharedExport.h"

class QLXSHARED_EXPORT QLXColourCorrection
{
public:
    // The shared QLXColourMethodsImpl, set to the primary display.
    static QLXColourMethods *defaultInstanceForMainDisplay();
};
