#pragma once
// Hands a finished movie to a video editor through an FCPXML import file
// (format version "1.5"): one clip in one event of a library, written as
// "Vortiq Kelvane Import.fcpxml" in the user's private temporary folder and
// opened with the chosen application's desktop entry.
//
// Threads: the caller's thread starts the work; the movie's tracks are read,
// the document is built and written and the handler called on a worker of
// the global queue (or at once on the caller's thread for the early
// failures). The work keeps the object alive until then, so the caller may
// drop it right after the call. libraryLocation is guarded by m_mutex (a
// leaf lock).
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <mutex>

class QLXSHAREDEDITING_EXPORT FinalCutProX : public std::enable_shared_from_this<FinalCutProX>
{
public:
    using ImportHandler = std::function<void(bool success, const plat::ErrorPtr &error)>;
    using DocumentHandler = std::function<void(bool success, const plat::ErrorPtr &error, const QByteArray &document)>;

    static const QString kImportFileName; // "Vortiq Kelvane Import.fcpxml"
    static const QString kEventName; // "Vortiq Kelvane Imports"

    static std::shared_ptr<FinalCutProX> create();

    // Builds the document for the movie, writes it to the import file and
    // opens that file with the application (a desktop entry's path or
    // identifier). The handler is called once: true once the application
    // has been started with the file; false with an error when the movie
    // cannot be read, the file cannot be written or the application does
    // not start. An empty handler throws "NilHandler".
    void openURLForImportIntoFCP(const QUrl &movieURL, const QString &application, ImportHandler handler);
    // Builds the document (pretty-printed XML) for the movie; an empty
    // handler does nothing.
    void xmlToShareFile(const QUrl &movieURL, DocumentHandler handler);

    // The import file's path in the private temporary folder; empty when
    // that folder cannot be had.
    static QString importFilePath();

    QUrl libraryLocation() const;
    void setLibraryLocation(const QUrl &location);

private:
    mutable std::mutex m_mutex;
    QUrl m_libraryLocation; // guarded by m_mutex
};
