#include "QLXShared/Source/Categories/FileManagerNameForTempFile.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Support/ApplicationIdentification.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>

#include <atomic>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace FileManagerNameForTempFile {

const QString kFolderSizeLastUpdateKey = QStringLiteral("_.time.lastUpdate");
const QString kUndoItemsKey = QStringLiteral("items");
const QString kUndoHandlerKey = QStringLiteral("handler");

namespace {

const QString kWritableCheckErrorDomain = QStringLiteral("Vortiq");
constexpr qint64 kWritableCheckErrorCode = 1;
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;
constexpr int kUniqueNameAttempts = 1000;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

bool lstatPath(const QString &path, struct stat &info)
{
    return ::lstat(nativePath(path).constData(), &info) == 0;
}

// Whether an item (a dangling symbolic link included) is at the path.
bool itemExists(const QString &path)
{
    struct stat info;
    return lstatPath(path, info);
}

// Whether something is at the path, following a symbolic link there, and
// whether that is a folder.
bool existsFollowingLinks(const QString &path, bool *isFolder)
{
    struct stat info;
    const bool exists = ::stat(nativePath(path).constData(), &info) == 0;
    *isFolder = exists && S_ISDIR(info.st_mode);
    return exists;
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString withPathExtension(const QString &path, const QString &ext)
{
    return ext.isEmpty() ? path : path + QLatin1Char('.') + ext;
}

// A private folder of this user: a directory (not a link), owned by us, that
// nobody else may enter.
bool isPrivateFolder(const QString &path)
{
    struct stat info;
    return lstatPath(path, info) && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & 077) == 0;
}

QString temporaryBase()
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    return QDir::tempPath();
}

std::optional<QString> makePrivateTemporaryDirectory()
{
    const QString base = temporaryBase();
    const QString stable = joinPath(base, QStringLiteral("vortiq-kelvane-%1").arg(::geteuid()));
    if (::mkdir(nativePath(stable).constData(), 0700) == 0 || errno == EEXIST) {
        if (isPrivateFolder(stable))
            return stable;
    }
    // Someone else's item stands at the usual name: take a fresh one.
    QByteArray pattern = nativePath(joinPath(base, QStringLiteral("vortiq-kelvane-XXXXXX")));
    if (::mkdtemp(pattern.data()))
        return QFile::decodeName(pattern);
    QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to make a private temporary folder in %@: %@", base,
                 plat::Error::posix(errno, base));
    return std::nullopt;
}

std::atomic<long> &temporaryNameCounter()
{
    static std::atomic<long> counter{long(QRandomGenerator::system()->generate() & 0x7FFFFFFFu)};
    return counter;
}

QString randomFileCharacters(int count)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < count; ++i)
        text.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof(kAlphabet) - 1))]));
    return text;
}

// Reserves `path` by creating it exclusively, then removes it again.
bool reserveAndRelease(const QString &path, int *errorNumber)
{
    const int fd = ::open(nativePath(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *errorNumber = errno;
        return false;
    }
    ::close(fd);
    ::unlink(nativePath(path).constData());
    return true;
}

// The application's identifier as a file-name part; never a path.
QString temporaryNameIdentifier()
{
    QString identifier = ApplicationIdentification::applicationIdentifier();
    if (identifier.isEmpty())
        return QStringLiteral("no_app_id");
    identifier.replace(QLatin1Char('/'), QLatin1Char('_'));
    return identifier;
}

plat::ErrorPtr writableCheckError(const QString &reason)
{
    return plat::Error::make(kWritableCheckErrorDomain, kWritableCheckErrorCode,
                             QVariantMap{{plat::kLocalizedFailureReasonKey, reason}});
}

float fileSizeInMb(const struct stat &info)
{
    return float(double(info.st_size) / 1024.0 / 1024.0);
}

// Tells the delegate the running size when more than a second has passed;
// false when it asked to stop.
bool reportFolderProgress(const QString &folder, QVariantMap &state, const FolderSizeDelegate &delegate,
                          float runningSize)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime lastUpdate = state.value(kFolderSizeLastUpdateKey).toDateTime();
    if (lastUpdate.isValid() && lastUpdate.msecsTo(now) <= 1000)
        return true;
    if (delegate && !delegate(folder, runningSize))
        return false;
    state.insert(kFolderSizeLastUpdateKey, now);
    return true;
}

} // namespace

std::optional<QString> temporaryDirectory()
{
    static const std::optional<QString> folder = makePrivateTemporaryDirectory();
    if (folder && !isPrivateFolder(*folder)) {
        // Removed while we ran (say, by a cleaner of the temp folder): make it again.
        return makePrivateTemporaryDirectory();
    }
    return folder;
}

