#pragma once
// Rectangles kept in settings and dictionaries as four single-precision
// numbers under "<key>.x", "<key>.y", "<key>.width" and "<key>.height".
//
// Threads: stateless; the settings object and the dictionary guard themselves
// or belong to the caller's thread.
#include "QLXSharedExport.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

namespace plat {
class UserDefaults;
}

namespace RectSanity {

// Stores x, y, width and height as floats under the four keys.
QLXSHARED_EXPORT void setRect(plat::UserDefaults &defaults, QRectF rect, const QString &key);
// Reads the four floats back (0 for a missing key).
QLXSHARED_EXPORT QRectF rectForKey(const plat::UserDefaults &defaults, const QString &key);
// Stores the four values as float numbers under the same keys.
QLXSHARED_EXPORT void setRect(QVariantMap &dictionary, QRectF rect, const QString &key);

} // namespace RectSanity
