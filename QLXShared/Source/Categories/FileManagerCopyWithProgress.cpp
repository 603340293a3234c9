#include "QLXShared/Source/Categories/FileManagerCopyWithProgress.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchGroup.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtCore/QVariantMap>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileManagerCopyWithProgress {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 100ms;
constexpr int kRunLoopSliceMs = 1000 / 30;
constexpr int kStagingAttempts = 16;
constexpr std::size_t kCopyBufferBytes = 1 << 20;

const QString kCopyingWord = QStringLiteral("copying");
const QString kMovingWord = QStringLiteral("moving");

// What the worker shares with the polling caller.
// Owned by: `mutex` for inProgressPath; the rest is written by the worker
// before it leaves the dispatch group and read by the caller after the group
// is done.
struct TransferState
{
    std::mutex mutex;
    QString inProgressPath; // the path that grows while the work runs
    bool succeeded = false;
    plat::ErrorPtr error;

    void setInProgressPath(const QString &path)
    {
        const std::lock_guard lock(mutex);
        inProgressPath = path;
    }
    QString currentInProgressPath()
    {
        const std::lock_guard lock(mutex);
        return inProgressPath;
    }
};

QByteArray nativePath(const QString &path) { return QFile::encodeName(path); }

bool lstatPath(const QString &path, struct stat &info) { return ::lstat(nativePath(path).constData(), &info) == 0; }

plat::ErrorPtr posixError(const QString &path) { return plat::Error::posix(errno, path); }

plat::ErrorPtr unsupportedItemError(const QString &path)
{
    return plat::Error::make(
        plat::kPosixErrorDomain, ENOTSUP,
        QVariantMap {{plat::kLocalizedDescriptionKey,
                      plat::format("%@ cannot be copied: it is not a file, a folder or a symbolic link", path)},
                     {plat::kFilePathErrorKey, path}});
}

// A name beside `path` that nobody uses: ".<name>.vk-<random>".
QString stagingNameBeside(const QString &path)
{
    const QFileInfo info(path);
    const QString tag = QString::number(QRandomGenerator::system()->generate64(), 36);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".vk-") + tag;
}

void removeTree(const QString &path)
{
    std::error_code failure;
    std::filesystem::remove_all(std::filesystem::path(nativePath(path).toStdString()), failure);
    const bool nothingThere = failure == std::errc::no_such_file_or_directory || failure == std::errc::not_a_directory;
    if (failure && !nothingThere) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Unable to remove %@: %@", path,
                     QString::fromStdString(failure.message()));
    }
}

QVariantMap describeAttributes(const struct stat &info)
{
    return QVariantMap {
        {QStringLiteral("permissions"), QStringLiteral("%1").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))},
        {QStringLiteral("modificationDate"),
         QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec).addMSecs(info.st_mtim.tv_nsec / 1000000)},
        {QStringLiteral("owner"), uint(info.st_uid)},
        {QStringLiteral("group"), uint(info.st_gid)},
    };
}

// Gives `path` the permissions, times and (for root) owner of `info`.
plat::ErrorPtr applyAttributes(const QString &path, const struct stat &info)
{
    const QByteArray native = nativePath(path);
    const bool isLink = S_ISLNK(info.st_mode);
    if (!isLink && ::chmod(native.constData(), info.st_mode & 07777) != 0)
        return posixError(path);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return posixError(path);
    if (::geteuid() == 0 && ::lchown(native.constData(), info.st_uid, info.st_gid) != 0)
        return posixError(path);
    return nullptr;
}

bool writeAll(int fd, const char *bytes, ssize_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, std::size_t(count));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

