#include "QLXSharedEditing/Source/Encoding/EncoderUtilities.h"

#include "QLXSharedModern/Publication/ExportOption.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

QString EncoderUtilities::temporaryURLUsingBase(const QString &basePath, const QString &uniqueBit,
                                                const std::shared_ptr<ExportOption> &exportOption)
{
    const QFileInfo base(basePath);
    const QString stem = base.absoluteDir().filePath(plat::format("%@-%@", base.completeBaseName(), uniqueBit));
    return exportOption ? exportOption->addVideoExtensionToPath(stem) : stem;
}

QString EncoderUtilities::unusedTemporaryURLUsingBase(const QString &basePath, const QString &uniqueBit,
                                                      const std::shared_ptr<ExportOption> &exportOption)
{
    QString candidate = temporaryURLUsingBase(basePath, uniqueBit, exportOption);
    for (int n = 2; QFileInfo::exists(candidate) && n < 10000; ++n)
        candidate = temporaryURLUsingBase(basePath, plat::format("%@-%d", uniqueBit, n), exportOption);
    return candidate;
}
