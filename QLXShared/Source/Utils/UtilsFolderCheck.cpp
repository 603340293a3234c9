// Utils: the writable-folder check and its alerts.
#include "QLXShared/Source/Utils/Utils.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/UtilsAlertStandIn.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// The desktop's disk utility, started from the permissions alert.
const QString kDiskUtilityProgram = QStringLiteral("gnome-disks");

QString localized(const char *text) { return QCoreApplication::translate("Utils", text); }

// Makes the probe file afresh (never through a file or link already there)
// and removes it again.
bool canCreateProbe(const QString &folderPath)
{
    const QString probePath = QDir(folderPath).filePath(Utils::kFolderProbeFileName);
    QFile::remove(probePath);
    QFile probe(probePath);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

void showPermissionsAlert(const QString &folderPath)
{
    const QString message = plat::format(
        localized("Vortiq Kelvane can't write to the folder %@. This will cause recording to fail.\r\n\r\n"
                  "You may wish to open DiskUtility and repair permissions."),
        folderPath);
    const int answer = utils_alert::runUtilsAlert(localized("Potential Permissions Problem"), message,
                                                  {localized("Cancel"), localized("Open Disk Utility")});
    if (answer == utils_alert::kSecondButtonReturn && !QProcess::startDetached(kDiskUtilityProgram, {}))
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Could not start the disk utility %@", kDiskUtilityProgram);
}

void reportUncreatableFolder(const QString &folderPath, const std::optional<QString> &errorText)
{
    const QString errorDescription = errorText.value_or(QStringLiteral("<none given>"));
    QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                 "Folder %@ does not exist, and Vortiq Kelvane was not able to create it. %@", folderPath,
                 errorDescription);
    const QString message = plat::format(
        localized("Vortiq Kelvane was unable to write to the path %@ (error: %@).\r\n\r\n"
                  "Please check that this path exists and can be written to by this user."),
        folderPath, errorDescription);
    utils_alert::runUtilsAlert(localized("Unable to write to path"), message, {localized("OK")});
}

// Creates the folder with its missing parents; the reason when it fails.
std::optional<QString> createFolder(const QString &folderPath)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folderPath).toStdString()), error);
    if (!error && QFileInfo(folderPath).isDir())
        return std::nullopt;
    if (!error)
        return QStringLiteral("not a folder");
    return QString::fromLocal8Bit(error.message());
}

} // namespace

bool Utils::checkThatFolderIsWritable(const QString &folderPath, bool create, bool showErrorAlert)
{
    QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Checking for permissions in %@...", folderPath);
    if (QFileInfo::exists(folderPath)) {
        if (canCreateProbe(folderPath))
            return true;
        if (showErrorAlert)
            showPermissionsAlert(folderPath);
        return false;
    }
    bool created = false;
    std::optional<QString> creationError;
    if (create) {
        creationError = createFolder(folderPath);
        created = !creationError;
    }
    if (!created && showErrorAlert)
        reportUncreatableFolder(folderPath, creationError);
    // Also when just created: a later call tests the new folder.
    return false;
}