// Copies the bytes of a regular file into a new file at `target`, which must
// not exist.
bool copyFileContents(const QString &source, const QString &target, plat::ErrorPtr *error)
{
    const int in = ::open(nativePath(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return plat::fail(error, posixError(source));
    const int out = ::open(nativePath(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const plat::ErrorPtr openError = posixError(target);
        ::close(in);
        return plat::fail(error, openError);
    }
    std::vector<char> buffer(kCopyBufferBytes);
    plat::ErrorPtr failure;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failure = posixError(source);
            break;
        }
        if (got == 0)
            break;
        if (!writeAll(out, buffer.data(), got)) {
            failure = posixError(target);
            break;
        }
    }
    if (!failure && ::fsync(out) != 0)
        failure = posixError(target);
    ::close(in);
    if (::close(out) != 0 && !failure)
        failure = posixError(target);
    return failure ? plat::fail(error, failure) : true;
}

bool copyTree(const QString &source, const QString &target, const struct stat &info, plat::ErrorPtr *error);

bool copyFolderContents(const QString &source, const QString &target, plat::ErrorPtr *error)
{
    const QStringList entries = QDir(source).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        const QString from = source + QLatin1Char('/') + entry;
        const QString to = target + QLatin1Char('/') + entry;
        struct stat entryInfo;
        if (!lstatPath(from, entryInfo))
            return plat::fail(error, posixError(from));
        if (!copyTree(from, to, entryInfo, error))
            return false;
        if (const plat::ErrorPtr attributeError = applyAttributes(to, entryInfo)) {
            QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Couldn't set attributes %@ on destination %@, %@",
                   QVariant(describeAttributes(entryInfo)), to, attributeError);
        }
    }
    return true;
}

// Copies one item (recursively for a folder) to `target`, which must not
// exist. Attributes of `target` itself are left to the caller.
bool copyTree(const QString &source, const QString &target, const struct stat &info, plat::ErrorPtr *error)
{
    if (S_ISREG(info.st_mode))
        return copyFileContents(source, target, error);
    if (S_ISLNK(info.st_mode)) {
        std::error_code failure;
        const auto pointsTo = std::filesystem::read_symlink(nativePath(source).toStdString(), failure);
        if (failure)
            return plat::fail(error, plat::Error::posix(failure.value(), source));
        if (::symlink(pointsTo.c_str(), nativePath(target).constData()) != 0)
            return plat::fail(error, posixError(target));
        return true;
    }
    if (S_ISDIR(info.st_mode)) {
        if (::mkdir(nativePath(target).constData(), 0700) != 0)
            return plat::fail(error, posixError(target));
        return copyFolderContents(source, target, error);
    }
    return plat::fail(error, unsupportedItemError(source));
}

// Puts the item at `staged` in place at `destination`, replacing whatever is
// there only once the new item is complete. On failure `staged` is left as
// it was and the destination is unchanged.
bool installItem(const QString &staged, const QString &destination, plat::ErrorPtr *error)
{
    const QByteArray from = nativePath(staged);
    const QByteArray to = nativePath(destination);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
            removeTree(staged); // now the replaced item
            return true;
        }
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return plat::fail(error, posixError(destination));

    // A file system without exchanging renames.
    struct stat old;
    struct stat fresh;
    if (!lstatPath(destination, old)
        || (lstatPath(staged, fresh) && !S_ISDIR(old.st_mode) && !S_ISDIR(fresh.st_mode))) {
        // Nothing there, or a non-folder replaced by a non-folder: one rename.
        return ::rename(from.constData(), to.constData()) == 0 || plat::fail(error, posixError(destination));
    }
    const QString aside = stagingNameBeside(destination);
    if (::rename(to.constData(), nativePath(aside).constData()) != 0)
        return plat::fail(error, posixError(destination));
    if (::rename(from.constData(), to.constData()) != 0) {
        const plat::ErrorPtr renameError = posixError(destination);
        ::rename(nativePath(aside).constData(), to.constData());
        return plat::fail(error, renameError);
    }
    removeTree(aside);
    return true;
}

// Makes the copy under a staging name beside the destination; the staging
// path, or nullopt with *error.
std::optional<QString> stageCopy(const QString &source, const QString &destination, const struct stat &info,
                                 TransferState &state, plat::ErrorPtr *error)
{
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
        const QString staged = stagingNameBeside(destination);
        state.setInProgressPath(staged);
        plat::ErrorPtr copyError;
        if (copyTree(source, staged, info, &copyError))
            return staged;
        removeTree(staged);
        const bool nameTaken = copyError && copyError->domain() == plat::kPosixErrorDomain
                               && copyError->code() == EEXIST
                               && copyError->userInfo().value(plat::kFilePathErrorKey).toString() == staged;
        if (!nameTaken) {
            plat::fail(error, copyError);
            return std::nullopt;
        }
    }
    plat::fail(error, plat::Error::posix(EEXIST, destination));
    return std::nullopt;
}

