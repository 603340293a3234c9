#include "Support/LinkController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Custom Views/SafeLinkOpener.h"
#include "QLXShared/Source/Support/Support.h"
#include "QLXShared/Source/Support/SupportWebSite.h"

const QString LinkController::kWebSiteHostKey = QStringLiteral("KelvaneWebSiteHost");
const QString LinkController::kSupportSiteHostKey = QStringLiteral("KelvaneSupportSiteHost");
const QString LinkController::kHelpSiteHostKey = QStringLiteral("KelvaneHelpSiteHost");
const QString LinkController::kDownloadSiteHostKey = QStringLiteral("KelvaneDownloadSiteHost");
const QString LinkController::kBetaProgrammeHostKey = QStringLiteral("KelvaneBetaProgrammeHost");
const QString LinkController::kNewSupportRequestPath = QStringLiteral("/hc/en-us/requests/new");

namespace {

const QVariantMap &linkHostDefaults()
{
    static const QVariantMap defaults {
        {LinkController::kWebSiteHostKey, QStringLiteral("www.vortiq-kelvane.example")},
        {LinkController::kSupportSiteHostKey, QStringLiteral("support.vortiq-kelvane.example")},
        {LinkController::kHelpSiteHostKey, QStringLiteral("help.vortiq-kelvane.example")},
        {LinkController::kDownloadSiteHostKey, QStringLiteral("download.vortiq-kelvane.example")},
        {LinkController::kBetaProgrammeHostKey, QStringLiteral("beta.vortiq-kelvane.example")},
    };
    return defaults;
}

QUrl root(const QString &scheme, const QString &host)
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    return url;
}

} // namespace

LinkController::LinkController(plat::UserDefaults *settings)
    : m_settings(settings ? *settings : plat::UserDefaults::standardUserDefaults())
{
    registerDefaults(m_settings);
}

void LinkController::registerDefaults(plat::UserDefaults &settings) { settings.registerDefaults(linkHostDefaults()); }

QString LinkController::host(const QString &key) const
{
    const QString stored = m_settings.stringForKey(key);
    return SupportWebSite::isValidHost(stored) ? stored : linkHostDefaults().value(key).toString();
}

QUrl LinkController::webSite() const { return root(QStringLiteral("http"), host(kWebSiteHostKey)); }
QUrl LinkController::supportSite() const { return root(QStringLiteral("http"), host(kSupportSiteHostKey)); }
QUrl LinkController::helpSite(bool secure) const
{
    return root(secure ? QStringLiteral("https") : QStringLiteral("http"), host(kHelpSiteHostKey));
}
QUrl LinkController::downloadSite() const { return root(QStringLiteral("https"), host(kDownloadSiteHostKey)); }
QUrl LinkController::betaProgramme() const { return root(QStringLiteral("http"), host(kBetaProgrammeHostKey)); }

QUrl LinkController::urlWithGoogleAttribution(const QUrl &location, const QString &content)
{
    // The content word goes in as it is; the base locations carry no query.
    return QUrl(QStringLiteral("%1?%2").arg(
        location.toString(QUrl::FullyEncoded),
        QStringLiteral("utm_source=kelvane&utm_medium=none&utm_campaign=fromapp&utm_content=%1").arg(content)));
}

QUrl LinkController::page(const QUrl &root, const QString &path)
{
    QUrl url = root;
    url.setPath(path);
    return url;
}

void LinkController::open(const QUrl &url) { SafeLinkOpener::openLink(url); }

void LinkController::showWebsite() { open(urlWithGoogleAttribution(webSite(), QStringLiteral("website"))); }
void LinkController::showHelpSite() { open(urlWithGoogleAttribution(supportSite(), QStringLiteral("help"))); }
void LinkController::showVortiqKelvaneFAQ()
{
    open(urlWithGoogleAttribution(page(helpSite(false), QStringLiteral("/kelvane/faq")), QStringLiteral("faq")));
}
void LinkController::showVortiqKelvaneTips()
{
    open(urlWithGoogleAttribution(page(helpSite(false), QStringLiteral("/kelvane/tips")), QStringLiteral("tips")));
}
void LinkController::showVortiqKelvaneVideos()
{
    open(urlWithGoogleAttribution(page(helpSite(false), QStringLiteral("/kelvane/videos")), QStringLiteral("videos")));
}
void LinkController::showVortiqAudioCaptureInstallation()
{
    open(urlWithGoogleAttribution(page(helpSite(true), QStringLiteral("/installing-vortiq-audio-capture")),
                                  QStringLiteral("driver")));
}
void LinkController::showVortiqAudioCaptureTroubleshooting()
{
    open(page(helpSite(true), QStringLiteral("/troubleshoot-vortiq-audio-capture")));
}
void LinkController::showVortiqAudioCaptureUninstallation()
{
    open(page(helpSite(true), QStringLiteral("/uninstalling-vortiq-audio-capture")));
}
void LinkController::showVortiqAudioCaptureDriver() { open(page(downloadSite(), QStringLiteral("/driver/latest/"))); }
void LinkController::showMacDeveloperBeta() { open(betaProgramme()); }

void LinkController::showNewSupportRequest()
{
    if (!Support::kickOffSupportTicket(m_windowToSnapshot.data()))
        open(page(supportSite(), kNewSupportRequestPath));
}
