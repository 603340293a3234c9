#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include "QLXSharedModern/Categories/URLBookmarking.h"
#include "Platform/Foundation/Bookmark.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Categories/FileManagerPaths.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Utils.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QHash>

const QString BookmarkablePath::kArchiveClassName = QStringLiteral("BookmarkablePath");
const QString BookmarkablePath::kBookmarkDataKey = QStringLiteral("self.bookmarkData");

namespace {

[[maybe_unused]] const bool kRegisteredWhenLoaded =
    plat::ArchiveClassRegistry::shared().registerClass<BookmarkablePath>(BookmarkablePath::kArchiveClassName);

} // namespace

BookmarkablePath::BookmarkablePath() = default;
BookmarkablePath::~BookmarkablePath() = default;

std::shared_ptr<BookmarkablePath> BookmarkablePath::bookmarkablePathURL(const QUrl &url, plat::ErrorPtr *error)
{
    if (url.isEmpty()) {
        ErrorDomain::setError(error, "URL cannot be nil");
        return nullptr;
    }
    auto path = std::make_shared<BookmarkablePath>();
    std::lock_guard lock(path->m_mutex);
    path->m_url = url;
    path->m_bookmarkData = bookmarkDataForURL(url, error);
    path->m_isValid = !path->m_bookmarkData.isEmpty();
    path->m_haveTriedToResolve = false;
    return path;
}

std::shared_ptr<BookmarkablePath> BookmarkablePath::bookmarkablePathFromString(const QString &path,
                                                                               plat::ErrorPtr *error)
{
    if (path.isNull()) {
        ErrorDomain::setError(error, "Path cannot be nil");
        return nullptr;
    }
    auto bookmarkable = std::make_shared<BookmarkablePath>();
    std::lock_guard lock(bookmarkable->m_mutex);
    const QString expanded = FileManagerNameForTempFile::expandTilde(path);
    bookmarkable->m_url = QUrl::fromLocalFile(expanded);
    bookmarkable->setPathLocked(expanded, error);
    return bookmarkable;
}

bool BookmarkablePath::setPath(const QString &path, plat::ErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    return setPathLocked(path, error);
}

bool BookmarkablePath::setPathLocked(const QString &path, plat::ErrorPtr *error)
{
    const QByteArray data = bookmarkDataForPath(path, error);
    m_haveTriedToResolve = false;
    if (!data.isEmpty())
        m_bookmarkData = data;
    m_isValid = !data.isEmpty();
    return m_isValid;
}

QString BookmarkablePath::path() { return URL().toLocalFile(); }

QUrl BookmarkablePath::URL()
{
    std::lock_guard lock(m_mutex);
    return urlLocked();
}

QUrl BookmarkablePath::urlLocked()
{
    if (m_url.isEmpty() && !m_haveTriedToResolve)
        resolveBookmarkLocked();
    return m_url;
}

void BookmarkablePath::setURL(const QUrl &url)
{
    std::lock_guard lock(m_mutex);
    m_url = url;
}

void BookmarkablePath::resolveBookmark()
{
    std::lock_guard lock(m_mutex);
    resolveBookmarkLocked();
}

void BookmarkablePath::resolveBookmarkLocked()
{
    plat::ErrorPtr error;
    const std::optional<QUrl> url = URLBookmarking::qlxResolveBookmarkWithSanity(m_bookmarkData, &error);
    m_haveTriedToResolve = true;
    if (!url) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to resolve the bookmark data, %@", error);
        m_isValid = false;
        return;
    }
    m_url = *url;
    m_isValid = true;
    // Every resolution refreshes the bookmark, stale or not.
    URLBookmarking::startAccessingSecurityScopedResourceNeverStop(m_url, [this] {
        plat::ErrorPtr refreshError;
        const QByteArray fresh = bookmarkDataForPath(m_url.toLocalFile(), &refreshError);
        if (fresh.isEmpty())
            QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Unable to create bookmark data for path %@: %@",
                   m_url.toLocalFile(), refreshError);
        else
            m_bookmarkData = fresh;
    });
}

