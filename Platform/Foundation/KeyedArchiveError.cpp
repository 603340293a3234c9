#include "Platform/Foundation/KeyedArchiveError.h"

#include <QtCore/QVariantMap>

namespace plat {

const QString kKeyedArchiveErrorDomain = QStringLiteral("PlatKeyedArchiveErrorDomain");

ErrorPtr makeKeyedArchiveError(KeyedArchiveError code, const QString &description, const QString &filePath)
{
    QVariantMap userInfo;
    userInfo.insert(kLocalizedDescriptionKey, description);
    if (!filePath.isEmpty())
        userInfo.insert(kFilePathErrorKey, filePath);
    return Error::make(kKeyedArchiveErrorDomain, static_cast<qint64>(code), userInfo);
}

} // namespace plat
