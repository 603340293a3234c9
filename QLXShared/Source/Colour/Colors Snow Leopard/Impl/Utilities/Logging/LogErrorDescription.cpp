#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/Logging/LogErrorDescription.h"

#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/Logging/SystemLog.h"

void LogErrorDescription(plat::ErrorPtr error)
{
    if (!error)
        return;
    const QString description = error->localizedDescription();
    if (!description.isEmpty())
        SystemLog::write(QStringLiteral(">> ") + description);
}
