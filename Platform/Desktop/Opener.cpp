#include "Platform/Desktop/Opener.h"

#include <QtCore/QFileInfo>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtGui/QDesktopServices>

namespace plat {

const QString DesktopOpener::kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString DesktopOpener::kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

namespace {

std::mutex g_sharedLock; // guards g_shared
std::shared_ptr<Opener> g_shared;

QStringList existingFiles(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!path.isEmpty() && info.exists())
            files.append(info.absoluteFilePath());
    }
    return files;
}

} // namespace

Opener::~Opener() = default;

std::shared_ptr<Opener> Opener::shared()
{
    std::lock_guard lock(g_sharedLock);
    if (!g_shared)
        g_shared = std::make_shared<DesktopOpener>();
    return g_shared;
}

void Opener::setShared(std::shared_ptr<Opener> opener)
{
    std::shared_ptr<Opener> previous;
    std::lock_guard lock(g_sharedLock);
    previous.swap(g_shared); // released after the lock
    g_shared = std::move(opener);
}

bool Opener::isBrowsable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool DesktopOpener::openFile(const QString &path)
{
    if (existingFiles({path}).isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool DesktopOpener::revealInFileManager(const QStringList &paths)
{
    const QStringList files = existingFiles(paths);
    if (files.isEmpty())
        return false;
    QStringList uris;
    for (const QString &file : files)
        uris.append(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath, kFileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    const QString folder = QFileInfo(files.front()).absolutePath();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher *done) {
        if (done->isError()) // no file manager on the bus: show the folder at least
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        done->deleteLater();
    });
    return true;
}

bool DesktopOpener::openInBrowser(const QUrl &url) { return isBrowsable(url) && QDesktopServices::openUrl(url); }

bool RecordingOpener::openFile(const QString &path)
{
    std::lock_guard lock(m_lock);
    m_requests.push_back({Kind::OpenFile, {path}, {}});
    return !existingFiles({path}).isEmpty();
}

bool RecordingOpener::revealInFileManager(const QStringList &paths)
{
    std::lock_guard lock(m_lock);
    m_requests.push_back({Kind::Reveal, paths, {}});
    return !existingFiles(paths).isEmpty();
}

bool RecordingOpener::openInBrowser(const QUrl &url)
{
    std::lock_guard lock(m_lock);
    m_requests.push_back({Kind::Browse, {}, url});
    return isBrowsable(url);
}

std::vector<RecordingOpener::Request> RecordingOpener::requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

void RecordingOpener::clear()
{
    std::lock_guard lock(m_lock);
    m_requests.clear();
}

} // namespace plat