void BookmarkablePath::surroundWithStartStopAccess(const std::function<void()> &block)
{
    const QUrl url = URL();
    if (url.isEmpty())
        return;
    URLBookmarking::startAccessingSecurityScopedResourceNeverStop(url, block);
}

bool BookmarkablePath::canWriteToFolder(const QString &folderPath) const
{
    return Utils::checkThatFolderIsWritable(folderPath, true, false);
}

bool BookmarkablePath::isValid() const
{
    std::lock_guard lock(m_mutex);
    return m_isValid;
}

void BookmarkablePath::setIsValid(bool valid)
{
    std::lock_guard lock(m_mutex);
    m_isValid = valid;
}

bool BookmarkablePath::haveTriedToResolve() const
{
    std::lock_guard lock(m_mutex);
    return m_haveTriedToResolve;
}

void BookmarkablePath::setHaveTriedToResolve(bool tried)
{
    std::lock_guard lock(m_mutex);
    m_haveTriedToResolve = tried;
}

QByteArray BookmarkablePath::bookmarkData() const
{
    std::lock_guard lock(m_mutex);
    return m_bookmarkData;
}

void BookmarkablePath::setBookmarkData(const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    m_bookmarkData = data;
}

bool BookmarkablePath::isEqual(const std::shared_ptr<BookmarkablePath> &other)
{
    if (other.get() == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToPath(other);
}

bool BookmarkablePath::isEqualToPath(const std::shared_ptr<BookmarkablePath> &other)
{
    if (other.get() == this)
        return true;
    if (!other)
        return false;
    // Each object is locked on its own, never both at once.
    const QUrl url = URL();
    const bool valid = isValid();
    return url == other->URL() && valid == other->isValid();
}

std::size_t BookmarkablePath::hash()
{
    const QUrl url = URL();
    return std::size_t(qHash(url)) * 31 + (isValid() ? 1 : 0);
}

QString BookmarkablePath::description()
{
    const QUrl url = URL();
    return QStringLiteral("<BookmarkablePath: ")
           + plat::format("self.URL=%@", url.isEmpty() ? QString("(null)") : url.toString())
           + plat::format(", self.isValid=%d", isValid()) + QStringLiteral(">");
}

std::shared_ptr<BookmarkablePath> BookmarkablePath::copy() const
{
    auto copied = std::make_shared<BookmarkablePath>();
    std::lock_guard lock(copied->m_mutex);
    copied->m_bookmarkData = bookmarkData();
    copied->m_haveTriedToResolve = false;
    copied->urlLocked();
    return copied;
}

std::uint32_t BookmarkablePath::bookmarkCreationOptions() { return URLBookmarking::bookmarkCreationOptions(); }

std::uint32_t BookmarkablePath::bookmarkResolutionOptions() { return URLBookmarking::bookmarkResolutionOptions(); }

QByteArray BookmarkablePath::bookmarkDataForPath(const QString &path, plat::ErrorPtr *error)
{
    return bookmarkDataForURL(QUrl::fromLocalFile(FileManagerNameForTempFile::expandTilde(path)), error);
}

QByteArray BookmarkablePath::bookmarkDataForURL(const QUrl &url, plat::ErrorPtr *error)
{
    QByteArray data;
    URLBookmarking::startAccessingSecurityScopedResourceNeverStop(
        url, [&] { data = plat::Bookmark::create(url.toLocalFile(), bookmarkCreationOptions(), error); });
    return data;
}

bool BookmarkablePath::isSandboxed() { return URLBookmarking::isSandboxed(); }

void BookmarkablePath::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeData(bookmarkData(), kBookmarkDataKey);
}

bool BookmarkablePath::initWithCoder(plat::KeyedUnarchiver &coder)
{
    const QByteArray data = coder.decodeData(kBookmarkDataKey);
    std::lock_guard lock(m_mutex);
    m_bookmarkData = data;
    m_haveTriedToResolve = false;
    urlLocked();
    return true;
}
