#pragma once
// Hands files and addresses to the desktop: a file to its default
// application, files to the file manager to be shown selected, a web address
// to the browser, a mail link to the mail program, a file to a chosen
// application.
//
// The file manager is asked over D-Bus (org.freedesktop.FileManager1,
// ShowItems); when no file manager answers, the files' folder is opened
// instead. Only http and https addresses go to the browser and only mailto
// links (with an address) to the mail program; every other scheme is
// refused, so text from outside never starts a program.
//
// A chosen application is a desktop entry (a .desktop file given by its path,
// or its desktop file identifier, found under the XDG data folders'
// "applications"). Its Exec line is split into an argument list by the
// desktop-entry quoting rules and started directly, never through a shell;
// the file takes the place of the line's file or address field code (or is
// added at the end when the line has none).
//
// Code reaches the desktop through Opener::shared(); tests install a
// RecordingOpener there, which remembers every request and opens nothing.
//
// Threads: shared()/setShared() from any thread (guarded by a lock of their
// own, never held while opening); the desktop opener is used on the main
// thread (D-Bus replies arrive on its event loop); the recording opener from
// any thread (its list has its own lock).
#include "PlatformDesktopExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace plat {

class PLAT_DESKTOP_EXPORT Opener
{
public:
    virtual ~Opener();

    // The opener in use: the desktop's unless another was installed.
    static std::shared_ptr<Opener> shared();
    // Installs an opener (null puts the desktop's back).
    static void setShared(std::shared_ptr<Opener> opener);

    // Opens the local file with its default application; false when there
    // is no such file or nothing took it.
    virtual bool openFile(const QString &path) = 0;
    // Shows the local files selected in the file manager; false when the
    // list is empty or names no existing file.
    virtual bool revealInFileManager(const QStringList &paths) = 0;
    // Opens an http or https address in the browser; false for other schemes.
    virtual bool openInBrowser(const QUrl &url) = 0;
    // A new message in the user's mail program, from a mailto link with an
    // address; false for anything else.
    virtual bool openMailLink(const QUrl &url) = 0;
    // Opens the local file with the application of the desktop entry; false
    // and *error (kCannotOpenWithApplication) when there is no such file, no
    // usable entry, or the program did not start.
    virtual bool openFileWithApplication(const QString &path, const QString &application,
                                         ErrorPtr *error = nullptr) = 0;

    static bool isBrowsable(const QUrl &url);
    // A mailto link with an address (as its path or its "to" field).
    static bool isMailLink(const QUrl &url);

    static const QString kErrorDomain; // "plat.Opener"
    static constexpr qint64 kCannotOpenWithApplication = 1;

    // The desktop entry file of an application given as a path or as a
    // desktop file identifier (with or without ".desktop"); empty when none.
    static QString desktopEntryPath(const QString &application);
    // The program and its arguments of the entry's Exec line with the file
    // in place; nullopt (and *error) for an entry that is not an application
    // or whose Exec line is missing or malformed.
    static std::optional<QStringList> commandForDesktopEntry(const QString &entryPath, const QString &filePath,
                                                             ErrorPtr *error = nullptr);
};

class PLAT_DESKTOP_EXPORT DesktopOpener : public Opener
{
public:
    static const QString kFileManagerService; // "org.freedesktop.FileManager1"
    static const QString kFileManagerPath; // "/org/freedesktop/FileManager1"

    bool openFile(const QString &path) override;
    bool revealInFileManager(const QStringList &paths) override;
    bool openInBrowser(const QUrl &url) override;
    bool openMailLink(const QUrl &url) override;
    bool openFileWithApplication(const QString &path, const QString &application, ErrorPtr *error = nullptr) override;
};

class PLAT_DESKTOP_EXPORT RecordingOpener : public Opener
{
public:
    enum class Kind { OpenFile, Reveal, Browse, Mail, OpenWith };
    struct Request
    {
        Kind kind;
        QStringList paths; // OpenFile, Reveal and OpenWith
        QUrl url; // Browse and Mail
        QString application; // OpenWith
    };

    bool openFile(const QString &path) override;
    bool revealInFileManager(const QStringList &paths) override;
    bool openInBrowser(const QUrl &url) override;
    bool openMailLink(const QUrl &url) override;
    // Records the request; answers false with an error when the file does
    // not exist or after setRefusesApplications(true).
    bool openFileWithApplication(const QString &path, const QString &application, ErrorPtr *error = nullptr) override;
    void setRefusesApplications(bool refuses);

    std::vector<Request> requests() const;
    void clear();

private:
    mutable std::mutex m_lock; // guards m_requests and m_refusesApplications
    std::vector<Request> m_requests;
    bool m_refusesApplications = false;
};

} // namespace plat