bool copyWorker(const QString &source, const QString &destination, const struct stat &info, TransferState &state,
                plat::ErrorPtr *error)
{
    const std::optional<QString> staged = stageCopy(source, destination, info, state, error);
    if (!staged)
        return false;
    if (const plat::ErrorPtr attributeError = applyAttributes(*staged, info)) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Couldn't set attributes %@ on destination %@, %@",
               QVariant(describeAttributes(info)), destination, attributeError);
    }
    if (!installItem(*staged, destination, error)) {
        removeTree(*staged);
        return false;
    }
    return true;
}

bool moveWorker(const QString &source, const QString &destination, plat::ErrorPtr *error)
{
    // Move next to the destination first, so that replacing is one rename.
    const QString staged = stagingNameBeside(destination);
    const QByteArray from = nativePath(source);
    const QByteArray to = nativePath(staged);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        const bool noExclusiveRename = errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
        if (!noExclusiveRename || ::rename(from.constData(), to.constData()) != 0)
            return plat::fail(error, posixError(source));
    }
    if (!installItem(staged, destination, error)) {
        ::rename(nativePath(staged).constData(), nativePath(source).constData());
        return false;
    }
    return true;
}

void runWorker(const QString &source, const QString &destination, bool performMove, const struct stat &info,
               const QString &word, TransferState &state)
{
    plat::ErrorPtr failure;
    state.succeeded = performMove ? moveWorker(source, destination, &failure)
                                  : copyWorker(source, destination, info, state, &failure);
    state.error = failure;
    state.setInProgressPath(QString());
    QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, " - %@ %@ -> %@", word, source, destination);
}

} // namespace

bool runCurrentRunLoopForABit()
{
    if (!QCoreApplication::instance())
        return false;
    if (plat::DispatchQueue::isMainThread()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return false;
    }
    QEventLoop loop;
    QTimer::singleShot(kRunLoopSliceMs, &loop, &QEventLoop::quit);
    loop.exec();
    return false;
}

bool mustCopyRatherThanMove(const QString &source, const QString &destination)
{
    struct stat sourceInfo;
    struct stat folderInfo;
    const QString destinationFolder = QFileInfo(destination).absolutePath();
    if (!lstatPath(source, sourceInfo) || ::stat(nativePath(destinationFolder).constData(), &folderInfo) != 0)
        return false; // the move itself will report what is missing
    return sourceInfo.st_dev != folderInfo.st_dev;
}

bool moveItemAtPath(const QString &source, const QString &destination, const ProgressHandler &handler,
                    plat::ErrorPtr *error)
{
    const bool performMove = !mustCopyRatherThanMove(source, destination);
    return copyOrMoveItemAtPath(source, destination, performMove, error, handler);
}

bool copyItemAtPath(const QString &source, const QString &destination, const ProgressHandler &handler,
                    plat::ErrorPtr *error)
{
    return copyOrMoveItemAtPath(source, destination, false, error, handler);
}

bool copyOrMoveItemAtPath(const QString &source, const QString &destination, bool performMove, plat::ErrorPtr *error,
                          const ProgressHandler &handler)
{
    struct stat info;
    if (!lstatPath(source, info))
        return plat::fail(error, posixError(source));
    const quint64 totalBytes = quint64(info.st_size);
    const QString word = performMove ? kMovingWord : kCopyingWord;
    const auto tell = [&handler, &word, totalBytes](quint64 done) {
        if (handler)
            handler(word, totalBytes, done);
    };

    auto state = std::make_shared<TransferState>();
    const plat::DispatchGroupPtr group = plat::DispatchGroup::create();
    group->async(plat::DispatchQueue::global(plat::DispatchQueue::Priority::Default),
                 [source, destination, performMove, info, word, state] {
                     runWorker(source, destination, performMove, info, word, *state);
                 });

    for (;;) {
        const QString growing = state->currentInProgressPath();
        struct stat present;
        if (lstatPath(growing.isEmpty() ? destination : growing, present)) {
            if (present.st_size > 0)
                tell(quint64(present.st_size));
        } else {
            tell(0);
        }
        if (group->wait(kPollInterval))
            break;
        runCurrentRunLoopForABit();
    }

    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Copy/Move (%@) of %@ to %@ completed", word, source, destination);
    tell(totalBytes);
    if (!state->succeeded)
        return plat::fail(error, state->error);
    return true;
}

} // namespace FileManagerCopyWithProgress
