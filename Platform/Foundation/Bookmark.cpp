#include "Platform/Foundation/Bookmark.h"

#include "Platform/Foundation/BookmarkSearchPrivate.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/TrashFolders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <utility>

namespace plat {

namespace {

const QString kMarkerKey = QStringLiteral("bookmark");
const QString kMarkerValue = QStringLiteral("plat.file");
const QString kVersionKey = QStringLiteral("version");
const QString kPathKey = QStringLiteral("path");
const QString kDeviceKey = QStringLiteral("device");
const QString kInodeKey = QStringLiteral("inode");
const QString kKindKey = QStringLiteral("kind");
const QString kSizeKey = QStringLiteral("size");
const QString kModifiedKey = QStringLiteral("modifiedNanoseconds");
const QString kBirthKey = QStringLiteral("birthNanoseconds");
const QString kKindFile = QStringLiteral("file");
const QString kKindFolder = QStringLiteral("folder");

// What a bookmark records of an item.
struct Record
{
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    bool isFolder = false;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    // When the item was made, or 0 where the file system does not keep it.
    qint64 birthNanoseconds = 0;
};

std::optional<struct stat> statOf(const QString &path)
{
    struct stat info
    {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

// The item's birth time in nanoseconds, or 0 where the file system has none.
qint64 birthOf(const QString &path)
{
    struct statx info
    {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0
        || !(info.stx_mask & STATX_BTIME))
        return 0;
    return qint64(info.stx_btime.tv_sec) * 1000000000 + qint64(info.stx_btime.tv_nsec);
}

Record recordFor(const QString &path, const struct stat &info)
{
    Record record;
    record.path = path;
    record.device = quint64(info.st_dev);
    record.inode = quint64(info.st_ino);
    record.isFolder = S_ISDIR(info.st_mode);
    record.size = record.isFolder ? 0 : qint64(info.st_size);
    record.modifiedNanoseconds = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    return record;
}

bool sameIdentity(const Record &record, const struct stat &info)
{
    return quint64(info.st_dev) == record.device && quint64(info.st_ino) == record.inode
           && bool(S_ISDIR(info.st_mode)) == record.isFolder;
}

// Whether an item found by identity at `path` is the recorded one. Inode
// numbers are reused as soon as an item is gone, often at once for the next
// file made anywhere on that file system, so the number alone proves nothing:
// where both births are known they must be equal (a rename or an edit keeps
// it); otherwise a file must keep both its size and its modification time.
bool sameItemElsewhere(const Record &record, const struct stat &info, const QString &path)
{
    if (!sameIdentity(record, info))
        return false;
    if (record.birthNanoseconds != 0) {
        if (const qint64 birth = birthOf(path); birth != 0)
            return birth == record.birthNanoseconds;
    }
    if (record.isFolder)
        return true;
    const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    return qint64(info.st_size) == record.size && modified == record.modifiedNanoseconds;
}

// Whether the item is the recorded one by its stamp: the same kind and, for
// files, the same size and modification time.
bool sameStamp(const Record &record, const struct stat &info)
{
    if (bool(S_ISDIR(info.st_mode)) != record.isFolder || record.isFolder)
        return false;
    const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    return qint64(info.st_size) == record.size && modified == record.modifiedNanoseconds;
}

QByteArray encodeRecord(const Record &record)
{
    QJsonObject object;
    object.insert(kMarkerKey, kMarkerValue);
    object.insert(kVersionKey, Bookmark::kFormatVersion);
    object.insert(kPathKey, record.path);
    // 64-bit numbers as text: JSON numbers are doubles.
    object.insert(kDeviceKey, QString::number(record.device));
    object.insert(kInodeKey, QString::number(record.inode));
    object.insert(kKindKey, record.isFolder ? kKindFolder : kKindFile);
    object.insert(kSizeKey, QString::number(record.size));
    object.insert(kModifiedKey, QString::number(record.modifiedNanoseconds));
    if (record.birthNanoseconds != 0)
        object.insert(kBirthKey, QString::number(record.birthNanoseconds));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

ErrorPtr badData(const QString &reason)
{
    return Error::make(kPlatformErrorDomain, Bookmark::kBadBookmarkData,
                       plat::format("The bookmark data is damaged: %@", reason));
}

std::optional<Record> decodeRecord(const QByteArray &data, ErrorPtr *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (!document.isObject() || document.object().value(kMarkerKey).toString() != kMarkerValue) {
        fail(error, badData(QStringLiteral("not a bookmark")));
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const int version = object.value(kVersionKey).toInt(0);
    if (version > Bookmark::kFormatVersion) {
        fail(error, Error::make(kPlatformErrorDomain, Bookmark::kUnsupportedBookmarkVersion,
                                plat::format("The bookmark was made by a newer version (format %d)", version)));
        return std::nullopt;
    }
    Record record;
    bool deviceOk = false, inodeOk = false, sizeOk = false, modifiedOk = false;
    record.path = object.value(kPathKey).toString();
    record.device = object.value(kDeviceKey).toString().toULongLong(&deviceOk);
    record.inode = object.value(kInodeKey).toString().toULongLong(&inodeOk);
    record.size = object.value(kSizeKey).toString().toLongLong(&sizeOk);
    record.modifiedNanoseconds = object.value(kModifiedKey).toString().toLongLong(&modifiedOk);
    // Older bookmarks and file systems without birth times have none.
    record.birthNanoseconds = object.value(kBirthKey).toString().toLongLong();
    const QString kind = object.value(kKindKey).toString();
    record.isFolder = kind == kKindFolder;
    if (version < 1 || !QDir::isAbsolutePath(record.path) || !deviceOk || !inodeOk || !sizeOk || !modifiedOk
        || (kind != kKindFile && kind != kKindFolder)) {
        fail(error, badData(QStringLiteral("missing or wrong fields")));
        return std::nullopt;
    }
    return record;
}

// The devices of the mounted file systems whose type is one of the kernel's
// own (see kernelFileSystemDevices).
using DeviceSet = std::set<dev_t>;

// Breadth-first search below `root` for an entry with the record's identity.
// `budget` counts the directory entries left to look at. Folders on the
// `skipped` devices are never read; `onFolder`, when set, hears each folder
// as it is read.
class IdentitySearch
{
public:
    IdentitySearch(const Record &record, int &budget, const DeviceSet &skipped,
                   const bookmarksearch::FolderObserver *onFolder = nullptr)
        : m_record(record)
        , m_budget(budget)
        , m_skipped(skipped)
        , m_onFolder(onFolder)
    {}

    std::optional<QString> searchBelow(const QString &root, int maxDepth)
    {
        std::deque<std::pair<QString, int>> folders {{root, 0}};
        while (!folders.empty() && m_budget > 0) {
            auto [folder, depth] = folders.front();
            folders.pop_front();
            if (!markVisited(folder))
                continue;
            if (m_onFolder && *m_onFolder)
                (*m_onFolder)(folder);
            if (auto found = scanFolder(folder, depth < maxDepth ? &folders : nullptr, depth + 1))
                return found;
        }
        return std::nullopt;
    }

private:
    // Whether the folder is still to be read: a folder, not read yet, and not
    // on a file system that can never hold a moved item.
    bool markVisited(const QString &folder)
    {
        const auto info = statOf(folder);
        if (!info || !S_ISDIR(info->st_mode) || m_skipped.count(info->st_dev) != 0)
            return false;
        return m_visited.insert({quint64(info->st_dev), quint64(info->st_ino)}).second;
    }

    // Looks at the folder's entries; queues subfolders when `subfolders` is given.
    std::optional<QString> scanFolder(const QString &folder, std::deque<std::pair<QString, int>> *subfolders,
                                      int childDepth)
    {
        DIR *directory = ::opendir(QFile::encodeName(folder).constData());
        if (!directory)
            return std::nullopt;
        const bool entryNumbersAreInodes = namesInodesInEntries(::dirfd(directory));
        std::optional<QString> found;
        while (const dirent *entry = ::readdir(directory)) {
            if (--m_budget < 0)
                break;
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            // An entry that is not a folder can only be the item when it has
            // the item's inode number.
            if (entryNumbersAreInodes && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN
                && quint64(entry->d_ino) != m_record.inode)
                continue;
            // Relative to the open folder: the kernel looks up one name, not
            // the whole path, for each of the many entries passed over.
            struct stat info
            {};
            if (::fstatat(::dirfd(directory), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const bool identityMatches = sameIdentity(m_record, info);
            const bool queued = subfolders && S_ISDIR(info.st_mode) && m_skipped.count(info.st_dev) == 0;
            if (!identityMatches && !queued)
                continue;
            const QString path = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'))
                                 + QFile::decodeName(QByteArray(name));
            if (identityMatches && sameItemElsewhere(m_record, info, path)) {
                found = path;
                break;
            }
            if (queued)
                subfolders->emplace_back(path, childDepth);
        }
        ::closedir(directory);
        return found;
    }

    // Whether the folder's file system gives each entry the inode number its
    // item has (overlay and FUSE file systems may not).
    bool namesInodesInEntries(int folder)
    {
        struct stat info
        {};
        if (::fstat(folder, &info) != 0)
            return false;
        if (const auto known = m_inodeEntries.find(info.st_dev); known != m_inodeEntries.end())
            return known->second;
        struct statfs fileSystem
        {};
        bool consistent = false;
        if (::fstatfs(folder, &fileSystem) == 0) {
            switch (fileSystem.f_type) {
            case EXT4_SUPER_MAGIC: // also ext2 and ext3
            case XFS_SUPER_MAGIC:
            case BTRFS_SUPER_MAGIC:
            case TMPFS_MAGIC: consistent = true; break;
            default: break;
            }
        }
        m_inodeEntries.emplace(info.st_dev, consistent);
        return consistent;
    }

    const Record &m_record;
    int &m_budget;
    const DeviceSet &m_skipped;
    std::map<dev_t, bool> m_inodeEntries;
    const bookmarksearch::FolderObserver *m_onFolder;
    std::set<std::pair<quint64, quint64>> m_visited;
};

// The nearest existing folder at or above the path's parent.
QString nearestExistingFolder(const QString &path)
{
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir() && folder != QLatin1String("/"))
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

std::optional<QString> findInFolderTree(const Record &record, int &budget, const DeviceSet &skipped)
{
    IdentitySearch search(record, budget, skipped);
    QString folder = nearestExistingFolder(record.path);
    for (int level = 0; level <= Bookmark::kIdentitySearchParentLevels; ++level) {
        if (auto found = search.searchBelow(folder, Bookmark::kIdentitySearchDepth))
            return found;
        if (folder == QLatin1String("/"))
            break;
        folder = QFileInfo(folder).absolutePath();
    }
    return std::nullopt;
}

// The original path a .trashinfo file records (absolute; relative entries of
// a top-directory trash are taken relative to that file system's top).
QString originalPathInTrashInfo(const QString &infoPath, const QString &trashFolder, QString *deletionDate)
{
    QFile file(infoPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString original;
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("Path="))
            original = QUrl::fromPercentEncoding(trimmed.mid(5));
        else if (trimmed.startsWith("DeletionDate="))
            *deletionDate = QString::fromUtf8(trimmed.mid(13));
    }
    if (!original.isEmpty() && !QDir::isAbsolutePath(original)) {
        // $top/.Trash/$uid or $top/.Trash-$uid: the top is above the trash.
        QString top = QFileInfo(trashFolder).absolutePath();
        if (QFileInfo(top).fileName() == QLatin1String(".Trash"))
            top = QFileInfo(top).absolutePath();
        original = QDir(top).filePath(original);
    }
    return QDir::cleanPath(original);
}

std::optional<QString> findByTrashInfo(const Record &record, const QString &trashFolder)
{
    const QDir infoFolder(trashFolder + QStringLiteral("/info"));
    const QStringList infos = infoFolder.entryList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden);
    std::optional<QString> best;
    QString bestDate;
    for (const QString &infoName : infos) {
        QString deletionDate;
        if (originalPathInTrashInfo(infoFolder.filePath(infoName), trashFolder, &deletionDate) != record.path)
            continue;
        const QString candidate = trashFolder + QStringLiteral("/files/")
                                  + infoName.chopped(int(sizeof(".trashinfo")) - 1);
        const auto info = statOf(candidate);
        if (!info || bool(S_ISDIR(info->st_mode)) != record.isFolder)
            continue;
        if (!record.isFolder && qint64(info->st_size) != record.size)
            continue;
        if (!best || deletionDate > bestDate) {
            best = candidate;
            bestDate = deletionDate;
        }
    }
    return best;
}

std::optional<QString> findInTrash(const Record &record, int &budget, const DeviceSet &skipped)
{
    const QStringList trashes = TrashFolders::trashesThatMayHold(record.path);
    for (const QString &trash : trashes) {
        IdentitySearch search(record, budget, skipped);
        if (auto found = search.searchBelow(trash + QStringLiteral("/files"), Bookmark::kIdentitySearchDepth))
            return found;
    }
    for (const QString &trash : trashes) {
        if (auto found = findByTrashInfo(record, trash))
            return found;
    }
    return std::nullopt;
}

} // namespace

QByteArray Bookmark::create(const QString &path, std::uint32_t /*options*/, ErrorPtr *error)
{
    if (path.isEmpty()) {
        fail(error, Error::posix(ENOENT, path));
        return {};
    }
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const auto info = statOf(absolute);
    if (!info) {
        fail(error, Error::posix(errno, absolute));
        return {};
    }
    Record record = recordFor(absolute, *info);
    record.birthNanoseconds = birthOf(absolute);
    return encodeRecord(record);
}

std::optional<Bookmark::Resolution> Bookmark::resolve(const QByteArray &data, std::uint32_t /*options*/,
                                                      ErrorPtr *error)
{
    const std::optional<Record> record = decodeRecord(data, error);
    if (!record)
        return std::nullopt;
    const auto atPath = statOf(record->path);
    // At its own path an edited item is still the item; only a known, different
    // birth tells a newcomer that reuses the inode number apart.
    const qint64 birthAtPath = atPath && record->birthNanoseconds != 0 ? birthOf(record->path) : 0;
    if (atPath && sameIdentity(*record, *atPath) && (birthAtPath == 0 || birthAtPath == record->birthNanoseconds))
        return Resolution {record->path, false};
    // A copy put back in its place (same kind, size and modification time) is
    // the item; any other newcomer at the path never takes the item's place.
    if (atPath && sameStamp(*record, *atPath))
        return Resolution {record->path, true};
    // Each place has its own budget, so a large folder tree cannot hide the trash.
    const DeviceSet skipped = bookmarksearch::kernelFileSystemDevices();
    int folderBudget = kIdentitySearchEntryLimit;
    if (auto found = findInFolderTree(*record, folderBudget, skipped))
        return Resolution {*found, true};
    int trashBudget = kIdentitySearchEntryLimit;
    if (auto found = findInTrash(*record, trashBudget, skipped))
        return Resolution {*found, true};
    const QString reason = atPath ? plat::format("The item \"%@\" was replaced by another one", record->path)
                                  : plat::format("The item \"%@\" could not be found", record->path);
    fail(error, Error::make(kPlatformErrorDomain, kBookmarkNotResolved, reason));
    return std::nullopt;
}

QString Bookmark::recordedPath(const QByteArray &data)
{
    const std::optional<Record> record = decodeRecord(data, nullptr);
    return record ? record->path : QString();
}

namespace bookmarksearch {

std::set<dev_t> kernelFileSystemDevices()
{
    // File systems the kernel makes up to show its own state (processes,
    // devices, control groups, tracing, ...). Nothing can be renamed into
    // them, and reading them is costly (every entry is made on demand).
    static const std::set<QByteArray> kernelTypes {"proc",      "sysfs",       "devtmpfs",  "devpts",     "cgroup",
                                                   "cgroup2",   "debugfs",     "tracefs",   "securityfs", "pstore",
                                                   "efivarfs",  "bpf",         "configfs",  "fusectl",    "mqueue",
                                                   "hugetlbfs", "binfmt_misc", "selinuxfs", "rpc_pipefs", "nsfs"};
    std::set<dev_t> devices;
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return devices;
    // "id parent major:minor root mount-point options [optional...] - type source super-options"
    const QList<QByteArray> lines = mounts.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        if (fields.size() < 3 || separator < 0 || separator + 1 >= fields.size())
            continue;
        if (kernelTypes.count(fields[separator + 1]) == 0)
            continue;
        const QList<QByteArray> numbers = fields[2].split(':');
        bool majorOk = false, minorOk = false;
        const unsigned major = numbers.value(0).toUInt(&majorOk);
        const unsigned minor = numbers.value(1).toUInt(&minorOk);
        if (numbers.size() == 2 && majorOk && minorOk)
            devices.insert(makedev(major, minor));
    }
    return devices;
}

std::optional<QString> findBelow(const QByteArray &bookmark, const QString &root, int maxDepth,
                                 const FolderObserver &onFolder)
{
    const std::optional<Record> record = decodeRecord(bookmark, nullptr);
    if (!record)
        return std::nullopt;
    const DeviceSet skipped = kernelFileSystemDevices();
    int budget = Bookmark::kIdentitySearchEntryLimit;
    IdentitySearch search(*record, budget, skipped, &onFolder);
    return search.searchBelow(root, maxDepth);
}

} // namespace bookmarksearch

} // namespace plat
