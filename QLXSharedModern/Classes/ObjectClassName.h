#pragma once
// Readable class names for log lines, reports and descriptions: the
// demangled C++ name of a type ("ColourCorrection", "std::vector<int>").
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>

#include <typeinfo>

namespace ObjectClassName {

// The demangled name of the type (the raw name when it cannot be demangled).
QLXSHAREDMODERN_EXPORT QString nameOfType(const std::type_info &type);

// The name of the object's dynamic type.
template <typename T> QString nameOfObject(const T &object) { return nameOfType(typeid(object)); }

} // namespace ObjectClassName
