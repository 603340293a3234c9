#include "QLXSharedModern/Categories/URLBookmarking.h"

#include "QLXShared/Source/Categories/FileManagerPaths.h"

#include "Platform/Foundation/Bookmark.h"

namespace URLBookmarking {

bool isSandboxed() { return false; }

std::uint32_t bookmarkCreationOptions() { return isSandboxed() ? plat::Bookmark::kCreationSecurityScope : 0; }

std::uint32_t bookmarkResolutionOptions() { return isSandboxed() ? plat::Bookmark::kResolutionSecurityScope : 0; }

QByteArray qlxBookmarkWithSanity(const QUrl &url, plat::ErrorPtr *error)
{
    const QString path = FileManagerNameForTempFile::expandTilde(url.toLocalFile());
    return plat::Bookmark::create(QUrl::fromLocalFile(path).toLocalFile(), bookmarkCreationOptions(), error);
}

bool startAccessingSecurityScopedResourceNeverStop(const QUrl &url, const std::function<void()> &block)
{
    // Without a sandbox there is no scoped access to start (and none that
    // can fail): the block runs at once.
    Q_UNUSED(url);
    if (block)
        block();
    return true;
}

std::optional<QUrl> qlxResolveBookmarkWithSanity(const QByteArray &data, plat::ErrorPtr *error)
{
    return qlxResolveBookmarkWithSanity(data, nullptr, error);
}

std::optional<QUrl> qlxResolveBookmarkWithSanity(const QByteArray &data, bool *isStale, plat::ErrorPtr *error)
{
    std::optional<plat::Bookmark::Resolution> resolution = plat::Bookmark::resolve(data, bookmarkResolutionOptions(),
                                                                                   error);
    if (!resolution && bookmarkResolutionOptions() != 0)
        resolution = plat::Bookmark::resolve(data, 0, error);
    if (!resolution)
        return std::nullopt;
    if (isStale)
        *isStale = resolution->stale;
    if (resolution->stale && resolution->path == QLatin1String("/"))
        return std::nullopt;
    return QUrl::fromLocalFile(resolution->path);
}

} // namespace URLBookmarking
