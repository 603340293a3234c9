#pragma once
// The log line of an object's end, written at the start of its destructor by
// classes whose instances are tracked (ObjectDeallocationManager): verbose
// level, area kLoggingDeallocDebugging.
//
//   ~SceneItem() { DeallocationLogging::QLXLogDeallocation(this); ... }
//
// Threads: any thread.
#include "QLXSharedModern/Classes/ObjectClassName.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"

#include <typeinfo>

namespace DeallocationLogging {

// "<class name> released [ptr: 0x…]". The class is the static type of the
// pointer (a destructor's own class).
template <typename T> void QLXLogDeallocation(const T *object)
{
    QLXLogInArea(kLoggingDeallocDebugging, kQLXLogFlagVerbose, kQLXLogAsync, "%@ released [ptr: %p]",
                 ObjectClassName::nameOfType(typeid(T)), static_cast<const void *>(object));
}

// The same followed by ", " and the formatted text (made only when the line
// is written).
template <typename T, typename Format, typename... Args>
void QLXLogDeallocationWithFormat(const T *object, const Format &fmt, const Args &...args)
{
    QLXLogInArea(kLoggingDeallocDebugging, kQLXLogFlagVerbose, kQLXLogAsync, "%@ released [ptr: %p], %@",
                 ObjectClassName::nameOfType(typeid(T)), static_cast<const void *>(object), plat::format(fmt, args...));
}

} // namespace DeallocationLogging
