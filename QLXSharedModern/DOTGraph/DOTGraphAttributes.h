#pragma once
// DOT attribute lists: name → value pairs written as [name="value",...].
// Kept in the order they were added so the text is reproducible.
//
// Plain values; one thread at a time.
#include "QLXSharedModernExport.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <optional>

using DOTAttributeList = QList<QPair<QString, QString>>;

namespace DOTGraphAttributes {

// Sets the value for the name (replacing an earlier one) only when a value
// is given.
QLXSHAREDMODERN_EXPORT void addOptionalDotAttribute(DOTAttributeList &attributes, const QString &name,
                                                    const std::optional<QString> &value);
// "" for no attributes, else [a="1",b="2"].
QLXSHAREDMODERN_EXPORT QString dotString(const DOTAttributeList &attributes);

} // namespace DOTGraphAttributes
