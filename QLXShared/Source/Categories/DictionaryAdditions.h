#pragma once
// Reading numbers and flags out of mixed dictionaries (settings, user info,
// property-list data), whatever form the value was stored in.
//
// Threads: stateless; safe on every thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

namespace DictionaryAdditions {

// The value for the key as an integer: a number gives its value as a 32-bit
// integer (widened again), a text its leading decimal integer (as
// plat::leadingInteger()); 0 when absent or of another kind.
QLXSHARED_EXPORT qint64 integerValueForKey(const QVariantMap &dictionary, const QString &key);

// The value for the key as a flag: a number is true when not 0, a text as
// plat::leadingTextReadsAsTrue(); false when absent or of another kind.
QLXSHARED_EXPORT bool boolValueForKey(const QVariantMap &dictionary, const QString &key);

} // namespace DictionaryAdditions
