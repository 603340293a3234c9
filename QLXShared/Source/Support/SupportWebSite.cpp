#include "QLXShared/Source/Support/SupportWebSite.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QRegularExpression>

const QString SupportWebSite::kHostKey = QStringLiteral("QLXSupportWebSiteHost");
const QString SupportWebSite::kDefaultHost = QStringLiteral("www.vortiq-kelvane.example");
const QString SupportWebSite::kSupportDataPath = QStringLiteral("/store/support.info.plist");

namespace {

const QString kHttps = QStringLiteral("https");
constexpr int kHttpsPort = 443;

} // namespace

void SupportWebSite::registerDefaults(plat::UserDefaults &settings)
{
    settings.registerDefaults({{kHostKey, kDefaultHost}});
}

QString SupportWebSite::host() { return host(plat::UserDefaults::standardUserDefaults()); }

QString SupportWebSite::host(plat::UserDefaults &settings)
{
    registerDefaults(settings);
    return settings.stringForKey(kHostKey).trimmed();
}

bool SupportWebSite::isValidHost(const QString &host)
{
    // Host names (letters, digits, hyphens, dots), IPv4 addresses and
    // bracketed IPv6 addresses; nothing that could carry a port, a user or a path.
    static const QRegularExpression allowed(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,62}[A-Za-z0-9])?)(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,62}"
                       "[A-Za-z0-9])?)*\\.?$|^\\[[0-9A-Fa-f:.]+\\]$"));
    if (host.isEmpty() || host.size() > 253 || !allowed.match(host).hasMatch())
        return false;
    QUrl probe;
    probe.setScheme(kHttps);
    probe.setHost(host, QUrl::StrictMode);
    return probe.isValid() && !probe.host().isEmpty();
}

QUrl SupportWebSite::supportDataURL(const QString &host)
{
    if (!isValidHost(host))
        return QUrl();
    QUrl url;
    url.setScheme(kHttps);
    url.setHost(host, QUrl::StrictMode);
    url.setPath(kSupportDataPath);
    return url;
}

bool SupportWebSite::isAllowedFallbackURL(const QUrl &url, const QString &host)
{
    if (!url.isValid() || url.isRelative() || !isValidHost(host))
        return false;
    if (url.scheme().compare(kHttps, Qt::CaseInsensitive) != 0)
        return false;
    if (!url.userInfo().isEmpty())
        return false;
    if (url.port(kHttpsPort) != kHttpsPort)
        return false;
    QUrl expected;
    expected.setScheme(kHttps);
    expected.setHost(host);
    return url.host().compare(expected.host(), Qt::CaseInsensitive) == 0;
}
