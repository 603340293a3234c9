#include "QLXShared/Source/Logging/LoggingChangeHandler.h"

#include "Platform/Foundation/Format.h"

LoggingChangeHandler::~LoggingChangeHandler() = default;

QString LoggingChangeHandler::description() const
{
    return plat::format("<LoggingChangeHandler: %p>", static_cast<const void *>(this));
}
