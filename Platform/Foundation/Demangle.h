#pragma once
// Readable C++ names from mangled ones, for messages, logs and class names.
// Inline, so that code built into programs of its own (the thread-sanitizer
// tests build Exception.cpp into theirs) needs no library for it.
//
// Threads: stateless; any thread.
#include <QtCore/QString>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace plat {

// The readable name of a mangled C++ name (a type_info name or an "_Z…"
// symbol); the text as given when it does not demangle. Null gives "".
inline QString demangledName(const char *mangled)
{
    if (!mangled)
        return QString();
    int status = 0;
    const std::unique_ptr<char, void (*)(void *)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                           std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : mangled);
}

// The readable name of a type, e.g. "std::vector<int, std::allocator<int> >".
inline QString demangledName(const std::type_info &type) { return demangledName(type.name()); }

} // namespace plat
