#pragma once
// Colours to and from their JSON form {"r", "g", "b", "a"} (each 0 to 1),
// safe access to RGB components and a similarity test.
//
// Threads: pure functions; any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QVariantMap>
#include <QtGui/QColor>

#include <optional>

namespace ColorQLXModernAdditions {

// Name of the exception qlxJSONRepresentation() throws for a colour without
// readable components (an invalid colour).
QLXSHAREDMODERN_EXPORT extern const QString kNoColourComponentsException; // "NoColourComponents"

// Red, green, blue and alpha as doubles under "r", "g", "b", "a".
QLXSHAREDMODERN_EXPORT QVariantMap qlxJSONRepresentation(const QColor &colour);
// Each of red, green, blue and alpha (in that order) differs by at most 0.01
// (give or take the colour's own precision, one 16-bit step).
QLXSHAREDMODERN_EXPORT bool qlxIsColourVerySimilarTo(const QColor &colour, const QColor &other);
// The four values (a missing key reads 0) as an RGB colour, made safe.
QLXSHAREDMODERN_EXPORT std::optional<QColor> qlxColourFromJSONRepresentation(const QVariantMap &json);
// The colour itself when its components can be read; nullopt when not.
QLXSHAREDMODERN_EXPORT std::optional<QColor> qlxSafeRGBComponentAccessibleColor(const QColor &colour);

} // namespace ColorQLXModernAdditions
