#include "QLXSharedModern/Classes/ObjectClassName.h"

#include "Platform/Foundation/Demangle.h"

#include <cstdlib>
#include <memory>

namespace ObjectClassName {

QString nameOfType(const std::type_info &type) { return plat::demangledName(type); }

} // namespace ObjectClassName
