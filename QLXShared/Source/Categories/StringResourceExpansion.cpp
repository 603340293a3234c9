#include "QLXShared/Source/Categories/StringResourceExpansion.h"

#include "QLXShared/Source/Categories/StringAdditions.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace StringResourceExpansion {

QString resourceFolderPath()
{
    // The running executable, also when no application object exists yet.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString binFolder = QFileInfo(executable).absolutePath();
    return QDir::cleanPath(binFolder + QStringLiteral("/../share/vortiq-kelvane"));
}

std::optional<QString> expandResourceToken(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return StringAdditions::stringByReplacingOccurrencesOfRegex(text, QStringLiteral("%RESOURCE%"),
                                                                resourceFolderPath());
}

} // namespace StringResourceExpansion
