#include "QLXShared/Source/Custom Views/SafeLinkOpener.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Desktop/Opener.h"

const QString SafeLinkOpener::kErrorDomain = QStringLiteral("SafeLinkOpenerErrorDomain");

bool SafeLinkOpener::isOpenable(const QUrl &url)
{
    return plat::Opener::isBrowsable(url) || plat::Opener::isMailLink(url);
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
    const std::shared_ptr<plat::Opener> desktop = plat::Opener::shared();
    const bool opened = plat::Opener::isMailLink(url) ? desktop->openMailLink(url) : desktop->openInBrowser(url);
    if (!opened) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "The desktop could not open %@", url.toString());
        plat::fail(error, plat::Error::make(kErrorDomain, kOpenFailedError,
                                            plat::format("The desktop could not open %@", url.toString())));
        return false;
    }
    return true;
}
