#include "QLXShared/Source/Localization/NibRegistry.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>

#include <mutex>

namespace {

struct Builders
{
    std::mutex lock;
    QHash<QString, NibRegistry::NibBuilder> byName; // guarded by lock
};

Builders &builders()
{
    static Builders *shared = new Builders;
    return *shared;
}

} // namespace

void NibRegistry::registerNib(const QString &nibName, NibBuilder builder)
{
    const std::lock_guard<std::mutex> lock(builders().lock);
    builders().byName.insert(nibName, std::move(builder));
}

void NibRegistry::unregisterNib(const QString &nibName)
{
    const std::lock_guard<std::mutex> lock(builders().lock);
    builders().byName.remove(nibName);
}

QString NibRegistry::nibNameOfFile(const QString &nibPath) { return QFileInfo(nibPath).completeBaseName(); }

bool NibRegistry::loadNibFile(const QString &nibPath, NibNameTable &nameTable)
{
    NibBuilder builder;
    {
        const std::lock_guard<std::mutex> lock(builders().lock);
        builder = builders().byName.value(nibNameOfFile(nibPath));
    }
    if (!builder) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "No interface named %@ (%@)", nibNameOfFile(nibPath), nibPath);
        return false;
    }
    const QList<QObject *> objects = builder(nameTable.owner);
    if (nameTable.topLevelObjects)
        nameTable.topLevelObjects->append(objects);
    return true;
}
