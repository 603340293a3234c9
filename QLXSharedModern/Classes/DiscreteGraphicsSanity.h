#pragma once
// Makes sure the display query that brings the graphics processor into use
// succeeds at start-up, or reports that it did not: up to five attempts to
// ask the shared display provider for the primary display, 0.2 s apart.
//
// Threads: stateless; blocks its caller for up to about one second. Call on
// the main thread (the shared display provider starts its check there).
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"

class QLXSHAREDMODERN_EXPORT DiscreteGraphicsSanity
{
public:
    static constexpr int kAttempts = 5;
    static constexpr int kPauseBetweenAttemptsMs = 200;

    // True once an attempt found the primary display. After five failed
    // attempts (no display answered, or the query threw) false with the error
    // "Unable to ensure discrete GPU is in use after 5 attemps".
    static bool ensureDiscreteGraphics(plat::ErrorPtr *error = nullptr);
};