QString expandTilde(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwnam_r(user.toLocal8Bit().constData(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return path;
    return QFile::decodeName(found->pw_dir) + rest;
}

bool fileAreOnSameDevice(const QString &path, const QString &otherPath)
{
    struct stat first;
    struct stat second;
    for (const auto &[item, info] : {std::pair{&path, &first}, std::pair{&otherPath, &second}}) {
        if (!lstatPath(*item, *info)) {
            QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "File %@ doesn't exist - assuming not on same device", *item);
            return false;
        }
    }
    QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "%@ and %@ on %@, %@", path, otherPath, quint64(first.st_dev),
                 quint64(second.st_dev));
    return first.st_dev == second.st_dev;
}

QString fileOnFilePrefixExt(const QString &folder, const QString &prefix, const QString &ext)
{
    const QString expanded = expandTilde(folder);
    QString candidate = withPathExtension(joinPath(expanded, prefix), ext);
    for (int n = 2; itemExists(candidate); ++n)
        candidate = withPathExtension(joinPath(expanded, plat::format("%@-%d", prefix, n)), ext);
    return candidate;
}

std::optional<QString> fileWithin(const QStringList &folders, const QString &prefix, const QString &suffix,
                                  std::int32_t start)
{
    if (folders.isEmpty())
        return std::nullopt;
    for (qint64 n = start;; ++n) {
        const QString name = n <= 1 ? plat::format("%@%@", prefix, suffix) : plat::format("%@%d%@", prefix, n, suffix);
        bool existsSomewhere = false;
        QString candidate;
        for (const QString &folder : folders) {
            candidate = joinPath(expandTilde(folder), name);
            existsSomewhere = existsSomewhere || itemExists(candidate);
        }
        if (!existsSomewhere)
            return candidate;
    }
}

QString fileOnFilePrefixSuffix(const QString &folder, const QString &prefix, const QString &suffix,
                               std::int32_t start)
{
    return *fileWithin(QStringList{folder}, prefix, suffix, start);
}

QString nameForTempFile(const std::optional<QString> &folder, const QString &prefix)
{
    long number = temporaryNameCounter().fetch_add(long(::getpid()));
    QString chosenFolder;
    if (folder) {
        chosenFolder = *folder;
    } else {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                     "Defaulted to using NSTemporaryDirectory() because tempDir (as passed in) was nil");
        const std::optional<QString> temporary = temporaryDirectory();
        if (!temporary)
            return QString();
        chosenFolder = *temporary;
    }
    QString candidate = joinPath(chosenFolder, plat::format("%@_%li", prefix, number));
    while (itemExists(candidate))
        candidate = joinPath(chosenFolder, plat::format("%@_%li", prefix, ++number));
    return candidate;
}

QString nameForTempFileWithPrefix(const QString &prefix)
{
    const std::optional<QString> temporary = temporaryDirectory();
    return temporary ? nameForTempFile(temporary, prefix) : QString();
}

QString nameForTempFile()
{
    return nameForTempFileWithPrefix(QStringLiteral("temp"));
}

std::optional<QString> guaranteedUniqueURLInTemporaryFolder(const QString &folder, const QString &filenameWithXs,
                                                            const QString &extension)
{
    qsizetype stem = filenameWithXs.size();
    while (stem > 0 && filenameWithXs.at(stem - 1) == QLatin1Char('X'))
        --stem;
    const int randomCount = int(filenameWithXs.size() - stem);
    int lastErrno = EEXIST;
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        const QString name = filenameWithXs.left(stem) + randomFileCharacters(randomCount);
        const QString candidate = plat::format("%@.%@", plat::format("%@/%@", folder, name), extension);
        if (reserveAndRelease(candidate, &lastErrno))
            return candidate;
        if (lastErrno != EEXIST || randomCount == 0)
            break;
    }
    QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to make a unique file from %@ in %@: %@", filenameWithXs,
                 folder, plat::Error::posix(lastErrno, folder));
    return std::nullopt;
}

std::optional<QString> fileInTempDir(const QString &name)
{
    const std::optional<QString> temporary = temporaryDirectory();
    if (!temporary)
        return std::nullopt;
    return joinPath(*temporary, name);
}

std::optional<QString> tempFileURLForExistingFile(const QString &existingFile, const QString &prefix)
{
    const QString folder = nameForTempFileWithPrefix(prefix);
    if (folder.isEmpty() || !ensureDirectoryExists(folder))
        return std::nullopt;
    const QString localPath = existingFile.startsWith(QLatin1String("file:")) ? QUrl(existingFile).toLocalFile()
                                                                               : existingFile;
    return joinPath(folder, QFileInfo(localPath).fileName());
}

bool ensureDirectoryExists(const QString &path)
{
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString soFar = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString &component : components) {
        soFar = joinPath(soFar, component);
        bool isFolder = false;
        if (!existsFollowingLinks(soFar, &isFolder)) {
            if (::mkdir(nativePath(soFar).constData(), 0777) != 0 && errno != EEXIST) {
                QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Unable to create directory %@ due to %@", soFar,
                             plat::Error::posix(errno, soFar));
                return false;
            }
            existsFollowingLinks(soFar, &isFolder); // made by someone else meanwhile?
            if (isFolder)
                continue;
        }
        if (!isFolder) {
            QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                         "Failed attempting to create %@. Got as far as %@, but that is a file not a directory. "
                         "Cannot proceed",
                         path, soFar);
            return false;
        }
    }
    return true;
}

