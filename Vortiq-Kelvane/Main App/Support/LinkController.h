#pragma once
// The commands that open one of the maker's web pages in the browser: the
// web site, the support and help pages, the pages about the audio capture
// driver, the driver download, the beta programme and a new support request.
// Most pages carry campaign parameters ("utm_source=kelvane&utm_medium=none&
// utm_campaign=fromapp&utm_content=<word>") so the site can tell the visit
// came from the application.
//
// The hosts are settings (registered with the maker's current hosts); a host
// that is not a plain host name is replaced by its default, so a setting can
// never send the browser elsewhere than a page of that host. The product
// help pages are http, the driver pages and the download https.
//
// Pages go to the desktop through SafeLinkOpener (plat::Opener::shared()).
//
// Threads: the main thread (menu commands).
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

namespace plat {
class UserDefaults;
}

class VORTIQKELVANEAPP_EXPORT LinkController
{
public:
    // Settings of the hosts, and their defaults.
    static const QString kWebSiteHostKey; // "KelvaneWebSiteHost"
    static const QString kSupportSiteHostKey; // "KelvaneSupportSiteHost"
    static const QString kHelpSiteHostKey; // "KelvaneHelpSiteHost"
    static const QString kDownloadSiteHostKey; // "KelvaneDownloadSiteHost"
    static const QString kBetaProgrammeHostKey; // "KelvaneBetaProgrammeHost"
    static const QString kNewSupportRequestPath; // "/hc/en-us/requests/new"

    // `settings`: where the hosts are read (the standard store when null).
    explicit LinkController(plat::UserDefaults *settings = nullptr);

    static void registerDefaults(plat::UserDefaults &settings);

    // location?utm_source=kelvane&utm_medium=none&utm_campaign=fromapp&utm_content=<content>
    static QUrl urlWithGoogleAttribution(const QUrl &location, const QString &content);

    void showWebsite();
    void showHelpSite();
    void showVortiqKelvaneFAQ();
    void showVortiqKelvaneTips();
    void showVortiqKelvaneVideos();
    void showVortiqAudioCaptureInstallation();
    void showVortiqAudioCaptureTroubleshooting();
    void showVortiqAudioCaptureUninstallation();
    void showVortiqAudioCaptureDriver();
    void showMacDeveloperBeta();
    // Starts a support request with a picture of windowToSnapshot(); when
    // that is not available, opens the support site's new-request page.
    void showNewSupportRequest();

    QWidget *windowToSnapshot() const { return m_windowToSnapshot.data(); }
    void setWindowToSnapshot(QWidget *window) { m_windowToSnapshot = window; }

    // The root of an endpoint ("http://host").
    QUrl webSite() const;
    QUrl supportSite() const;
    QUrl helpSite(bool secure) const;
    QUrl downloadSite() const;
    QUrl betaProgramme() const;

private:
    QString host(const QString &key) const;
    static QUrl page(const QUrl &root, const QString &path);
    static void open(const QUrl &url);

    plat::UserDefaults &m_settings;
    QPointer<QWidget> m_windowToSnapshot;
};
