#pragma once
// Hands files and addresses to the desktop: a file to its default
// application, files to the file manager to be shown selected, a web address
// to the browser.
//
// The file manager is asked over D-Bus (org.freedesktop.FileManager1,
// ShowItems); when no file manager answers, the files' folder is opened
// instead. Only http and https addresses go to the browser; every other
// scheme is refused, so text from outside never starts a program.
//
// Code reaches the desktop through Opener::shared(); tests install a
// RecordingOpener there, which remembers every request and opens nothing.
//
// Threads: shared()/setShared() from any thread (guarded by a lock of their
// own, never held while opening); the desktop opener is used on the main
// thread (D-Bus replies arrive on its event loop); the recording opener from
// any thread (its list has its own lock).
#include "PlatformDesktopExport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>
#include <mutex>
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

    static bool isBrowsable(const QUrl &url);
};

class PLAT_DESKTOP_EXPORT DesktopOpener : public Opener
{
public:
    static const QString kFileManagerService; // "org.freedesktop.FileManager1"
    static const QString kFileManagerPath; // "/org/freedesktop/FileManager1"

    bool openFile(const QString &path) override;
    bool revealInFileManager(const QStringList &paths) override;
    bool openInBrowser(const QUrl &url) override;
};

class PLAT_DESKTOP_EXPORT RecordingOpener : public Opener
{
public:
    enum class Kind { OpenFile, Reveal, Browse };
    struct Request
    {
        Kind kind;
        QStringList paths; // OpenFile and Reveal
        QUrl url; // Browse
    };

    bool openFile(const QString &path) override;
    bool revealInFileManager(const QStringList &paths) override;
    bool openInBrowser(const QUrl &url) override;

    std::vector<Request> requests() const;
    void clear();

private:
    mutable std::mutex m_lock; // guards m_requests
    std::vector<Request> m_requests;
};

} // namespace plat
