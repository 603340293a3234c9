#pragma once
// Bookmarks of plain file URLs: making and resolving bookmark data with the
// library's options, and the access wrapper around reads of a bookmarked
// location. There is no sandbox on this desktop, so the security-scope
// options are 0 and the access wrapper simply runs its block.
//
// Threads: stateless; every function may be called from any thread.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

#include <cstdint>
#include <functional>
#include <optional>

namespace URLBookmarking {

// Whether the application runs sandboxed: never here.
QLXSHAREDMODERN_EXPORT bool isSandboxed();

// The options bookmarks are made and resolved with (the security-scope bits
// when sandboxed, else 0).
QLXSHAREDMODERN_EXPORT std::uint32_t bookmarkCreationOptions();
QLXSHAREDMODERN_EXPORT std::uint32_t bookmarkResolutionOptions();

// Bookmark data for the file URL of the URL's tilde-expanded path; empty data
// and *error when the item cannot be bookmarked.
QLXSHAREDMODERN_EXPORT QByteArray qlxBookmarkWithSanity(const QUrl &url, plat::ErrorPtr *error = nullptr);

// Runs the block inside the URL's security-scoped access and answers true
// (an empty block does nothing). Access, once started, is never stopped.
QLXSHAREDMODERN_EXPORT bool startAccessingSecurityScopedResourceNeverStop(const QUrl &url,
                                                                          const std::function<void()> &block);

// The file URL the data resolves to, tried with the resolution options and
// then without; nullopt (and *error) when neither finds the item, and
// nullopt for a stale bookmark that resolves to "/".
QLXSHAREDMODERN_EXPORT std::optional<QUrl> qlxResolveBookmarkWithSanity(const QByteArray &data,
                                                                        plat::ErrorPtr *error = nullptr);

// The same, telling whether the bookmark was stale.
QLXSHAREDMODERN_EXPORT std::optional<QUrl> qlxResolveBookmarkWithSanity(const QByteArray &data, bool *isStale,
                                                                        plat::ErrorPtr *error = nullptr);

} // namespace URLBookmarking
