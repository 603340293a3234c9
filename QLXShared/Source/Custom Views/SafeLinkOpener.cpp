#include "QLXShared/Source/Custom Views/SafeLinkOpener.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtGui/QDesktopServices>

const QString SafeLinkOpener::kErrorDomain = QStringLiteral("SafeLinkOpenerErrorDomain");

bool SafeLinkOpener::isOpenable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return false;
}

bool SafeLinkOpener::openLink(const QUrl &url, plat::ErrorPtr *error)
{
    if (!isOpenable(url)) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Link not opened (only web and mail links are): %@",
                     url.toString());
        plat::fail(error, plat::Error::make(kErrorDomain, kRefusedLinkError,
                                            plat::format("The link %@ cannot be opened", url.toString())));
        return false;
    }
    if (!QDesktopServices::openUrl(url)) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "The desktop could not open %@", url.toString());
        plat::fail(error, plat::Error::make(kErrorDomain, kOpenFailedError,
                                            plat::format("The desktop could not open %@", url.toString())));
        return false;
    }
    return true;
}
