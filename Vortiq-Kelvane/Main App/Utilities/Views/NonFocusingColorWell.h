#pragma once
// A colour well that never takes the keyboard focus.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"

class VORTIQKELVANEAPP_EXPORT NonFocusingColorWell : public BlackColorWell
{
public:
    explicit NonFocusingColorWell(QWidget *parent = nullptr);
    bool acceptsFirstResponder() const { return false; }
};
