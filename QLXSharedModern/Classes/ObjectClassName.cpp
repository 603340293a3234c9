#include "QLXSharedModern/Classes/ObjectClassName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace ObjectClassName {

QString nameOfType(const std::type_info &type)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                            std::free);
    return status == 0 && demangled ? QString::fromUtf8(demangled.get()) : QString::fromUtf8(type.name());
}

} // namespace ObjectClassName
