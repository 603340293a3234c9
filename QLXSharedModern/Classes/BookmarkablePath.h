#pragma once
// A file location that survives being stored: it keeps a file URL together
// with bookmark data for it, archives only the bookmark data (key
// "self.bookmarkData") and turns the bookmark back into a URL the first time
// the URL is asked for (once only: a failed resolution is not repeated).
// Every successful resolution refreshes the bookmark data.
//
// Presets keep their output folder and images as bookmarkable paths, recent
// recordings their movie, assets their location.
//
// Threads: every member may be called from any thread: the state is guarded by
// the object's own mutex (resolution runs under it, so two threads asking for
// the URL resolve once).
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QLXSHAREDMODERN_EXPORT BookmarkablePath : public plat::Coding
{
public:
    static const QString kArchiveClassName; // "BookmarkablePath"
    static const QString kBookmarkDataKey; // "self.bookmarkData"

    // An empty path (for decoding); use the factories.
    BookmarkablePath();
    ~BookmarkablePath() override;

    // A path for the URL, holding it at once. A null URL stores "URL cannot be
    // nil" and gives null. When no bookmark can be made the object is still
    // returned, invalid, with the reason in *error.
    static std::shared_ptr<BookmarkablePath> bookmarkablePathURL(const QUrl &url, plat::ErrorPtr *error = nullptr);
    // A path for the (tilde-expanded) path text. A null text stores "Path
    // cannot be nil" and gives null; otherwise as above.
    static std::shared_ptr<BookmarkablePath> bookmarkablePathFromString(const QString &path,
                                                                        plat::ErrorPtr *error = nullptr);

    // Makes fresh bookmark data for the path (keeping the old data when that
    // fails); isValid() tells whether it worked. The URL is not changed.
    bool setPath(const QString &path, plat::ErrorPtr *error = nullptr);
    // The path of URL() (resolving first when needed).
    QString path();
    // The location; resolves the bookmark on the first call when no URL is
    // held. Empty after a failed resolution.
    QUrl URL();
    void setURL(const QUrl &url);
    // Resolves the bookmark data now (see the class comment).
    void resolveBookmark();

    // Runs the block inside the location's scoped access; nothing when there
    // is no URL.
    void surroundWithStartStopAccess(const std::function<void()> &block);
    // Whether files can be written into the folder (made when missing).
    bool canWriteToFolder(const QString &folderPath) const;

    bool isValid() const;
    void setIsValid(bool valid);
    bool haveTriedToResolve() const;
    void setHaveTriedToResolve(bool tried);
    QByteArray bookmarkData() const;
    void setBookmarkData(const QByteArray &data);

    // Same object, or the same class with isEqualToPath().
    bool isEqual(const std::shared_ptr<BookmarkablePath> &other);
    // Same object, or equal URLs (resolved as needed) and the same validity.
    bool isEqualToPath(const std::shared_ptr<BookmarkablePath> &other);
    // hash(URL) x 31 + isValid.
    std::size_t hash();
    // "<BookmarkablePath: self.URL=file:///tmp/x, self.isValid=1>"
    QString description();
    // A new path with a copy of the bookmark data, resolved at once.
    std::shared_ptr<BookmarkablePath> copy() const;

    static std::uint32_t bookmarkCreationOptions();
    static std::uint32_t bookmarkResolutionOptions();
    static QByteArray bookmarkDataForPath(const QString &path, plat::ErrorPtr *error = nullptr);
    static QByteArray bookmarkDataForURL(const QUrl &url, plat::ErrorPtr *error = nullptr);
    static bool isSandboxed();
    static bool supportsSecureCoding() { return true; }

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    // Reads the bookmark data and resolves it at once.
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    bool setPathLocked(const QString &path, plat::ErrorPtr *error);
    void resolveBookmarkLocked();
    QUrl urlLocked();

    mutable std::recursive_mutex m_mutex;
    // Guarded by m_mutex.
    QByteArray m_bookmarkData;
    QUrl m_url;
    bool m_isValid = false;
    bool m_haveTriedToResolve = false;
};

using BookmarkablePathPtr = std::shared_ptr<BookmarkablePath>;
