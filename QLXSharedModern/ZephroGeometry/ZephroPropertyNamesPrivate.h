#pragma once
// Key names the scaled geometry values share: their observable properties
// and archive keys. Immutable; any thread.
#include <QtCore/QString>

namespace zephro_properties {

inline const QString kBackingScaleProperty = QStringLiteral("backingScale");
inline const QString kSizeInPointsProperty = QStringLiteral("sizeInPoints");
inline const QString kSizeInPixelsProperty = QStringLiteral("sizeInPixels");

} // namespace zephro_properties