bool canWriteTo(const QString &folder, plat::ErrorPtr *error)
{
    const QString path = expandTilde(folder);
    bool isFolder = false;
    if (existsFollowingLinks(path, &isFolder)) {
        if (!isFolder) {
            return plat::fail(error, writableCheckError(plat::format(
                                         "The location %@ exists, but it is a file and not a directory.", path)));
        }
    } else if (!ensureDirectoryExists(path)) {
        return plat::fail(error, writableCheckError(plat::format("Unable to create directory %@.", path)
                                                    + QLatin1Char(' ')
                                                    + QStringLiteral("Please change preferences to use another directory")));
    }
    // Writing files into a folder needs both write and search permission.
    if (::access(nativePath(path).constData(), W_OK | X_OK) == 0)
        return true;
    return plat::fail(error, writableCheckError(plat::format("Unable to write to %@, no permission", path)));
}

std::optional<QString> newTmpFilePath()
{
    const std::optional<QString> temporary = temporaryDirectory();
    if (!temporary)
        return std::nullopt;
    QString candidate;
    do {
        candidate = QDir::cleanPath(
            joinPath(*temporary, plat::format("%@_%i", temporaryNameIdentifier(), RandomIntBetween(0, 100000))));
    } while (itemExists(candidate));
    return candidate;
}

quint64 sizeOfItemAtPath(const QString &path, plat::ErrorPtr *error)
{
    struct stat info;
    if (!lstatPath(path, info)) {
        plat::fail(error, plat::Error::posix(errno, path));
        return 0;
    }
    return quint64(info.st_size);
}

quint64 sizeOfItemsAtPaths(const QVariantList &items, plat::ErrorPtr *error)
{
    quint64 total = 0;
    for (const QVariant &item : items) {
        if (item.metaType() == QMetaType::fromType<QString>()) {
            total += sizeOfItemAtPath(item.toString(), error);
        } else if (item.metaType() == QMetaType::fromType<QUrl>() && item.toUrl().isLocalFile()) {
            total += sizeOfItemAtPath(item.toUrl().toLocalFile(), error);
        }
    }
    return total;
}

quint64 sizeOfItemsAtPaths(const QStringList &paths, plat::ErrorPtr *error)
{
    quint64 total = 0;
    for (const QString &path : paths)
        total += sizeOfItemAtPath(path, error);
    return total;
}

float sizeOfFolderInMb(const QString &folder, QVariantMap &state, const FolderSizeDelegate &delegate,
                       float currentSize)
{
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    float sizeHere = 0;
    for (const QString &entry : entries) {
        const QString entryPath = joinPath(folder, entry);
        struct stat info;
        if (lstatPath(entryPath, info)) {
            if (S_ISDIR(info.st_mode)) {
                const float below = sizeOfFolderInMb(entryPath, state, delegate, currentSize + sizeHere);
                if (below == -1)
                    return -1;
                sizeHere += below;
            } else {
                sizeHere += fileSizeInMb(info);
            }
        }
        if (!reportFolderProgress(folder, state, delegate, currentSize + sizeHere))
            return -1;
    }
    return sizeHere;
}

float sizeOfFolderInMb(const QString &folder, const FolderSizeDelegate &delegate)
{
    QVariantMap state{{kFolderSizeLastUpdateKey, QDateTime::currentDateTimeUtc()}};
    const float size = sizeOfFolderInMb(folder, state, delegate, 0);
    return size < 0 || std::isnan(size) ? 0 : size;
}

quint64 freeSpaceOnVolumeWithPath(const QString &path, plat::ErrorPtr *error)
{
    struct statvfs info;
    if (::statvfs(nativePath(path).constData(), &info) != 0) {
        plat::fail(error, plat::Error::posix(errno, path));
        return 0;
    }
    return quint64(info.f_bavail) * quint64(info.f_frsize);
}

QVariantMap createUndoDictionary(const QVariantList &items, const TrashUndoHandler &handler)
{
    QVariantMap record{{kUndoItemsKey, items}};
    if (handler)
        record.insert(kUndoHandlerKey, QVariant::fromValue(handler));
    return record;
}

} // namespace FileManagerNameForTempFile

std::int32_t RandomIntBetween(std::int32_t a, std::int32_t b)
{
    const qint64 span = qint64(b) - qint64(a) + (b < a ? -1 : 1);
    // A value in 0…2^31-1, as the classic random() gives, scaled into 0…1.
    const quint32 drawn = QRandomGenerator::global()->generate() & 0x7FFFFFFFu;
    const float fraction = float(double(drawn) / double(0x7FFFFFFF));
    const qint64 offset = qint64(std::trunc(float(span) * fraction));
    return offset == span ? a : std::int32_t(qint64(a) + offset);
}
