#include "QLXShared/Source/Categories/FileManagerTemporaryNames.h"

#include "QLXShared/Source/Categories/FileManagerFolderChecks.h"
#include "QLXShared/Source/Categories/FileManagerPathPrimitives.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Support/ApplicationIdentification.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>

#include <atomic>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileManagerNameForTempFile {

using namespace pathprimitives;

namespace {

constexpr int kUniqueNameAttempts = 1000;

// A private folder of this user: a directory (not a link), owned by us, that
// nobody else may enter.
bool isPrivateFolder(const QString &path)
{
    struct stat info;
    return lstatPath(path, info) && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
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
    static std::atomic<long> counter {long(QRandomGenerator::system()->generate() & 0x7FFFFFFFu)};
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

QString nameForTempFile() { return nameForTempFileWithPrefix(QStringLiteral("temp")); }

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
