#pragma once
// A way of sharing items (movie files, as file addresses) with something
// outside the application: the desktop's own services for files (the file's
// default application through the opener; a new mail message with the file
// attached, through xdg-email, where it is installed) and the application's
// own services, which derive from SharingService. A service performs the
// items given and tells its delegate that it will share them, that it shared
// them or that it failed (with an error, or none when the user called it
// off).
//
// Items are QVariants; a file is a QUrl. Services are found for items with
// sharingServicesForItems() and by name with sharingServiceNamed(). The
// desktop offers no video-site service: one can be registered under a name
// (kSharingServiceNamePostVideoOnVimeo, …) and is then offered like the
// desktop's own, after them.
//
// Programs are started with an argument list, never through a shell, so a
// file name cannot change the command.
//
// Threads: services are made, performed and report on the main thread. The
// registry of named services is guarded by a leaf lock of its own, never held
// while a factory runs.
#include "PlatformDesktopExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <vector>

namespace plat {

class SharingService;
using SharingServicePtr = std::shared_ptr<SharingService>;

// Names of services (not their titles, which are for people).
PLAT_DESKTOP_EXPORT extern const QString kSharingServiceNameOpenWithDefaultApplication; // "plat.share.OpenWith"
PLAT_DESKTOP_EXPORT extern const QString kSharingServiceNameComposeEmail; // "plat.share.ComposeEmail"
PLAT_DESKTOP_EXPORT extern const QString kSharingServiceNamePostVideoOnVimeo; // "plat.share.PostVideoOnVimeo"

// What a service tells about a share; every message is optional.
class PLAT_DESKTOP_EXPORT SharingServiceDelegate
{
public:
    virtual ~SharingServiceDelegate();
    virtual void sharingServiceWillShareItems(SharingService &service, const QVariantList &items);
    virtual void sharingServiceDidShareItems(SharingService &service, const QVariantList &items);
    // `error` is null when the share ended without one to show.
    virtual void sharingServiceDidFailToShareItems(SharingService &service, const QVariantList &items,
                                                   const ErrorPtr &error);
};

class PLAT_DESKTOP_EXPORT SharingService : public std::enable_shared_from_this<SharingService>
{
public:
    using Factory = std::function<SharingServicePtr()>;

    SharingService(QString name, QString title);
    virtual ~SharingService();
    SharingService(const SharingService &) = delete;
    SharingService &operator=(const SharingService &) = delete;

    // The registry name; empty for the application's own services.
    const QString &name() const { return m_name; }
    virtual QString title() const { return m_title; }
    virtual QImage image() const { return {}; }
    virtual QImage alternateImage() const { return image(); }
    QString menuItemTitle() const { return m_menuItemTitle; }
    void setMenuItemTitle(const QString &title) { m_menuItemTitle = title; }

    std::shared_ptr<SharingServiceDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<SharingServiceDelegate> &delegate) { m_delegate = delegate; }

    // Base: every item is a file address of an existing local file (and
    // there is at least one).
    virtual bool canPerformWithItems(const QVariantList &items) const;
    virtual void performWithItems(const QVariantList &items) = 0;
    // Whether every item is an address (QUrl); true for no items.
    static bool allItemsAreURLs(const QVariantList &items);

    // The desktop's services that can share the items, then the registered
    // services that can, in the order they were registered.
    static std::vector<SharingServicePtr> sharingServicesForItems(const QVariantList &items);
    // A new service of that name; null when there is none.
    static SharingServicePtr sharingServiceNamed(const QString &name);
    // Offers a service under a name (replacing one of the same name).
    static void registerSharingService(const QString &name, Factory factory);
    static void unregisterSharingService(const QString &name);

    // The local file path of an item that is a file address; empty otherwise.
    static QString localFilePath(const QVariant &item);

protected:
    // Each sent only while there is a delegate.
    void tellWillShare(const QVariantList &items);
    void tellDidShare(const QVariantList &items);
    void tellDidFail(const QVariantList &items, const ErrorPtr &error);

private:
    QString m_name;
    QString m_title;
    QString m_menuItemTitle;
    std::weak_ptr<SharingServiceDelegate> m_delegate;
};

// Opens the file with the desktop's default application for it.
class PLAT_DESKTOP_EXPORT DefaultApplicationSharingService : public SharingService
{
public:
    DefaultApplicationSharingService();
    bool canPerformWithItems(const QVariantList &items) const override;
    void performWithItems(const QVariantList &items) override;
};

// A new mail message with the files attached ("xdg-email --attach <file>").
class PLAT_DESKTOP_EXPORT MailSharingService : public SharingService
{
public:
    MailSharingService();
    // The xdg-email program, or empty when it is not installed.
    static QString program();
    void performWithItems(const QVariantList &items) override;
};

PLAT_DESKTOP_EXPORT extern const QString kSharingServiceErrorDomain; // "plat.SharingService"
enum SharingServiceError : qint64 {
    kSharingServiceCannotOpen = 1, // the desktop did not take the file
    kSharingServiceCannotStart = 2, // the program did not start
};

} // namespace plat
