#include "QLXShared/Source/Accessibility/CheckAXCall.h"

#include "Platform/Foundation/Format.h"

QString check_axcall(std::int32_t result, const char *call, const char *file, std::int32_t line)
{
    switch (result) {
    case kAccessibilityCallSuccess: return QString();
    case kAccessibilityCallIllegalArgument:
        return plat::format("the call '%s' failed with %d because of an illegal argument to the method: %s:%d", call,
                            result, file, line);
    case kAccessibilityCallInvalidElement:
        return plat::format("the call '%s' failed with %d because of an invalid UI element: %s:%d", call, result, file,
                            line);
    case kAccessibilityCallCannotComplete:
        return plat::format("the call '%s' failed with %d because it could not complete: %s:%d", call, result, file,
                            line);
    case kAccessibilityCallAttributeUnsupported:
        return plat::format("the call '%s' failed with %d the requested attribute isn't supported: %s:%d", call, result,
                            file, line);
    case kAccessibilityCallNotImplemented:
        return plat::format("the call '%s' failed with %d because a feature isn't implemented: %s:%d", call, result,
                            file, line);
    default: return plat::format("failed for an unknown result code '%d', file %s:%d", result, file, line);
    }
}
