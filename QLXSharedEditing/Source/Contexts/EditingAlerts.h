#pragma once
// The editing alerts: whether to ripple trim segments that lack source
// media for a transition.
//
// Threads: main thread only (modal alert).
#include "QLXSharedEditingExport.h"

class QLXSHAREDEDITING_EXPORT EditingAlerts
{
public:
    EditingAlerts() = delete;

    // "Not enough source media" with "No" and "Yes": true only for "Yes".
    static bool promptUserToRippleTrimForTransitions();
};
