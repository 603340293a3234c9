#pragma once
// The colour profile an X session publishes for a screen: the ICC bytes of the
// root window's "_ICC_PROFILE" property (screen 0) or "_ICC_PROFILE_<n>"
// (further screens, numbered like the server's active monitors).
//
// Threads: stateless: every call reads the property anew over a connection of
// its own, so any thread may call.
#include "PlatformDisplayExport.h"

#include <QtCore/QByteArray>

namespace plat {

class PLAT_DISPLAY_EXPORT DisplayProfile
{
public:
    // Profiles larger than this are not read (no real profile comes near it).
    static constexpr qsizetype kMaximumProfileBytes = 64 * 1024 * 1024;

    // The raw ICC bytes published for screen n; empty when there is no X
    // display, no such property, n is negative or the property is too large.
    static QByteArray iccProfileForScreen(int n);

    // "_ICC_PROFILE" for screen 0, "_ICC_PROFILE_<n>" above it; empty for a
    // negative n.
    static QByteArray atomNameForScreen(int n);
};

} // namespace plat
