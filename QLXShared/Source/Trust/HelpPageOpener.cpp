#include "QLXShared/Source/Trust/HelpPageOpener.h"

#include "Platform/Foundation/Format.h"

#include <QtGui/QDesktopServices>

const QString HelpPageOpener::kErrorDomain = QStringLiteral("HelpPageOpenerErrorDomain");

namespace {

const QString kHelpPageHttps = QStringLiteral("https");
const QString kHelpPageHttp = QStringLiteral("http");
const QString kMailto = QStringLiteral("mailto");

} // namespace

QUrl HelpPageOpener::safeURL(const QUrl &url)
{
    if (!url.isValid())
        return QUrl();
    const QString scheme = url.scheme().toLower();
    if (scheme == kMailto)
        return url.path().isEmpty() ? QUrl() : url;
    if (scheme != kHelpPageHttps && scheme != kHelpPageHttp)
        return QUrl();
    if (url.host().isEmpty() || !url.userInfo().isEmpty())
        return QUrl();
    QUrl secure = url;
    secure.setScheme(kHelpPageHttps);
    if (secure.port() == 80)
        secure.setPort(-1);
    return secure;
}

bool HelpPageOpener::openURL(const QUrl &url, plat::ErrorPtr *error)
{
    const QUrl safe = safeURL(url);
    if (safe.isEmpty()) {
        if (error)
            *error = plat::Error::make(
                kErrorDomain, kRefusedAddressError,
                plat::format("Only web pages and mail links can be opened, not \"%@\".", url.toDisplayString()));
        return false;
    }
    if (!QDesktopServices::openUrl(safe)) {
        if (error)
            *error = plat::Error::make(kErrorDomain, kOpenFailedError,
                                       plat::format("The desktop could not open \"%@\".", safe.toDisplayString()));
        return false;
    }
    return true;
}
