#pragma once
// The dark look's own images, by the names its cells and windows ask the
// library's bundle for: the reset arrows ("ResetArrow",
// "ResetArrow_active@2x", and for the platform look "ResetArrow_normal@2x",
// "ResetArrow_normal_active@2x") and the full-screen button images
// ("fullscreen-active", "fullscreen-rollover", "fullscreen-pressed"). They
// are drawn in code, once per name; "@2x" names have a device-pixel ratio
// of 2. Type "png" only.
//
// Threads: main thread only (the cache is not locked).
#include "QLXSharedModernExport.h"

#include <QtGui/QImage>
#include <QtCore/QString>

namespace BlackWindowImages {

// The image of that name and type; a null image for any other name or type.
QLXSHAREDMODERN_EXPORT QImage imageNamed(const QString &name, const QString &type = QStringLiteral("png"));

} // namespace BlackWindowImages
