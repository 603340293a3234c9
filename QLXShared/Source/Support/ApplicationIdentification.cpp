#include "QLXShared/Source/Support/ApplicationIdentification.h"

#include "QLXShared/Source/Logging/MainBundleInfo.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

namespace ApplicationIdentification {

namespace {

QString infoString(const char *key)
{
    const QVariant value = MainBundleInfo::infoDictionary().value(QLatin1String(key));
    return value.isValid() ? value.toString() : QString();
}

} // namespace

QString applicationVersion() { return infoString("CFBundleVersion"); }

QString applicationVersionShort() { return infoString("CFBundleShortVersionString"); }

QString applicationIdentifier() { return infoString("CFBundleIdentifier"); }

QString applicationName() { return infoString("CFBundleExecutable"); }

QString appNameByBundle() { return infoString("CFBundleName"); }

QString applicationSupportFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    QString name = appNameByBundle();
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    return QDir(base).filePath(name);
}

} // namespace ApplicationIdentification
