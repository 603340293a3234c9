#pragma once
// The windows on screen as plain entries, front to back, with frames in
// desktop points (origin at the bottom-left of the primary display), so the
// area selection can offer windows as recording areas and find the window
// under the mouse.
//
// An entry (QVariantMap) has "name" (the title; else the owner's name; else
// "Unknown"), "bounds" (QRectF), "pid" (qint64), "layer" (int; ordinary
// windows 0, see plat::WindowList for the others), "onScreen" (bool) and,
// when known, "owner" (the application's name).
//
// No state; asks the X server afresh on every call, from any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <cstdint>
#include <optional>

class QLXSHAREDMODERN_EXPORT WindowDiscovery
{
public:
    static const QString kNameKey; // "name"
    static const QString kBoundsKey; // "bounds"
    static const QString kPidKey; // "pid"
    static const QString kLayerKey; // "layer"
    static const QString kOnScreenKey; // "onScreen"
    static const QString kOwnerKey; // "owner"
    static const QString kUnknownName; // "Unknown"

    // The on-screen windows, front to back; with uniqueNames only the
    // frontmost window of each name; with `below` (an X window), only the
    // windows behind it. Empty without an X display.
    static QVariantList getWindowsList(bool uniqueNames, std::optional<std::uint32_t> below = std::nullopt);
};
